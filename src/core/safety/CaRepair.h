#pragma once

#include <QString>
#include <QStringList>

struct Session;

// Start-up repair of a CA left broken by an interrupted run, before anything reads its files.
namespace CaRepair {

// Removes the work files an interrupted run leaves (temporary/.tessaro-work-*, temporary/.tessaro-copy-*,
// private/cakey.pem.new, cacert.pem.new); undoes a change whose backup is still there
// (CaTransaction::recoverInterrupted); then, for index.txt, serial.txt and index.txt.attr that are
// missing with OpenSSL's rotation files beside them, finishes OpenSSL's rename when the ".new" file is
// whole, else restores the ".old" one. Returns a sentence for each repair, for the user; empty when
// nothing needed repair. Never fails.
QStringList repair(const Session& session);

// Makes the folders of the working folder that are missing; private/ and temporary/ (the CA key, the
// request keys) are the owner's alone, also when they were made open before.
void makeFolders(const Session& session);

// The message that tells the user what repair() did.
QString message(const QStringList& repairs);

} // namespace CaRepair
