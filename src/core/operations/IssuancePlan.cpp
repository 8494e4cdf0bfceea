#include "core/operations/IssuancePlan.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/issuance/ClientRules.h"
#include "core/issuance/NameConstraints.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaCertificateEnd.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/RequestInspection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace
{

// Why a certificate carrying these names (its alternative names, and the request's subject) cannot
// be issued under the name constraints of the CA certificate, or "".
QString nameConstraintViolation(
    const Session& session, const RequestSummary& request, const QList<AlternativeName>& alternativeNames)
{
    const NameConstraintSet constraints
        = NameConstraints::ofCertificateFile(session.path(QString::fromLatin1(WorkFiles::caCert)));
    if (constraints.isEmpty())
        return {};
    // The names the certificate carries: its alternative names, the e-mail address of its subject, and
    // its common name when it looks like a host name and no host name is among the others, as OpenSSL
    // then checks it against the constraints on host names.
    QList<AlternativeName> carried = alternativeNames;
    if (const AlternativeNames::Parsed email = AlternativeNames::recognise(request.email);
        !request.email.isEmpty() && email.refusal.isEmpty()
        && email.names.constFirst().kind == AlternativeName::Kind::Email)
        carried = AlternativeNames::merged(carried, email.names);
    const bool hostNamed = std::any_of(carried.begin(), carried.end(),
        [](const AlternativeName& name) { return name.kind == AlternativeName::Kind::Dns; });
    if (const AlternativeNames::Parsed common = AlternativeNames::recognise(request.commonName); !hostNamed
        && !request.commonName.isEmpty() && common.refusal.isEmpty()
        && common.names.constFirst().kind == AlternativeName::Kind::Dns
        && common.names.constFirst().value.contains(QLatin1Char('.')))
        carried = AlternativeNames::merged(carried, common.names);
    return NameConstraints::violation(constraints, carried);
}

} // namespace

Result<IssuancePlan, Outcome> IssuancePlan::settle(const Session& session, const CertificateIssuance::Request& request,
    const QString& requestFile, RequestInspection& inspection)
{
    IssuancePlan plan;
    const QString notIssued = QStringLiteral(" No certificate was issued.");
    const AlternativeNames::Parsed typed = AlternativeNames::parse(request.alternativeNames);
    if (!typed.refusal.isEmpty())
        return Outcome::refusal(typed.refusal + notIssued, Outcome::Tone::Error);
    // A missing or unreadable request reads as empty: no request, which the run then fails on.
    QFile file(QDir::isAbsolutePath(requestFile) ? requestFile : session.path(requestFile));
    const QByteArray pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const ProcessResult& reading = inspection.of(session, requestFile, pem);
    if (reading.timedOut || reading.crashed)
        return OperationFailure::failed(
            QStringLiteral("OpenSSL did not finish reading the request: no certificate was issued."), reading);
    plan.request = RequestSummary::read(reading, pem);
    const QDateTime caEnd = CaCertificateEnd::of(session);
    // A CA's request is held to every rule, whoever made it, and none can be set aside: clients refuse
    // every certificate under a CA they refuse.
    if (SubCaIssuance::isSubCa(request.certificateType)) {
        if (!typed.names.isEmpty())
            return Outcome::refusal(QStringLiteral("A Sub-CA certificate holds no alternative names: give the names "
                                                   "it may vouch for as permitted names.")
                    + notIssued,
                Outcome::Tone::Error);
        if (const QString refusal = plan.request.customerRefusal(pem); !refusal.isEmpty())
            return Outcome::refusal(refusal + notIssued, Outcome::Tone::Error);
        const Result<SubCaIssuance::IssuerLimits> limits
            = SubCaIssuance::readLimits(OpenSsl::run(session, SubCaIssuance::inspectionArguments()),
                NameConstraints::ofCertificateFile(session.path(QString::fromLatin1(WorkFiles::caCert))));
        const Result<SubCaIssuance::Plan> subCa = limits ? SubCaIssuance::planned(*limits,
                                                               { request.pathLength, request.permittedNames,
                                                                   request.excludedNames },
                                                               QDateTime::currentDateTimeUtc().addDays(request.days),
                                                               caEnd)
                                                         : limits.error();
        if (!subCa)
            return Outcome::refusal(subCa.error().message + notIssued, Outcome::Tone::Error);
        plan.subCa = *subCa;
        return plan;
    }
    if (request.fromCustomer) {
        if (const QString refusal = plan.request.customerRefusal(pem); !refusal.isEmpty())
            return Outcome::refusal(refusal + notIssued, Outcome::Tone::Error);
    } else if (!plan.request.unusableName.isEmpty()) {
        return Outcome::refusal(plan.request.problem() + notIssued, Outcome::Tone::Error);
    }
    // A pending request that OpenSSL cannot read is left for the run to fail on, as before.
    if (!plan.request.readable)
        return plan;

    // The subject's own name first, when the type calls for it and it is a name of the right kind.
    QList<AlternativeName> names;
    const bool server = request.certificateType == QLatin1String("Server");
    const bool email = request.certificateType == QLatin1String("E-mail");
    if (server || email) {
        const AlternativeNames::Parsed own
            = AlternativeNames::recognise(server ? plan.request.commonName : plan.request.email);
        if (!own.names.isEmpty() && (server ? own.names.constFirst().namesHost()
                                            : own.names.constFirst().kind == AlternativeName::Kind::Email))
            names = own.names;
    }
    names = AlternativeNames::merged(names, plan.request.alternativeNames);
    plan.names = AlternativeNames::merged(names, typed.names);
    // Clients refuse a certificate with a name outside the CA's name constraints, whatever rules the
    // user chose to ignore: it is never issued.
    if (const QString outside = nameConstraintViolation(session, plan.request, plan.names); !outside.isEmpty())
        return Outcome::refusal(outside + notIssued, Outcome::Tone::Error);
    plan.brokenRules = ClientRules::broken({ request.certificateType, request.days, plan.names,
        plan.request.keyAlgorithm, plan.request.keyBits, caEnd, QDateTime::currentDateTimeUtc() });
    return plan;
}
