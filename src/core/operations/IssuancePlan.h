#pragma once

#include "core/Outcome.h"
#include "core/Result.h"
#include "core/issuance/AlternativeNames.h"
#include "core/issuance/RequestSummary.h"
#include "core/operations/CertificateIssuance.h"
#include "core/operations/SubCaIssuance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct Session;
class RequestInspection;

// What an issuance will certify, settled from its request before anything changes.
struct IssuancePlan {
    RequestSummary request;
    QList<AlternativeName> names; // all the certificate will hold
    QStringList brokenRules; // the rules of today's clients it breaks
    std::optional<SubCaIssuance::Plan> subCa;

    // Reads the request (absolute path, or relative to the working folder) as OpenSSL and Tessaro see
    // it and settles what the certificate will hold; the refusal to show when it cannot be certified.
    // Changes nothing.
    static Result<IssuancePlan, Outcome> settle(const Session& session, const CertificateIssuance::Request& request,
        const QString& requestFile, RequestInspection& inspection);
};
