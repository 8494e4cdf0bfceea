#pragma once

#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Session;

// The request of every issued certificate is kept beside it, with the type it was issued as, so that
// the certificate can be renewed: issued again from the same request (the same subject, key and
// requested names) under the profile of the same type. certificates/SERIAL.csr holds the request as
// it was certified, certificates/SERIAL.type the type word ("Server", "E-mail", "Application").
namespace KeptRequest {

// "certificates/SERIAL.csr" and "certificates/SERIAL.type", relative to the working folder, the serial
// as OpenSSL names the certificate's file.
QString requestFile(const QString& serial);
QString typeFile(const QString& serial);
// Both, for the transaction of the issuance that writes them: a rollback removes them.
QStringList files(const QString& serial);

// Copies the request `requestPath` (absolute) and writes the type beside the certificate of
// `serial`; fails saying which could not be written.
Result<void> keep(
    const Session& session, const QString& serial, const QString& requestPath, const QString& certificateType);

struct Kept {
    QString requestPath; // absolute
    QString certificateType;
};
// The request and type kept for `serial`; nothing when either is missing or unreadable.
std::optional<Kept> find(const Session& session, const QString& serial);

} // namespace KeptRequest
