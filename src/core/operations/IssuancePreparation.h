#pragma once

#include "core/Outcome.h"
#include "core/Result.h"
#include "core/operations/CertificateIssuance.h"

#include <QStringList>

struct Session;
class RequestInspection;

// What the window settles before it issues: the validity it proposes, and the rules of today's
// clients that the certificate would break, for the user to answer.
namespace IssuancePreparation
{

// Reads the saved validity and proposes the one for `certificateType` (its days); with `writeProfile`
// the type's profile is written into openssl_base.conf first. Fails (Failure) when the file cannot be
// read or written.
Outcome prepare(Session& session, const QString& certificateType, bool writeProfile);

// The rules the certificate would break, or the refusal of the issuance.
Result<QStringList, Outcome> brokenClientRules(
    Session& session, const CertificateIssuance::Request& request, RequestInspection& inspection);

} // namespace IssuancePreparation
