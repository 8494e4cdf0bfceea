#pragma once

#include "core/safety/CaTransaction.h"
#include "core/openssl/Process.h"
#include "core/WorkFolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

struct Session;

// The OpenSSL run that turns the pending request into a certificate signed by the CA.
namespace IssuanceRun {

// The validity a certificate may be issued for, in days.
inline constexpr int shortestValidity = 1;
inline constexpr int longestValidity = 18250;

bool isValidValidity(int days);

// ca: certifies temporary/req.pem for `days` days under openssl_base.conf, the CA key's password read
// from standard input and the subject taken as UTF-8; the certificate goes to temporary/cert.cer (and,
// by OpenSSL, to certificates/ and index.txt, moving serial.txt on).
QStringList issueArguments(int days);
// The same for another request and certificate file, relative to the working folder, and optionally
// another configuration file and further options (e.g. "-extensions", a section).
QStringList issueArguments(int days, const QString& request, const QString& certificate,
    const QString& configuration = QString::fromLatin1(WorkFiles::baseConf), const QStringList& options = {});

// The files an issuance with the serial number `serial` may change: the database and the serial
// file with OpenSSL's new versions of them, and the outputs (temporary/cert.cer, the certificate's
// copy in certificates/).
CaTransaction::Files changedFiles(const QString& serial);
// The same with the certificate written to `certificate` instead of temporary/cert.cer.
CaTransaction::Files changedFiles(const QString& serial, const QString& certificate);

// What an issuance that started from serial.txt's `serial` and from the database `databaseBefore`
// must have left behind: the run ended by itself, serial.txt moved on by exactly one, index.txt holds
// every earlier line and one more for the new valid certificate, index.txt.attr is whole, and both
// copies of the certificate read as certificates. "" when all holds, else what does not.
QString check(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore,
    const QString& serial);
// The same with the certificate written to `certificate` instead of temporary/cert.cer.
QString check(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore,
    const QString& serial, const QString& certificate);

} // namespace IssuanceRun
