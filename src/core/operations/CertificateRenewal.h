#pragma once

#include "core/Outcome.h"
#include "core/Result.h"
#include "core/database/DatabaseEdit.h"
#include "core/operations/CertificateIssuance.h"

#include <QList>
#include <QString>

#include <optional>

struct Session;
class RequestInspection;

// The renewal of a certificate: a new certificate from the request kept beside the old one (same
// subject, key and requested names), under the profile of the type the old one was issued as. The
// old certificate stays as it is: revoking it is the caller's choice.
namespace CertificateRenewal
{

// The type the certificate of `serial` was issued as, or why it cannot be renewed (not listed,
// revoked, a Sub-CA, its request not kept).
Result<QString, Outcome> issuedType(const Session& session, const QString& serial);

// The issuance a renewal of `serial` makes for `days` days; nothing when it cannot be renewed.
std::optional<CertificateIssuance::Request> request(const Session& session, const QString& serial, int days);

// Issues the new certificate: the outcome's `serial` is its serial; its journal entry names both serials. The caller
// holds the operation lock.
Outcome renew(Session& session, const QString& serial, const CertificateIssuance::Request& request,
    RequestInspection& inspection, QList<DatabaseEdit>& edits);

} // namespace CertificateRenewal
