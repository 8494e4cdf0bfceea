#pragma once

#include "core/Outcome.h"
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

// Why the certificate of `serial` cannot be renewed (not listed, revoked, a Sub-CA, its request not
// kept), if it cannot; else the type it was issued as, in `value`.
Outcome issuedType(const Session& session, const QString& serial);

// The issuance a renewal of `serial` makes for `days` days; nothing when it cannot be renewed.
std::optional<CertificateIssuance::Request> request(const Session& session, const QString& serial, int days);

// Why the renewal of `serial` is refused now, if it is: the certificate cannot be renewed, or no
// certificate can be issued for `request.days` days. Else sets the type of `request` to the one the old
// certificate was issued as.
std::optional<Outcome> refusal(const Session& session, const QString& serial, CertificateIssuance::Request& request);

// Issues the new certificate: `value` is its serial; its journal entry names both serials. The caller
// holds the operation lock.
Outcome renew(Session& session, const QString& serial, const CertificateIssuance::Request& request,
    RequestInspection& inspection, QList<DatabaseEdit>& edits);

} // namespace CertificateRenewal
