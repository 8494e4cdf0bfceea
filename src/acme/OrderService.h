#pragma once

#include "AcmeStore.h"
#include "ChallengeValidation.h"
#include "Exchange.h"
#include "Model.h"
#include "NamePolicy.h"
#include "OrderIssuer.h"
#include "ResourceViews.h"

// Orders and what they go through: placed for the names the server may certify, their authorizations
// proved by a challenge's validation, finalized with a request that the issuer turns into a
// certificate. Each handler answers a request already checked and signed by an account.
class OrderService
{
public:
    OrderService(AcmeStore& store, ChallengeValidation& validation, OrderIssuer& issuer, const ResourceViews& views,
                 NamePolicy names, NamePolicy constraints);

    // How long the answer to a challenge waits for its validation before it says "processing".
    static constexpr int validationWaitMs = 1000;

    AcmeResponse newOrder(const SignedRequest& request);
    AcmeResponse order(const SignedRequest& request, const QString& id);
    AcmeResponse finalize(const SignedRequest& request, const QString& id);
    AcmeResponse authorization(const SignedRequest& request, const QString& id);
    AcmeResponse challenge(const SignedRequest& request, const QString& id);

    // Whether the account holds a valid, unexpired authorization for every one of the identifiers (a
    // wildcard's by a wildcard authorization): what lets it revoke a certificate another account ordered.
    bool holdsAuthorizations(const QString& accountId, const QList<Acme::Identifier>& identifiers) const;

private:
    // The order's status from its authorizations; writes it when it changed.
    Acme::Order refreshOrder(Acme::Order order);
    void challengeDone(const QString& challengeId, const std::optional<Problem>& problem);

    AcmeStore& m_store;
    ChallengeValidation& m_validation;
    OrderIssuer& m_issuer;
    const ResourceViews& m_views;
    NamePolicy m_names;
    // The CA certificate's name constraints, which every name must meet too (none: empty).
    NamePolicy m_constraints;
};
