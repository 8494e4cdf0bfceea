#pragma once

#include "core/Outcome.h"
#include "core/database/CaDatabase.h"
#include "core/database/DatabaseEdit.h"

#include <QList>
#include <QString>

#include <optional>

struct Session;

// The revocation of one certificate: OpenSSL marks its line of index.txt revoked, in one CaTransaction
// whose journal entry holds the new line. Refusals and failures leave the configuration and OpenSSL's
// seed file as they were.
namespace CertificateRevocation
{

// A valid or suspended certificate that has not expired, whatever its letter says after its end date.
bool isRevocable(const CaDatabase::Line& line);

// The database line of `serial`, when it is listed.
std::optional<CaDatabase::Line> databaseLine(const Session& session, const QString& serial);

// Why `serial` cannot be revoked, if it cannot; `line` is its database line (none: not listed).
std::optional<Outcome> refusal(
    const Session& session, const QString& serial, const std::optional<CaDatabase::Line>& line);

// Revokes the certificate of `line` with the reason word (e.g. "keyCompromise"). The caller holds the
// operation lock. A checked change of index.txt is added to `edits`.
Outcome revoke(const Session& session, const CaDatabase::Line& line, const QString& reasonWord,
    QList<DatabaseEdit>& edits);

} // namespace CertificateRevocation
