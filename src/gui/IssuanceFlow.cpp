/*
 * Runs the main window's issuance and renewal as a chain of questions, each of which returns early
 * when the user gives up or the CA refuses. askValidity shows why a preparation failed, or asks
 * for the days and stores them in the session. askSubCaLimits and clientRulesAccepted complete the
 * IssueRequest in place before the CA issues it. After any change that was not refused, the
 * certificate list follows it through followOwnChanges, and then the outcome is shown.
 */
#include "gui/IssuanceFlow.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/config/WholeNumber.h"
#include "core/operations/SubCaIssuance.h"
#include "gui/CertificateListController.h"
#include "gui/OutcomeBox.h"
#include "gui/Toolkit.h"

IssuanceFlow::IssuanceFlow(CertificateAuthority& ca, Toolkit& toolkit, CertificateListController& list)
    : m_ca(ca)
    , m_toolkit(toolkit)
    , m_list(list)
{
}

void IssuanceFlow::show(const Outcome& outcome)
{
    showOutcome(m_toolkit, outcome);
}

void IssuanceFlow::issue(const QString& certificateType)
{
    // The profile is written before the validity is asked, and stays written whatever follows.
    const std::optional<int> days = askValidity(m_ca.prepareIssuance(certificateType));
    if (!days)
        return;
    CertificateAuthority::IssueRequest request { certificateType, *days };
    if (SubCaIssuance::isSubCa(request.certificateType) && !askSubCaLimits(request))
        return;
    if (!clientRulesAccepted(request))
        return;
    const Outcome issued = m_ca.issueCertificate(request);
    // A refused issuance is shown at once; any other outcome is shown only when followOwnChanges
    // returns true.
    if (issued.status != Outcome::Status::Refused && !m_list.followOwnChanges())
        return;
    show(issued);
}

void IssuanceFlow::renew(const QString& old)
{
    const QString title = QStringLiteral("Renew");
    // Decided by the database and the request kept beside the certificate, before anything is asked.
    const std::optional<int> days = askValidity(m_ca.prepareRenewal(old));
    if (!days)
        return;
    // renewalRequest may give no request; then no client rules are asked, and the renewal is told
    // to refuse on broken rules.
    std::optional<CertificateAuthority::IssueRequest> request = m_ca.renewalRequest(old, *days);
    if (request && !clientRulesAccepted(*request))
        return;
    const Outcome renewed = m_ca.renewCertificate(
        old, *days, request ? request->clientRules : CertificateAuthority::ClientRulesCheck::Refuse);
    if (renewed.status != Outcome::Status::Refused)
        m_list.followOwnChanges();
    show(renewed);
    // The offer to revoke comes only after a renewal that was done, and only while the old
    // certificate can still be revoked.
    if (!renewed.done() || !m_ca.isRevocable(old))
        return;
    const int answer = m_toolkit.messageBox(
        QStringLiteral("Revoke the old certificate n. %1 as superseded ?").arg(old), MsgBox::YesNo | MsgBox::Question, title);
    if (answer != MsgBox::Yes)
        return;
    const Outcome revoked = m_ca.revoke(old, QStringLiteral("superseded"));
    if (revoked.status != Outcome::Status::Refused)
        m_list.followOwnChanges();
    show(revoked);
}

bool IssuanceFlow::clientRulesAccepted(CertificateAuthority::IssueRequest& request)
{
    // An error from the check is shown and stops the issuance; an empty list passes without any
    // question.
    const Result<QStringList, Outcome> rules = m_ca.checkClientRules(request);
    if (!rules) {
        show(rules.error());
        return false;
    }
    // Each broken rule needs its own Yes; the first other answer stops, so with three rules and No
    // at the second the third is never asked.
    for (const QString& rule : *rules) {
        if (m_toolkit.messageBox(rule + QStringLiteral("\r\n\r\nIssue the certificate all the same ?"),
                MsgBox::YesNo | MsgBox::Warning, QStringLiteral("Client rules"))
            != MsgBox::Yes)
            return false;
    }
    // Set only once every rule was accepted, so the core issues despite them.
    request.clientRules = CertificateAuthority::ClientRulesCheck::Ignore;
    return true;
}

bool IssuanceFlow::askSubCaLimits(CertificateAuthority::IssueRequest& request)
{
    const QString title = QString::fromLatin1(SubCaIssuance::certificateType);
    // The box proposes 0; an empty answer stops the issuance.
    const QString pathLength = m_toolkit.inputBox(
        QStringLiteral("Path length (how many CAs may stand below the Sub-CA, 0 for none):"), title, QStringLiteral("0"));
    if (pathLength.isEmpty()) {
        m_toolkit.messageBox(QStringLiteral("No path length was entered: the certificate was not issued."));
        return false;
    }
    bool whole = false;
    // Spaces around the number are trimmed: " 2 " gives 2, "two" fails toInt, and "-1" fails the
    // range check.
    request.pathLength = pathLength.trimmed().toInt(&whole);
    if (!whole || request.pathLength < 0 || request.pathLength > SubCaIssuance::longestPathLength) {
        m_toolkit.messageBox(
            QStringLiteral("The path length must be a whole number from 0 to %1: the certificate was not issued.")
                .arg(SubCaIssuance::longestPathLength),
            MsgBox::Error, title);
        return false;
    }
    // Name constraints are taken as typed, with no check here; empty means none.
    request.permittedNames = m_toolkit.inputBox(QStringLiteral("Permitted names, besides the CA's own constraints "
                                                               "(example.org, 192.168.0.0/16, @example.org; empty for "
                                                               "none):"),
        title);
    request.excludedNames = m_toolkit.inputBox(
        QStringLiteral("Excluded names (written as the permitted names; empty for none):"), title);
    return true;
}

std::optional<int> IssuanceFlow::askValidity(const Outcome& prepared)
{
    if (!prepared.done()) {
        show(prepared);
        return std::nullopt;
    }
    // The proposed value is the prepared days, or 0 when the preparation gave none.
    const QString answer
        = m_toolkit.inputBox(QStringLiteral("Certificate life (in days):"), QStringLiteral("Durata"),
            QString::number(prepared.days.value_or(0)));
    if (answer.isEmpty()) {
        m_toolkit.messageBox(QStringLiteral("No validity was entered: the certificate was not issued."));
        return std::nullopt;
    }
    int days = 0;
    try {
        // toInt16 throws Failure on text it refuses, and its description is shown as it is.
        days = WholeNumber::toInt16(answer);
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
        return std::nullopt;
    }
    // The accepted days go into the session before any later question, so they stay there even if
    // the issuance is then abandoned.
    m_ca.session().validityDays = days;
    return days;
}
