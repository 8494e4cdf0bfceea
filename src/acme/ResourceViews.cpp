/*
 * Turns the model's account, order, authorization and challenge into the JSON a client receives,
 * each link made absolute by prefixing the base URL that ResourceViews holds. Orders and
 * authorizations share identifierView for their identifiers. authorization() builds each
 * challenge's view through challenge(), so a challenge looks the same embedded or alone. Members
 * with no value yet (error, certificate, validated, wildcard) are left out rather than sent empty
 * or false.
 */
#include "ResourceViews.h"

#include <QJsonArray>

namespace
{

QJsonObject identifierView(const Acme::Identifier& identifier)
{
    return { { QStringLiteral("type"), Acme::word(identifier.type) }, { QStringLiteral("value"), identifier.value } };
}

} // namespace

QJsonObject ResourceViews::account(const Acme::Account& account) const
{
    // The orders link is derived from the account id: an account with id "a1" links to the base
    // URL followed by "/acme/account/a1/orders".
    return {
        { QStringLiteral("status"), Acme::word(account.status) },
        { QStringLiteral("contact"), account.contact },
        { QStringLiteral("termsOfServiceAgreed"), account.termsOfServiceAgreed },
        { QStringLiteral("orders"), url(QStringLiteral("/acme/account/%1/orders").arg(account.id)) },
        { QStringLiteral("createdAt"), account.createdAt },
    };
}

QJsonObject ResourceViews::order(const Acme::Order& order) const
{
    QJsonArray identifiers;
    for (const Acme::Identifier& each : order.identifiers)
        identifiers.append(identifierView(each));
    QJsonArray authorizations;
    // An order holds only authorization ids; each becomes its authz URL, keeping the order of the
    // ids.
    for (const QString& each : order.authorizationIds)
        authorizations.append(authorizationUrl(each));
    QJsonObject view {
        { QStringLiteral("status"), Acme::word(order.status) },
        { QStringLiteral("expires"), order.expires },
        { QStringLiteral("identifiers"), identifiers },
        { QStringLiteral("authorizations"), authorizations },
        { QStringLiteral("finalize"), url(QStringLiteral("/acme/order/%1/finalize").arg(order.id)) },
    };
    if (order.error)
        view.insert(QStringLiteral("error"), order.error->object());
    // An empty serial means no certificate has been issued for the order, so the member is absent
    // rather than a link ending in an empty serial.
    if (!order.certificateSerial.isEmpty())
        view.insert(QStringLiteral("certificate"), url(QStringLiteral("/acme/cert/") + order.certificateSerial));
    return view;
}

QJsonObject ResourceViews::authorization(const Acme::Authorization& authorization,
                                         const QList<Acme::Challenge>& challenges) const
{
    QJsonArray challengeViews;
    for (const Acme::Challenge& each : challenges)
        challengeViews.append(challenge(each));
    QJsonObject view {
        { QStringLiteral("status"), Acme::word(authorization.status) },
        { QStringLiteral("expires"), authorization.expires },
        { QStringLiteral("identifier"), identifierView(authorization.identifier) },
        { QStringLiteral("challenges"), challengeViews },
    };
    // Present only for a wildcard authorization; otherwise the member is omitted, not written as
    // false.
    if (authorization.wildcard)
        view.insert(QStringLiteral("wildcard"), true);
    return view;
}

QJsonObject ResourceViews::challenge(const Acme::Challenge& challenge) const
{
    QJsonObject view {
        { QStringLiteral("type"), Acme::word(challenge.kind) },
        { QStringLiteral("status"), Acme::word(challenge.status) },
        { QStringLiteral("token"), challenge.token },
        { QStringLiteral("url"), url(QStringLiteral("/acme/challenge/") + challenge.id) },
    };
    // validated stays out until the challenge has a validation time, and error only appears when a
    // Problem is set.
    if (!challenge.validated.isEmpty())
        view.insert(QStringLiteral("validated"), challenge.validated);
    if (challenge.error)
        view.insert(QStringLiteral("error"), challenge.error->object());
    return view;
}
