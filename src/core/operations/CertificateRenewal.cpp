/*
 * Decides whether a listed certificate can be renewed and, if it can, issues it again from its
 * kept request. issuedType checks the database line and the kept request. request turns a
 * successful check into an issuance Request. renew hands that Request to
 * CertificateIssuance::issue along with the old serial. renew checks nothing itself, so request or
 * issuedType must come first.
 */
#include "core/operations/CertificateRenewal.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/Profiles.h"
#include "core/database/CaDatabase.h"
#include "core/operations/KeptRequest.h"
#include "core/operations/SubCaIssuance.h"

namespace CertificateRenewal
{

Result<QString, Outcome> issuedType(const Session& session, const QString& serial)
{
    const QString title = QStringLiteral("Renew");
    const std::optional<CaDatabase::Line> line
        = CaDatabase::findLine(session.path(QString::fromLatin1(WorkFiles::index)), serial.toLatin1());
    if (!line)
        return Outcome::refusal(QStringLiteral("Select a listed certificate."), Outcome::Tone::Information, title,
            QStringLiteral("No certificate n. %1 is listed.").arg(serial));
    // From here on, the serial is used as the database stores it, both for messages and for the
    // kept request's file name.
    const QString stored = QString::fromLatin1(line->serial);
    // A revoked certificate's key may be the reason it was revoked: it is not certified again.
    if (line->status == 'R')
        return Outcome::refusal(QStringLiteral("Certificate n. %1 is revoked and cannot be renewed: make a new "
                                               "request, with a new key, and issue a new certificate.")
                                    .arg(stored),
            Outcome::Tone::Information, title);
    const std::optional<KeptRequest::Kept> kept = KeptRequest::find(session, stored);
    // A Sub-CA gets its own refusal, before the check on the type's profile.
    if (kept && SubCaIssuance::isSubCa(kept->certificateType))
        return Outcome::refusal(SubCaIssuance::renewalRefusal(stored), Outcome::Tone::Information, title);
    // A type word Tessaro does not know would give a certificate without a purpose.
    if (!kept || Profiles::forType(kept->certificateType).keyUsage.isEmpty())
        return Outcome::refusal(QStringLiteral("The request of certificate n. %1 was not kept, so it cannot be "
                                               "renewed: make a new request or paste the customer's request, "
                                               "then issue a new certificate.")
                                    .arg(stored),
            Outcome::Tone::Information, title,
            QStringLiteral("Tessaro keeps the request of each certificate it issues as %1.")
                .arg(KeptRequest::requestFile(stored)));
    return kept->certificateType;
}

std::optional<CertificateIssuance::Request> request(const Session& session, const QString& serial, int days)
{
    const Result<QString, Outcome> type = issuedType(session, serial);
    if (!type)
        return std::nullopt;
    // The other Request fields keep their defaults: no copy file, no extra names, client rules
    // enforced and the request's own subject. The refusal Outcome is dropped here, so a caller
    // that needs the reason calls issuedType.
    return CertificateIssuance::Request { *type, days, session.path(KeptRequest::requestFile(serial)) };
}

Outcome renew(Session& session, const QString& serial, const CertificateIssuance::Request& request,
    RequestInspection& inspection, QList<DatabaseEdit>& edits)
{
    // The old serial goes in as renewedSerial, so the journal entry is named a renewal and lists
    // both serials. The outcome carries the new serial.
    return CertificateIssuance::issue(session, request, serial, inspection, edits);
}

} // namespace CertificateRenewal
