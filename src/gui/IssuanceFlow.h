#pragma once

#include "core/CertificateAuthority.h"

#include <QString>

#include <optional>

class CertificateListController;
class Toolkit;

// The main window's issuance and renewal, each more than one question: the validity (checked as a
// whole number of days), for a Sub-CA its path length and name constraints, the rules of today's
// clients the certificate would break, then the core's issuance; a renewal offers to revoke the old
// certificate as superseded once the new one is issued. The list shows what changed.
class IssuanceFlow {
public:
    IssuanceFlow(CertificateAuthority& ca, Toolkit& toolkit, CertificateListController& list);

    // "Issue the certificate >>" for the pending request, as a certificate of `certificateType`.
    void issue(const QString& certificateType);
    // "Renew the certificate >>" for the certificate `serial`, then its revocation when the user wants it.
    void renew(const QString& serial);

private:
    // The validity typed in the input box, proposed by the prepared issuance (its value); nothing after
    // a message when none, or when the issuance could not be prepared (its refusal shown).
    std::optional<int> askValidity(const Outcome& prepared);
    // The path length of a Sub-CA and the names it may and may not vouch for; false when the user gave up.
    bool askSubCaLimits(CertificateAuthority::IssueRequest& request);
    // Each rule of today's clients that the certificate would break is said, and the user decides; true
    // when the issuance goes on, the rules then answered for.
    bool clientRulesAccepted(CertificateAuthority::IssueRequest& request);
    // Shows an outcome (gui/OutcomeBox.h).
    void show(const Outcome& outcome);

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
    CertificateListController& m_list;
};
