#pragma once

#include "core/Result.h"
#include "core/safety/CaTransaction.h"
#include "core/openssl/Process.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct Session;

// Revocation of certificates and the revocation list (CRL) files.
namespace Revocation {

// The items of the window's reason list (RevocationReasons::listItems).
QStringList reasonItems();

// The reason word of a reason item: the text before the first run of two blanks, trimmed.
QString reasonWord(const QString& item);

// Arguments of the OpenSSL run that marks certificates/SERIAL.pem revoked in the CA database.
QStringList revokeArguments(const QString& serial, const QString& reasonWord);

// Arguments of the OpenSSL run that writes a new revocationslist.crl from the CA database.
QStringList newListArguments();

// The time stamp of an archived list: "YYYY-MM-DD_hh_mm_ss", 24-hour clock, leading zeros.
QString archiveStamp(const QDateTime& moment);

// "revocations/crl_" + stamp + ".crl"
QString archiveName(const QDateTime& moment);

// Copies the current list to its archive name for `moment`, replacing a file of that name: true when
// it did, false when there is no current list; fails when the copy failed, saying why.
Result<bool> archiveCurrentList(const Session& session, const QDateTime& moment);

// The files a revocation may change: the database with OpenSSL's new versions of it.
CaTransaction::Files revocationFiles();

// What a revocation of `serial` must have left: the run ended by itself, index.txt holds the lines
// of `databaseBefore` with only the certificate's line changed, to revoked (`databaseAfter` holds
// index.txt now), and index.txt.attr is whole. "" or why not; `newLine` as CaChecks::lineRevoked
// gives it.
QString checkRevoked(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore,
    QByteArrayView databaseAfter, const QString& serial, QByteArrayView* newLine = nullptr);

// The files a new list may change: the database, the current list and its archive copy for `moment`.
CaTransaction::Files newListFiles(const QDateTime& moment);

// What a new list must have left: the run ended by itself, revocationslist.crl reads as a revocation
// list, index.txt is `databaseBefore` still. "" or why not.
QString checkNewList(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore);

} // namespace Revocation
