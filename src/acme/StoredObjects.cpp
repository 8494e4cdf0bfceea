/*
 * Converts each model object to the JSON document the store keeps, and back again. A document
 * mirrors the object's client view, adding members prefixed with an underscore for links and data
 * only the server uses: the account's key, an order's account and authorization ids, a challenge's
 * authorization. Each reader goes back through Acme's word-to-enum lookups; when a status,
 * challenge kind or identifier type is not one it knows, the whole object reads as std::nullopt.
 * Optional members are written only when set, and a missing member reads as an empty string, empty
 * list, false or no error, so such objects come back as they went in.
 */
#include "StoredObjects.h"

namespace StoredObjects
{

namespace
{

// A missing or non-string member reads as an empty string, which is how the optional members
// round-trip.
QString text(const QJsonObject& document, const char* name)
{
    return document.value(QLatin1String(name)).toString();
}

// Non-string entries become empty strings rather than being dropped, so the list keeps its length;
// a missing member gives an empty list.
QStringList texts(const QJsonObject& document, const char* name)
{
    QStringList list;
    for (const QJsonValue& each : document.value(QLatin1String(name)).toArray())
        list << each.toString();
    return list;
}

// Only an object counts as an error; a missing member, null or any other JSON type means no error.
std::optional<Problem> error(const QJsonObject& document)
{
    const QJsonValue value = document.value(QLatin1String("error"));
    if (!value.isObject())
        return std::nullopt;
    return Problem::fromObject(value.toObject());
}

QJsonObject identifierDocument(const Acme::Identifier& identifier)
{
    return { { QStringLiteral("type"), Acme::word(identifier.type) }, { QStringLiteral("value"), identifier.value } };
}

// The value is taken as it stands; only the type decides whether the identifier reads.
std::optional<Acme::Identifier> identifier(const QJsonObject& document)
{
    const std::optional<Acme::IdentifierType> type = Acme::identifierTypeOf(text(document, "type"));
    if (!type)
        return std::nullopt;
    return Acme::Identifier { *type, text(document, "value") };
}

} // namespace

QJsonObject document(const Acme::Account& account)
{
    QJsonObject document {
        { QStringLiteral("status"), Acme::word(account.status) },
        { QStringLiteral("contact"), account.contact },
        { QStringLiteral("termsOfServiceAgreed"), account.termsOfServiceAgreed },
        { QStringLiteral("createdAt"), account.createdAt },
        { QStringLiteral("_key"), account.key },
    };
    // Kept only when the account was bound to a key id; on reading, a missing member gives back
    // the empty id.
    if (!account.bindingKeyId.isEmpty())
        document.insert(QStringLiteral("_bindingKeyId"), account.bindingKeyId);
    return document;
}

std::optional<Acme::Account> account(const QJsonObject& document)
{
    // Status is the only member that can make an account unreadable; the others fall back to empty
    // defaults.
    const std::optional<Acme::Status> status = Acme::statusOf(text(document, "status"));
    if (!status)
        return std::nullopt;
    Acme::Account account;
    account.status = *status;
    account.contact = document.value(QLatin1String("contact")).toArray();
    account.termsOfServiceAgreed = document.value(QLatin1String("termsOfServiceAgreed")).toBool();
    account.createdAt = text(document, "createdAt");
    // The key is kept as its JSON object; a non-object reads as an empty object.
    account.key = document.value(QLatin1String("_key")).toObject();
    account.bindingKeyId = text(document, "_bindingKeyId");
    return account;
}

QJsonObject document(const Acme::Order& order)
{
    QJsonArray identifiers;
    for (const Acme::Identifier& each : order.identifiers)
        identifiers.append(identifierDocument(each));
    QJsonObject document {
        { QStringLiteral("status"), Acme::word(order.status) },
        { QStringLiteral("expires"), order.expires },
        { QStringLiteral("identifiers"), identifiers },
        { QStringLiteral("_authorizations"), QJsonArray::fromStringList(order.authorizationIds) },
        { QStringLiteral("_account"), order.accountId },
    };
    if (order.error)
        document.insert(QStringLiteral("error"), order.error->object());
    if (!order.certificateSerial.isEmpty())
        document.insert(QStringLiteral("_certificate"), order.certificateSerial);
    if (!order.subject.isEmpty())
        document.insert(QStringLiteral("_subject"), order.subject);
    if (!order.requestFingerprint.isEmpty())
        document.insert(QStringLiteral("_request"), order.requestFingerprint);
    return document;
}

std::optional<Acme::Order> order(const QJsonObject& document)
{
    const std::optional<Acme::Status> status = Acme::statusOf(text(document, "status"));
    if (!status)
        return std::nullopt;
    Acme::Order order;
    order.status = *status;
    order.expires = text(document, "expires");
    // One unreadable identifier makes the whole order unreadable, so an order never comes back
    // with fewer identifiers than it was stored with.
    for (const QJsonValue& each : document.value(QLatin1String("identifiers")).toArray()) {
        const std::optional<Acme::Identifier> read = identifier(each.toObject());
        if (!read)
            return std::nullopt;
        order.identifiers << *read;
    }
    order.authorizationIds = texts(document, "_authorizations");
    order.accountId = text(document, "_account");
    order.error = error(document);
    // These three optional members read back as empty strings when they were not written.
    order.certificateSerial = text(document, "_certificate");
    order.subject = text(document, "_subject");
    order.requestFingerprint = text(document, "_request");
    return order;
}

QJsonObject document(const Acme::Authorization& authorization)
{
    QJsonObject document {
        { QStringLiteral("status"), Acme::word(authorization.status) },
        { QStringLiteral("expires"), authorization.expires },
        { QStringLiteral("identifier"), identifierDocument(authorization.identifier) },
        { QStringLiteral("_challenges"), QJsonArray::fromStringList(authorization.challengeIds) },
        { QStringLiteral("_account"), authorization.accountId },
    };
    if (authorization.wildcard)
        document.insert(QStringLiteral("wildcard"), true);
    return document;
}

std::optional<Acme::Authorization> authorization(const QJsonObject& document)
{
    const std::optional<Acme::Status> status = Acme::statusOf(text(document, "status"));
    const std::optional<Acme::Identifier> identified
        = identifier(document.value(QLatin1String("identifier")).toObject());
    // Both the status and the identifier must read; either failing drops the authorization.
    if (!status || !identified)
        return std::nullopt;
    Acme::Authorization authorization;
    authorization.status = *status;
    authorization.expires = text(document, "expires");
    authorization.identifier = *identified;
    // wildcard is written only when true, so its absence reads back as false.
    authorization.wildcard = document.value(QLatin1String("wildcard")).toBool();
    authorization.challengeIds = texts(document, "_challenges");
    authorization.accountId = text(document, "_account");
    return authorization;
}

QJsonObject document(const Acme::Challenge& challenge)
{
    QJsonObject document {
        { QStringLiteral("type"), Acme::word(challenge.kind) },
        { QStringLiteral("status"), Acme::word(challenge.status) },
        { QStringLiteral("token"), challenge.token },
        { QStringLiteral("_authorization"), challenge.authorizationId },
    };
    if (!challenge.validated.isEmpty())
        document.insert(QStringLiteral("validated"), challenge.validated);
    if (challenge.error)
        document.insert(QStringLiteral("error"), challenge.error->object());
    return document;
}

std::optional<Acme::Challenge> challenge(const QJsonObject& document)
{
    // A challenge needs both a known kind and a known status.
    const std::optional<Acme::ChallengeKind> kind = Acme::challengeKindOf(text(document, "type"));
    const std::optional<Acme::Status> status = Acme::statusOf(text(document, "status"));
    if (!kind || !status)
        return std::nullopt;
    Acme::Challenge challenge;
    challenge.kind = *kind;
    challenge.status = *status;
    challenge.token = text(document, "token");
    challenge.authorizationId = text(document, "_authorization");
    // validated and error are optional: an empty validated string and no error are exactly what
    // the writer leaves out.
    challenge.validated = text(document, "validated");
    challenge.error = error(document);
    return challenge;
}

QJsonObject document(const Acme::IssuedCertificate& certificate)
{
    // The chain's bytes go through Latin-1, which maps each byte to one character and back, so any
    // byte sequence survives the round trip through a JSON string.
    return { { QStringLiteral("chain"), QString::fromLatin1(certificate.chain) },
             { QStringLiteral("order"), certificate.orderId } };
}

// Unlike the other readers this one cannot fail: missing members give an empty chain and an empty
// order id.
Acme::IssuedCertificate certificate(const QJsonObject& document)
{
    Acme::IssuedCertificate certificate;
    certificate.chain = text(document, "chain").toLatin1();
    certificate.orderId = text(document, "order");
    return certificate;
}

} // namespace StoredObjects
