#pragma once

#include "core/safety/CaTransaction.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct Session;

// The backup folder of a CaTransaction: its manifest (what the operation was, the transaction's
// name in the journal, and the state of each file: "keep" with a copy under files/, or "absent") and
// the copies. A folder without its manifest was left before anything was changed and means nothing.
namespace TransactionBackup
{

// One file of the change.
struct Entry {
    bool kept = false; // a copy (or the moved file) is in the backup; else the file was absent
    QString relative;
};

// The manifest's name in the backup folder.
QString manifestName();
// Where the copy of `relative` lies in the backup folder `backup`.
QString copyOf(const QString& backup, const QString& relative);

// The backup folder of the session's working folder (absolute).
QString backupOf(const Session& session);

// A relative path that stays inside the working folder.
bool isInside(const QString& relative);

QByteArray manifestText(const QString& operation, const QString& id, const QList<Entry>& entries);
// The entries of a manifest; false when it is not one.
bool readManifest(const QByteArray& text, QString& operation, QString& id, QList<Entry>& entries);
// The transaction's name in the manifest of `backup`; "" when there is none or it does not read.
QString manifestId(const QString& backup);

// The entries of `files` as they are now in `root`: `copied` first, then `movedAside`.
QList<Entry> entriesOf(const CaTransaction::Files& files, const QString& root);

// Removes the backup folder, the manifest first: from then on the folder means nothing.
void removeBackup(const QString& backup);

} // namespace TransactionBackup
