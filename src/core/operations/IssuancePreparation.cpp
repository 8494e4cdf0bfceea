/*
 * Prepares an issuance in two steps. prepare reads the validity, may write the certificate type's
 * profile, and proposes a validity in days. brokenClientRules checks the requested days, settles
 * the plan from the request, and returns the client rules it breaks or the refusal to show.
 */
#include "core/operations/IssuancePreparation.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfWrite.h"
#include "core/config/Profiles.h"
#include "core/config/SettingsFile.h"
#include "core/config/WholeNumber.h"
#include "core/issuance/ClientRules.h"
#include "core/operations/CaCertificateEnd.h"
#include "core/operations/IssuancePlan.h"
#include "core/operations/SubCaIssuance.h"

#include <QDateTime>

namespace IssuancePreparation
{

Outcome prepare(Session& session, const QString& certificateType, bool writeProfile)
{
    // The window's profile is written before the validity is asked, and stays written whatever
    // follows; the command line's is written by the issuance, which leaves it as it was when refused.
    const QString baseConf = session.path(QString::fromLatin1(WorkFiles::baseConf));
    ConfLoad::readValidity(session.confTable, baseConf, session.validityDays);
    // Nothing is written for a Sub-CA, which is issued with its own sections, or when writeProfile
    // is false.
    if (!SubCaIssuance::isSubCa(certificateType) && writeProfile)
        Profiles::writeExtensions(session.confTable, baseConf, Profiles::forType(certificateType));
    // default_days is read again after the profile write, so the proposal uses the file's current
    // value, converted by WholeNumber::toInt16.
    session.validityDays = WholeNumber::toInt16(SettingsFile::value(baseConf, QStringLiteral("default_days")));
    // proposedValidity weighs those days against the CA certificate's end and the current UTC
    // time. The outcome has no message and carries only the days.
    return Outcome::success({}).withDays(ClientRules::proposedValidity(
        certificateType, session.validityDays, CaCertificateEnd::of(session), QDateTime::currentDateTimeUtc()));
}

Result<QStringList, Outcome> brokenClientRules(
    Session& session, const CertificateIssuance::Request& request, RequestInspection& inspection)
{
    // A refusal of the requested days returns before the request is read at all.
    if (std::optional<Outcome> refusal = CertificateIssuance::refusal(session, request.days))
        return *refusal;
    try {
        // An empty requestFile falls back to the working folder's request file. settle resolves a
        // relative path against the working folder.
        const QString requestFile
            = request.requestFile.isEmpty() ? QString::fromLatin1(WorkFiles::request) : request.requestFile;
        const Result<IssuancePlan, Outcome> plan = IssuancePlan::settle(session, request, requestFile, inspection);
        // A refusal from settle, such as bad typed names or a name outside the constraints, is
        // passed on as it is.
        if (!plan)
            return plan.error();
        return plan->brokenRules;
    } catch (const Failure& failure) {
        // A Failure thrown while settling, such as a file that cannot be read, becomes a refusal
        // carrying its description.
        return Outcome::refusal(failure.description());
    }
}

} // namespace IssuancePreparation
