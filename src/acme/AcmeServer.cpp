#include "AcmeServer.h"

#include "CertificateRequest.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace
{

constexpr int ordersPerHour = 300;
constexpr int mostIdentifiers = 100;

QString timestamp(qint64 epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC).toString(Qt::ISODate);
}

// An object as a client sees it: without the members the server keeps for itself ("_...").
QJsonObject published(QJsonObject object)
{
    for (const QString& key : object.keys())
        if (key.startsWith(QLatin1Char('_')))
            object.remove(key);
    return object;
}

QString reasonWord(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("unspecified");
    case 1:
        return QStringLiteral("keyCompromise");
    case 3:
        return QStringLiteral("affiliationChanged");
    case 4:
        return QStringLiteral("superseded");
    case 5:
        return QStringLiteral("cessationOfOperation");
    default:
        return {};
    }
}

} // namespace

AcmeServer::AcmeServer(CertificateAuthority& ca, AcmeStore& store, Validator& validator, Settings settings,
                       QObject* parent)
    : QObject(parent)
    , m_ca(ca)
    , m_store(store)
    , m_validator(validator)
    , m_settings(std::move(settings))
{
}

void AcmeServer::serve(QHttpServer& server)
{
    server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        QByteArray method;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            method = "GET";
            break;
        case QHttpServerRequest::Method::Head:
            method = "HEAD";
            break;
        case QHttpServerRequest::Method::Post:
            method = "POST";
            break;
        default:
            method = "OTHER";
        }
        const QByteArray body = request.body();
        Response response;
        if (body.size() > largestBody || request.value("Content-Length").toLongLong() > largestBody) {
            response
                = problem(Problem { 413, QStringLiteral("malformed"),
                                    QStringLiteral("A request body may hold at most %1 bytes.").arg(largestBody) });
        } else {
            response = answer(method, request.url().path(), request.value("Content-Type"), body);
        }
        responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
        for (const auto& header : std::as_const(response.headers))
            responder.writeHeader(header.first, header.second);
        responder.writeHeader("Replay-Nonce", m_store.newNonce().toLatin1());
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("Link", "<" + url(QStringLiteral("/directory")).toLatin1() + ">;rel=\"index\"");
        if (!response.body.isEmpty())
            responder.writeHeader("Content-Type", response.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(method == "HEAD" ? 0 : response.body.size()));
        responder.writeBody(method == "HEAD" ? QByteArray() : response.body);
    });
}

AcmeServer::Response AcmeServer::problem(const Problem& problem) const
{
    Response response;
    response.status = problem.status;
    response.body = problem.document();
    response.contentType = "application/problem+json";
    return response;
}

AcmeServer::Response AcmeServer::json(int status, const QJsonObject& object, const QString& location) const
{
    Response response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (!location.isEmpty())
        response.headers.append(qMakePair(QByteArray("Location"), QByteArray(location.toLatin1())));
    return response;
}

AcmeServer::Response AcmeServer::answer(const QByteArray& method, const QString& path, const QByteArray& contentType,
                                        const QByteArray& body)
{
    if (path == QLatin1String("/directory") && method == "GET")
        return directory();
    if (path == QLatin1String("/acme/new-nonce") && (method == "GET" || method == "HEAD")) {
        Response response;
        response.status = method == "GET" ? 204 : 200;
        return response;
    }
    if (path == QLatin1String("/terms") && method == "GET") {
        Response response;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "Certificates of this private CA are issued for the names its owner allows.\n";
        return response;
    }
    static const QRegularExpression route(QStringLiteral("^/acme/([a-z-]+)(?:/([A-Za-z0-9_-]{1,64}))?(/[a-z]+)?$"));
    const QRegularExpressionMatch match = route.match(path);
    if (!match.hasMatch())
        return problem(Problem::notFound(QStringLiteral("There is no resource at %1.").arg(path)));
    if (method != "POST")
        return problem(
            Problem { 405, QStringLiteral("malformed"), QStringLiteral("Resources are read with POST-as-GET.") });
    if (!contentType.startsWith("application/jose+json"))
        return problem(
            Problem { 415, QStringLiteral("malformed"), QStringLiteral("The request must be application/jose+json.") });
    const QString resource = match.captured(1);
    const QString id = match.captured(2);
    const QString sub = match.captured(3);
    KeyKind kind = KeyKind::Kid;
    if (resource == QLatin1String("new-account") && id.isEmpty())
        kind = KeyKind::Jwk;
    else if (resource == QLatin1String("revoke-cert") && id.isEmpty())
        kind = KeyKind::Either;
    const Checked checked = authenticate(path, body, kind);
    if (checked.problem)
        return problem(*checked.problem);
    const Request& request = *checked.request;
    if (id.isEmpty() && sub.isEmpty()) {
        if (resource == QLatin1String("new-account"))
            return newAccount(request);
        if (resource == QLatin1String("new-order"))
            return newOrder(request);
        if (resource == QLatin1String("key-change"))
            return keyChange(request);
        if (resource == QLatin1String("revoke-cert"))
            return revokeCertificate(request);
    } else if (!id.isEmpty()) {
        if (resource == QLatin1String("account") && sub.isEmpty())
            return account(request, id);
        if (resource == QLatin1String("account") && sub == QLatin1String("/orders"))
            return accountOrders(request, id);
        if (resource == QLatin1String("order") && sub.isEmpty())
            return order(request, id);
        if (resource == QLatin1String("order") && sub == QLatin1String("/finalize"))
            return finalize(request, id);
        if (resource == QLatin1String("authz") && sub.isEmpty())
            return authorization(request, id);
        if (resource == QLatin1String("challenge") && sub.isEmpty())
            return challenge(request, id);
        if (resource == QLatin1String("cert") && sub.isEmpty())
            return certificate(request, id);
    }
    return problem(Problem::notFound(QStringLiteral("There is no resource at %1.").arg(path)));
}

AcmeServer::Checked AcmeServer::authenticate(const QString& path, const QByteArray& body, KeyKind kind)
{
    const Jws::Reading reading = Jws::read(body);
    if (!reading.message)
        return { std::nullopt, reading.problem };
    Request request { *reading.message, {}, {}, {} };
    const Jws::Message& message = request.message;
    // The nonce is used up first: a request that fails later cannot be replayed either.
    if (!m_store.useNonce(message.nonce))
        return { std::nullopt, Problem::badNonce(QStringLiteral("The nonce is unknown, used or expired.")) };
    if (message.url != url(path))
        return { std::nullopt,
                 Problem::unauthorized(
                     QStringLiteral("The JWS url %1 is not the URL it was sent to.").arg(message.url)) };
    if (message.jwk) {
        if (kind == KeyKind::Kid)
            return { std::nullopt, Problem::malformed(QStringLiteral("This request must name its account with kid.")) };
        Jws::KeyReading key = Jws::keyFromJwk(*message.jwk);
        if (!key.key)
            return { std::nullopt, key.problem };
        request.key = key.key;
    } else {
        if (kind == KeyKind::Jwk)
            return { std::nullopt, Problem::malformed(QStringLiteral("This request must carry its key as jwk.")) };
        const QString prefix = url(QStringLiteral("/acme/account/"));
        const QString id = message.kid.startsWith(prefix) ? message.kid.mid(prefix.size()) : QString();
        const std::optional<QJsonObject> account
            = id.isEmpty() ? std::nullopt : m_store.get(AcmeStore::Table::Accounts, id);
        if (!account)
            return { std::nullopt,
                     Problem::accountDoesNotExist(QStringLiteral("There is no account %1.").arg(message.kid)) };
        if (account->value(QLatin1String("status")).toString() != QLatin1String("valid"))
            return { std::nullopt,
                     Problem::unauthorized(QStringLiteral("The account %1 is %2.")
                                               .arg(message.kid, account->value(QLatin1String("status")).toString())) };
        Jws::KeyReading key = Jws::keyFromJwk(account->value(QLatin1String("_key")).toObject());
        if (!key.key)
            return { std::nullopt, Problem::serverInternal(QStringLiteral("The account's key cannot be read.")) };
        request.key = key.key;
        request.accountId = id;
        request.account = *account;
    }
    if (const std::optional<Problem> problem = Jws::verify(message, *request.key))
        return { std::nullopt, *problem };
    return { request, std::nullopt };
}

AcmeServer::Response AcmeServer::directory() const
{
    return json(200,
                QJsonObject {
                    { QStringLiteral("newNonce"), url(QStringLiteral("/acme/new-nonce")) },
                    { QStringLiteral("newAccount"), url(QStringLiteral("/acme/new-account")) },
                    { QStringLiteral("newOrder"), url(QStringLiteral("/acme/new-order")) },
                    { QStringLiteral("revokeCert"), url(QStringLiteral("/acme/revoke-cert")) },
                    { QStringLiteral("keyChange"), url(QStringLiteral("/acme/key-change")) },
                    { QStringLiteral("meta"),
                      QJsonObject { { QStringLiteral("termsOfService"), url(QStringLiteral("/terms")) },
                                    { QStringLiteral("externalAccountRequired"), m_settings.eabRequired } } },
                });
}

AcmeServer::Response AcmeServer::newAccount(const Request& request)
{
    const QJsonObject& payload = request.message.payloadObject;
    const QString existing = m_store.findByKey(AcmeStore::Table::Accounts, request.key->thumbprint);
    if (!existing.isEmpty()) {
        const QJsonObject account = *m_store.get(AcmeStore::Table::Accounts, existing);
        if (account.value(QLatin1String("status")).toString() != QLatin1String("valid"))
            return problem(Problem::unauthorized(QStringLiteral("The account of this key is deactivated.")));
        return json(200, published(account), url(QStringLiteral("/acme/account/") + existing));
    }
    if (payload.value(QLatin1String("onlyReturnExisting")).toBool())
        return problem(Problem::accountDoesNotExist(QStringLiteral("There is no account with this key.")));
    const QJsonValue contact = payload.value(QLatin1String("contact"));
    if (!contact.isUndefined() && !contact.isArray())
        return problem(Problem::malformed(QStringLiteral("The contact must be a list of URLs.")));
    for (const QJsonValue& each : contact.toArray())
        if (!each.toString().startsWith(QLatin1String("mailto:")))
            return problem(Problem { 400, QStringLiteral("unsupportedContact"),
                                     QStringLiteral("Only mailto: contacts are taken.") });
    QString bindingKeyId;
    const QJsonValue binding = payload.value(QLatin1String("externalAccountBinding"));
    if (binding.isObject()) {
        const Jws::Reading inner = Jws::read(QJsonDocument(binding.toObject()).toJson(QJsonDocument::Compact), false);
        const QHash<QString, QByteArray> keys
            = m_settings.bindingKeys ? m_settings.bindingKeys() : QHash<QString, QByteArray>();
        if (!inner.message || inner.message->algorithm != QLatin1String("HS256")
            || inner.message->url != request.message.url || !keys.contains(inner.message->kid))
            return problem(Problem::unauthorized(QStringLiteral("The external account binding is not valid.")));
        const Jws::KeyReading boundKey = Jws::keyFromJwk(QJsonDocument::fromJson(inner.message->payload).object());
        if (!boundKey.key || boundKey.key->thumbprint != request.key->thumbprint
            || !Jws::verifyHmac(*inner.message, keys.value(inner.message->kid)))
            return problem(Problem::unauthorized(QStringLiteral("The external account binding is not valid.")));
        bindingKeyId = inner.message->kid;
    } else if (m_settings.eabRequired) {
        return problem(
            Problem::externalAccountRequired(QStringLiteral("This server requires an external account binding.")));
    }
    const QString id = AcmeStore::newIdentifier();
    QJsonObject account {
        { QStringLiteral("status"), QStringLiteral("valid") },
        { QStringLiteral("contact"), contact.isArray() ? contact : QJsonArray() },
        { QStringLiteral("termsOfServiceAgreed"), payload.value(QLatin1String("termsOfServiceAgreed")).toBool() },
        { QStringLiteral("orders"), url(QStringLiteral("/acme/account/%1/orders").arg(id)) },
        { QStringLiteral("createdAt"), timestamp(QDateTime::currentSecsSinceEpoch()) },
        { QStringLiteral("_key"), request.key->jwk },
    };
    if (!bindingKeyId.isEmpty())
        account.insert(QStringLiteral("_bindingKeyId"), bindingKeyId);
    if (!m_store.put(AcmeStore::Table::Accounts, id, account, {}, request.key->thumbprint))
        return problem(Problem::serverInternal(QStringLiteral("The account could not be stored.")));
    return json(201, published(account), url(QStringLiteral("/acme/account/") + id));
}

AcmeServer::Response AcmeServer::account(const Request& request, const QString& id)
{
    if (id != request.accountId)
        return problem(Problem::unauthorized(QStringLiteral("The request is not signed by this account.")));
    QJsonObject account = request.account;
    const QJsonObject& payload = request.message.payloadObject;
    if (payload.contains(QLatin1String("status"))) {
        if (payload.value(QLatin1String("status")).toString() != QLatin1String("deactivated"))
            return problem(Problem::malformed(QStringLiteral("An account's status can only become deactivated.")));
        account.insert(QStringLiteral("status"), QStringLiteral("deactivated"));
    }
    if (payload.contains(QLatin1String("contact"))) {
        if (!payload.value(QLatin1String("contact")).isArray())
            return problem(Problem::malformed(QStringLiteral("The contact must be a list of URLs.")));
        account.insert(QStringLiteral("contact"), payload.value(QLatin1String("contact")));
    }
    if (account != request.account)
        m_store.put(AcmeStore::Table::Accounts, id, account, {}, request.key->thumbprint);
    return json(200, published(account), url(QStringLiteral("/acme/account/") + id));
}

AcmeServer::Response AcmeServer::accountOrders(const Request& request, const QString& id)
{
    if (id != request.accountId)
        return problem(Problem::unauthorized(QStringLiteral("The request is not signed by this account.")));
    QJsonArray orders;
    for (const QString& order : m_store.owned(AcmeStore::Table::Orders, id))
        orders.append(url(QStringLiteral("/acme/order/") + order));
    return json(200, { { QStringLiteral("orders"), orders } });
}

AcmeServer::Response AcmeServer::keyChange(const Request& request)
{
    const Jws::Reading inner
        = Jws::read(QJsonDocument(request.message.payloadObject).toJson(QJsonDocument::Compact), false);
    if (!inner.message)
        return problem(inner.problem);
    if (!inner.message->jwk || inner.message->url != request.message.url)
        return problem(Problem::malformed(QStringLiteral("The inner JWS must carry the new key and the same url.")));
    const Jws::KeyReading newKey = Jws::keyFromJwk(*inner.message->jwk);
    if (!newKey.key)
        return problem(newKey.problem);
    if (const std::optional<Problem> bad = Jws::verify(*inner.message, *newKey.key))
        return problem(*bad);
    const QJsonObject& payload = inner.message->payloadObject;
    const Jws::KeyReading oldKey = Jws::keyFromJwk(payload.value(QLatin1String("oldKey")).toObject());
    if (payload.value(QLatin1String("account")).toString() != request.message.kid || !oldKey.key
        || oldKey.key->thumbprint != request.key->thumbprint)
        return problem(Problem::malformed(QStringLiteral("The inner JWS must name this account and its present key.")));
    const QString taken = m_store.findByKey(AcmeStore::Table::Accounts, newKey.key->thumbprint);
    if (!taken.isEmpty()) {
        Response response = problem(
            Problem { 409, QStringLiteral("malformed"), QStringLiteral("The new key belongs to an account already.") });
        response.headers.append(
            qMakePair(QByteArray("Location"), QByteArray(url(QStringLiteral("/acme/account/") + taken).toLatin1())));
        return response;
    }
    QJsonObject account = request.account;
    account.insert(QStringLiteral("_key"), newKey.key->jwk);
    m_store.put(AcmeStore::Table::Accounts, request.accountId, account, {}, newKey.key->thumbprint);
    return json(200, published(account), url(QStringLiteral("/acme/account/") + request.accountId));
}

AcmeServer::Response AcmeServer::newOrder(const Request& request)
{
    const QJsonObject& payload = request.message.payloadObject;
    if (payload.contains(QLatin1String("notBefore")) || payload.contains(QLatin1String("notAfter")))
        return problem(
            Problem::malformed(QStringLiteral("notBefore and notAfter are not taken: the validity is the server's.")));
    const QJsonArray identifiers = payload.value(QLatin1String("identifiers")).toArray();
    if (identifiers.isEmpty() || identifiers.size() > mostIdentifiers)
        return problem(Problem::malformed(QStringLiteral("An order names 1 to %1 identifiers.").arg(mostIdentifiers)));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (m_store.countSince(AcmeStore::Table::Orders, request.accountId, now - 3600) >= ordersPerHour)
        return problem(
            Problem::rateLimited(QStringLiteral("An account may place %1 orders an hour.").arg(ordersPerHour)));
    QJsonArray canonical;
    QStringList seen;
    for (const QJsonValue& each : identifiers) {
        const QString type = each.toObject().value(QLatin1String("type")).toString();
        QString value = each.toObject().value(QLatin1String("value")).toString();
        if (type == QLatin1String("dns") && !QHostAddress(value).isNull())
            return problem(Problem::rejectedIdentifier(
                QStringLiteral("%1 is an IP address: it is ordered as an identifier of type \"ip\" (RFC 8738), "
                               "not \"dns\".")
                    .arg(value)));
        if (type == QLatin1String("dns"))
            value = NamePolicy::canonicalHostName(value);
        else if (type == QLatin1String("ip"))
            value = QHostAddress(value).isNull() ? QString() : QHostAddress(value).toString();
        else
            return problem(
                Problem { 400, QStringLiteral("unsupportedIdentifier"), QStringLiteral("Identifiers are dns or ip.") });
        if (value.isEmpty())
            return problem(
                Problem::rejectedIdentifier(QStringLiteral("'%1' is not a valid %2 identifier.")
                                                .arg(each.toObject().value(QLatin1String("value")).toString(), type)));
        if (!m_settings.names.allows(type, value)
            || (!m_settings.constraints.isEmpty() && !m_settings.constraints.meets(type, value)))
            return problem(Problem::rejectedIdentifier(QStringLiteral("This CA does not certify %1.").arg(value)));
        if (seen.contains(type + QLatin1Char(':') + value))
            continue;
        seen << type + QLatin1Char(':') + value;
        canonical.append(QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("value"), value } });
    }
    const QString orderId = AcmeStore::newIdentifier();
    QJsonArray authorizationIds;
    const bool stored = m_store.inTransaction([&] {
        for (const QJsonValue& each : std::as_const(canonical)) {
            const QString type = each.toObject().value(QLatin1String("type")).toString();
            QString value = each.toObject().value(QLatin1String("value")).toString();
            const bool wildcard = value.startsWith(QLatin1String("*."));
            if (wildcard)
                value = value.mid(2);
            const QString authorizationId = AcmeStore::newIdentifier();
            QStringList types;
            if (wildcard)
                types = { QStringLiteral("dns-01") };
            else if (type == QLatin1String("ip"))
                types = { QStringLiteral("http-01"), QStringLiteral("tls-alpn-01") };
            else
                types = { QStringLiteral("http-01"), QStringLiteral("dns-01"), QStringLiteral("tls-alpn-01") };
            QJsonArray challengeIds;
            for (const QString& challengeType : types) {
                const QString challengeId = AcmeStore::newIdentifier();
                const QString tokenText = AcmeStore::newIdentifier() + AcmeStore::newIdentifier();
                if (!m_store.put(AcmeStore::Table::Challenges, challengeId,
                                 { { QStringLiteral("type"), challengeType },
                                   { QStringLiteral("status"), QStringLiteral("pending") },
                                   { QStringLiteral("token"), tokenText },
                                   { QStringLiteral("_authorization"), authorizationId } },
                                 authorizationId))
                    return false;
                challengeIds.append(challengeId);
            }
            QJsonObject authorization {
                { QStringLiteral("status"), QStringLiteral("pending") },
                { QStringLiteral("expires"), timestamp(now + authorizationLifeSeconds) },
                { QStringLiteral("identifier"),
                  QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("value"), value } } },
                { QStringLiteral("_challenges"), challengeIds },
                { QStringLiteral("_account"), request.accountId },
            };
            if (wildcard)
                authorization.insert(QStringLiteral("wildcard"), true);
            if (!m_store.put(AcmeStore::Table::Authorizations, authorizationId, authorization, orderId))
                return false;
            authorizationIds.append(authorizationId);
        }
        const QJsonObject order {
            { QStringLiteral("status"), QStringLiteral("pending") },
            { QStringLiteral("expires"), timestamp(now + authorizationLifeSeconds) },
            { QStringLiteral("identifiers"), canonical },
            { QStringLiteral("_authorizations"), authorizationIds },
            { QStringLiteral("_account"), request.accountId },
        };
        return m_store.put(AcmeStore::Table::Orders, orderId, order, request.accountId);
    });
    if (!stored)
        return problem(Problem::serverInternal(QStringLiteral("The order could not be stored.")));
    return json(201, orderView(orderId, *m_store.get(AcmeStore::Table::Orders, orderId)),
                url(QStringLiteral("/acme/order/") + orderId));
}

QJsonObject AcmeServer::orderView(const QString& id, QJsonObject order) const
{
    QJsonArray authorizations;
    for (const QJsonValue& each : order.value(QLatin1String("_authorizations")).toArray())
        authorizations.append(url(QStringLiteral("/acme/authz/") + each.toString()));
    order.insert(QStringLiteral("authorizations"), authorizations);
    order.insert(QStringLiteral("finalize"), url(QStringLiteral("/acme/order/%1/finalize").arg(id)));
    if (order.contains(QLatin1String("_certificate")))
        order.insert(QStringLiteral("certificate"),
                     url(QStringLiteral("/acme/cert/") + order.value(QLatin1String("_certificate")).toString()));
    return published(order);
}

QJsonObject AcmeServer::refreshOrder(const QString& id, QJsonObject order)
{
    const QString status = order.value(QLatin1String("status")).toString();
    if (status != QLatin1String("pending"))
        return order;
    bool allValid = true;
    for (const QJsonValue& each : order.value(QLatin1String("_authorizations")).toArray()) {
        const QString authorizationStatus = m_store.get(AcmeStore::Table::Authorizations, each.toString())
                                                .value_or(QJsonObject())
                                                .value(QLatin1String("status"))
                                                .toString();
        if (authorizationStatus == QLatin1String("invalid") || authorizationStatus == QLatin1String("deactivated")) {
            order.insert(QStringLiteral("status"), QStringLiteral("invalid"));
            order.insert(QStringLiteral("error"),
                         QJsonDocument::fromJson(
                             Problem::unauthorized(QStringLiteral("An authorization of the order failed.")).document())
                             .object());
            allValid = false;
            break;
        }
        allValid = allValid && authorizationStatus == QLatin1String("valid");
    }
    if (allValid)
        order.insert(QStringLiteral("status"), QStringLiteral("ready"));
    if (order.value(QLatin1String("status")).toString() != status)
        m_store.put(AcmeStore::Table::Orders, id, order);
    return order;
}

AcmeServer::Response AcmeServer::order(const Request& request, const QString& id)
{
    const std::optional<QJsonObject> order = m_store.get(AcmeStore::Table::Orders, id);
    if (!order || !m_store.owned(AcmeStore::Table::Orders, request.accountId).contains(id))
        return problem(Problem::notFound(QStringLiteral("This account has no order %1.").arg(id)));
    const QJsonObject view = orderView(id, refreshOrder(id, *order));
    Response response = json(200, view, url(QStringLiteral("/acme/order/") + id));
    if (view.value(QLatin1String("status")).toString() == QLatin1String("processing"))
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    return response;
}

AcmeServer::Response AcmeServer::finalize(const Request& request, const QString& id)
{
    std::optional<QJsonObject> order = m_store.get(AcmeStore::Table::Orders, id);
    if (!order || !m_store.owned(AcmeStore::Table::Orders, request.accountId).contains(id))
        return problem(Problem::notFound(QStringLiteral("This account has no order %1.").arg(id)));
    *order = refreshOrder(id, *order);
    if (order->value(QLatin1String("status")).toString() != QLatin1String("ready"))
        return problem(Problem::orderNotReady(
            QStringLiteral("The order is %1, not ready.").arg(order->value(QLatin1String("status")).toString())));
    const std::optional<QByteArray> der
        = Jws::decode(request.message.payloadObject.value(QLatin1String("csr")).toString().toLatin1());
    if (!der || der->isEmpty())
        return problem(Problem::badCsr(QStringLiteral("The payload has no csr in base64url.")));
    const CertificateRequest::Names names = CertificateRequest::read(*der);
    if (!names.problem.isEmpty())
        return problem(Problem::badCsr(names.problem));
    QSet<QString> dns;
    QSet<QString> ip;
    QString firstName;
    for (const QJsonValue& each : order->value(QLatin1String("identifiers")).toArray()) {
        const QString value = each.toObject().value(QLatin1String("value")).toString();
        (each.toObject().value(QLatin1String("type")).toString() == QLatin1String("ip") ? ip : dns) << value;
        if (firstName.isEmpty() && value.size() <= 64)
            firstName = value;
    }
    if (names.dns != dns || names.ip != ip)
        return problem(Problem::badCsr(QStringLiteral("The CSR must name exactly the order's identifiers.")));
    const QString requestFile = QDir(m_settings.stateFolder).filePath(QStringLiteral("requests/%1.csr").arg(id));
    QFile file(requestFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(names.pem) != names.pem.size() || !file.flush())
        return problem(Problem::serverInternal(QStringLiteral("The CSR could not be kept for issuance.")));
    file.close();
    order->insert(QStringLiteral("status"), QStringLiteral("processing"));
    order->insert(QStringLiteral("_subject"), firstName.isEmpty() ? QString() : QStringLiteral("/CN=") + firstName);
    // What finds the certificate again should the server stop between the CA's issuance and its record here.
    order->insert(QStringLiteral("_request"), CertificateRequest::fingerprint(names.pem));
    if (!m_store.put(AcmeStore::Table::Orders, id, *order)) {
        QFile::remove(requestFile);
        return problem(Problem::serverInternal(QStringLiteral("The order could not be stored.")));
    }
    m_issuanceQueue.append(id);
    if (!m_issuing && m_issuanceQueue.size() == 1) {
        // Nothing else waits: the certificate is issued before the answer, so the client has it at once
        // instead of looking again later (lego: half a second later). Other requests are answered
        // meanwhile, as during any issuance; a restart still finds the kept request.
        issueNext();
        *order = m_store.get(AcmeStore::Table::Orders, id).value_or(*order);
    } else {
        QTimer::singleShot(0, this, &AcmeServer::issueNext);
    }
    Response response = json(200, orderView(id, *order), url(QStringLiteral("/acme/order/") + id));
    if (order->value(QLatin1String("status")).toString() == QLatin1String("processing"))
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    return response;
}

QJsonObject AcmeServer::challengeView(const QString& id, const QJsonObject& challenge) const
{
    QJsonObject view = published(challenge);
    view.insert(QStringLiteral("url"), url(QStringLiteral("/acme/challenge/") + id));
    return view;
}

QJsonObject AcmeServer::authorizationView(const QString& id, const QJsonObject& authorization) const
{
    QJsonObject view = published(authorization);
    QJsonArray challenges;
    for (const QJsonValue& each : authorization.value(QLatin1String("_challenges")).toArray())
        if (const std::optional<QJsonObject> challenge = m_store.get(AcmeStore::Table::Challenges, each.toString()))
            challenges.append(challengeView(each.toString(), *challenge));
    view.insert(QStringLiteral("challenges"), challenges);
    (void)id;
    return view;
}

AcmeServer::Response AcmeServer::authorization(const Request& request, const QString& id)
{
    std::optional<QJsonObject> authorization = m_store.get(AcmeStore::Table::Authorizations, id);
    if (!authorization || authorization->value(QLatin1String("_account")).toString() != request.accountId)
        return problem(Problem::notFound(QStringLiteral("This account has no authorization %1.").arg(id)));
    if (request.message.payloadObject.value(QLatin1String("status")).toString() == QLatin1String("deactivated")) {
        authorization->insert(QStringLiteral("status"), QStringLiteral("deactivated"));
        m_store.put(AcmeStore::Table::Authorizations, id, *authorization);
    }
    Response response = json(200, authorizationView(id, *authorization));
    if (authorization->value(QLatin1String("status")).toString() == QLatin1String("pending"))
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    return response;
}

AcmeServer::Response AcmeServer::challenge(const Request& request, const QString& id)
{
    std::optional<QJsonObject> challenge = m_store.get(AcmeStore::Table::Challenges, id);
    QString authorizationId;
    std::optional<QJsonObject> authorization;
    if (challenge) {
        authorizationId = challenge->value(QLatin1String("_authorization")).toString();
        authorization = m_store.get(AcmeStore::Table::Authorizations, authorizationId);
    }
    if (!challenge || !authorization || authorization->value(QLatin1String("_account")).toString() != request.accountId)
        return problem(Problem::notFound(QStringLiteral("This account has no challenge %1.").arg(id)));
    const bool start = request.message.payloadIsObject
        && challenge->value(QLatin1String("status")).toString() == QLatin1String("pending")
        && authorization->value(QLatin1String("status")).toString() == QLatin1String("pending");
    if (start) {
        challenge->insert(QStringLiteral("status"), QStringLiteral("processing"));
        m_store.put(AcmeStore::Table::Challenges, id, *challenge);
        Validator::Challenge work;
        work.type = challenge->value(QLatin1String("type")).toString();
        const QJsonObject identifier = authorization->value(QLatin1String("identifier")).toObject();
        work.identifierType = identifier.value(QLatin1String("type")).toString();
        work.identifier = identifier.value(QLatin1String("value")).toString();
        work.token = challenge->value(QLatin1String("token")).toString();
        work.keyAuthorization = work.token + QLatin1Char('.')
            + Jws::keyFromJwk(request.account.value(QLatin1String("_key")).toObject()).key->thumbprint;
        // A name that answers is proved in milliseconds: the answer waits for that (a second at most), so
        // the client finds the challenge valid at once instead of looking again after Retry-After (lego:
        // 0.5 to 1.5 s later). Other requests are answered meanwhile.
        const auto waiting = std::make_shared<QPointer<QEventLoop>>();
        m_validator.validate(work, [this, id, waiting](std::optional<Problem> problem) {
            challengeDone(id, problem);
            if (*waiting)
                (*waiting)->quit();
        });
        if (m_store.get(AcmeStore::Table::Challenges, id)
                .value_or(QJsonObject())
                .value(QLatin1String("status"))
                .toString()
            == QLatin1String("processing")) {
            QEventLoop loop;
            *waiting = &loop;
            QTimer::singleShot(validationWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        challenge = m_store.get(AcmeStore::Table::Challenges, id).value_or(*challenge);
    }
    Response response = json(200, challengeView(id, *challenge));
    // Clients wait as long as this before they look again (lego: 5 s when it is missing).
    if (challenge->value(QLatin1String("status")).toString() == QLatin1String("processing"))
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    response.headers.append(
        qMakePair(QByteArray("Link"),
                  QByteArray("<" + url(QStringLiteral("/acme/authz/") + authorizationId).toLatin1() + ">;rel=\"up\"")));
    return response;
}

void AcmeServer::challengeDone(const QString& challengeId, const std::optional<Problem>& problem)
{
    std::optional<QJsonObject> challenge = m_store.get(AcmeStore::Table::Challenges, challengeId);
    if (!challenge)
        return;
    const QString authorizationId = challenge->value(QLatin1String("_authorization")).toString();
    std::optional<QJsonObject> authorization = m_store.get(AcmeStore::Table::Authorizations, authorizationId);
    if (!authorization)
        return;
    m_store.inTransaction([&] {
        if (problem) {
            challenge->insert(QStringLiteral("status"), QStringLiteral("invalid"));
            challenge->insert(QStringLiteral("error"), QJsonDocument::fromJson(problem->document()).object());
            authorization->insert(QStringLiteral("status"), QStringLiteral("invalid"));
        } else {
            challenge->insert(QStringLiteral("status"), QStringLiteral("valid"));
            challenge->insert(QStringLiteral("validated"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            authorization->insert(QStringLiteral("status"), QStringLiteral("valid"));
        }
        return m_store.put(AcmeStore::Table::Challenges, challengeId, *challenge)
            && m_store.put(AcmeStore::Table::Authorizations, authorizationId, *authorization);
    });
}

AcmeServer::Response AcmeServer::certificate(const Request& request, const QString& id)
{
    const std::optional<QJsonObject> certificate = m_store.get(AcmeStore::Table::Certificates, id);
    if (!certificate || !m_store.owned(AcmeStore::Table::Certificates, request.accountId).contains(id))
        return problem(Problem::notFound(QStringLiteral("This account has no certificate %1.").arg(id)));
    Response response;
    response.contentType = "application/pem-certificate-chain";
    response.body = certificate->value(QLatin1String("chain")).toString().toLatin1();
    return response;
}

AcmeServer::Response AcmeServer::revokeCertificate(const Request& request)
{
    const QJsonObject& payload = request.message.payloadObject;
    const std::optional<QByteArray> der
        = Jws::decode(payload.value(QLatin1String("certificate")).toString().toLatin1());
    const std::optional<CertificateRequest::Certificate> read
        = der ? CertificateRequest::readCertificate(*der) : std::nullopt;
    if (!read)
        return problem(Problem::malformed(QStringLiteral("The payload has no readable certificate.")));
    const std::optional<QJsonObject> issued = m_store.get(AcmeStore::Table::Certificates, read->serial);
    if (!issued || CertificateRequest::firstDer(issued->value(QLatin1String("chain")).toString().toLatin1()) != *der)
        return problem(Problem::notFound(QStringLiteral("This server did not issue that certificate.")));
    const int reasonCode = payload.value(QLatin1String("reason")).toInt(0);
    const QString reason = reasonWord(reasonCode);
    if (reason.isEmpty())
        return problem(
            Problem::badRevocationReason(QStringLiteral("The reason code %1 is not taken.").arg(reasonCode)));
    const bool byOwner = !request.accountId.isEmpty()
        && m_store.owned(AcmeStore::Table::Certificates, request.accountId).contains(read->serial);
    const bool byKey
        = request.accountId.isEmpty() && CertificateRequest::sameKey(request.key->key.get(), read->key.get());
    if (!byOwner && !byKey)
        return problem(Problem::unauthorized(
            QStringLiteral("Only the account that ordered a certificate, or its own key, revokes it.")));
    if (!m_ca.isRevocable(read->serial))
        return problem(Problem::alreadyRevoked(QStringLiteral("The certificate is revoked or expired already.")));
    if (m_issuing || m_ca.isBusy()) {
        Response response = problem(Problem { 503, QStringLiteral("serverInternal"),
                                              QStringLiteral("The CA is busy: try again in a second.") });
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
        return response;
    }
    m_issuing = true;
    m_ca.session().face = byOwner ? QStringLiteral("ACME account %1").arg(request.accountId)
                                  : QStringLiteral("ACME, signed by the certificate's key");
    const Outcome outcome = m_ca.revoke(read->serial, reason);
    m_ca.session().face = QStringLiteral("ACME server");
    m_issuing = false;
    QTimer::singleShot(0, this, &AcmeServer::issueNext);
    if (!outcome.done())
        return problem(Problem::serverInternal((outcome.message + QLatin1Char(' ') + outcome.details).trimmed()));
    Response response;
    return response;
}
