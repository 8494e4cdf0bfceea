/*
 * Serves ACME over HTTP for one CA. Every request comes in through the server's missing-request
 * handler, is capped in size, is routed by method and path, and gets a fresh nonce and common
 * headers on its answer. Unsigned GET routes are answered at once. Every other resource first has
 * its JWS read, its nonce used up, its url compared and its signer's key found and verified, and
 * only then reaches its handler. Accounts, key changes, certificate downloads and revocations are
 * handled here; orders go to the OrderService, and revocation runs through the issuer's runAlone.
 */
#include "AcmeServer.h"

#include "CertificateRequest.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/operations/RevocationReasons.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// Initializers run in the header's member order, so m_settings is already moved in when m_views
// reads its baseUrl. m_orders comes last because it is given m_issuer and m_views.
AcmeServer::AcmeServer(CertificateAuthority& ca, AcmeStore& store, ChallengeValidation& validation, Settings settings,
                       QObject* parent)
    : QObject(parent)
    , m_ca(ca)
    , m_store(store)
    , m_settings(std::move(settings))
    , m_views(m_settings.baseUrl)
    , m_issuer(ca, store, m_settings.days, m_settings.stateFolder)
    , m_orders(store, validation, m_issuer, m_views, m_settings.names, m_settings.constraints)
{
    // The route table is filled once here and only read after that, by routed.
    addRoutes();
}

void AcmeServer::addRoutes()
{
    // Signer::None routes are the only ones routed answers without a JWS, nonce or Content-Type
    // check.
    m_routes.add({ "GET" }, QStringLiteral("/directory"),
                 { Signer::None, [this](const Call&) { return directory(); } });
    m_routes.add({ "GET", "HEAD" }, QStringLiteral("/acme/new-nonce"),
                 { Signer::None, [this](const Call& call) { return newNonce(call.method); } });
    m_routes.add({ "GET" }, QStringLiteral("/terms"), { Signer::None, [this](const Call&) { return terms(); } });
    // Every signed route is registered for POST only: resources, reads included, are fetched with
    // POST-as-GET.
    const auto post = [this](const QString& pattern, Signer signer, std::function<Response(const Call&)> handle) {
        m_routes.add({ "POST" }, pattern, { signer, std::move(handle) });
    };
    post(QStringLiteral("/acme/new-account"), Signer::Jwk,
         [this](const Call& call) { return newAccount(*call.request); });
    post(QStringLiteral("/acme/new-order"), Signer::Kid,
         [this](const Call& call) { return m_orders.newOrder(*call.request); });
    post(QStringLiteral("/acme/key-change"), Signer::Kid,
         [this](const Call& call) { return keyChange(*call.request); });
    // Revocation takes either an account named by kid or the certificate's own key sent as jwk;
    // revokeCertificate tells the two apart by an empty accountId.
    post(QStringLiteral("/acme/revoke-cert"), Signer::Either,
         [this](const Call& call) { return revokeCertificate(*call.request); });
    // The {id} part of a pattern reaches the handler as call.id, for example "abc" for
    // /acme/account/abc.
    post(QStringLiteral("/acme/account/{id}"), Signer::Kid,
         [this](const Call& call) { return account(*call.request, call.id); });
    post(QStringLiteral("/acme/account/{id}/orders"), Signer::Kid,
         [this](const Call& call) { return accountOrders(*call.request, call.id); });
    post(QStringLiteral("/acme/order/{id}"), Signer::Kid,
         [this](const Call& call) { return m_orders.order(*call.request, call.id); });
    post(QStringLiteral("/acme/order/{id}/finalize"), Signer::Kid,
         [this](const Call& call) { return m_orders.finalize(*call.request, call.id); });
    post(QStringLiteral("/acme/authz/{id}"), Signer::Kid,
         [this](const Call& call) { return m_orders.authorization(*call.request, call.id); });
    post(QStringLiteral("/acme/challenge/{id}"), Signer::Kid,
         [this](const Call& call) { return m_orders.challenge(*call.request, call.id); });
    post(QStringLiteral("/acme/cert/{id}"), Signer::Kid,
         [this](const Call& call) { return certificate(*call.request, call.id); });
}

void AcmeServer::serve(QHttpServer& server)
{
    // No route is registered on the QHttpServer itself, so every request lands in this handler and
    // goes through answer.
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
            // Methods other than GET, HEAD and POST are mapped to "OTHER", which no route takes,
            // so routed refuses them with 404 or 405.
            method = "OTHER";
        }
        const QByteArray body = request.body();
        Response response;
        // Both the bytes received and the declared Content-Length are checked. A header of 70000
        // is refused with 413 even if fewer bytes arrived. The refusal still gets the common
        // headers, including a nonce.
        if (body.size() > largestBody || request.value("Content-Length").toLongLong() > largestBody) {
            response = withCommonHeaders(AcmeResponse::problem(
                Problem { 413, QStringLiteral("malformed"),
                          QStringLiteral("A request body may hold at most %1 bytes.").arg(largestBody) }));
        } else {
            response = answer(method, request.url().path(), request.value("Content-Type"), body);
        }
        responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
        for (const auto& header : std::as_const(response.headers))
            responder.writeHeader(header.first, header.second);
        // Content-Type is written only when there is a body, as with the empty answers of
        // new-nonce and revocation.
        if (!response.body.isEmpty())
            responder.writeHeader("Content-Type", response.contentType);
        // A HEAD answer is sent with Content-Length 0 and no body, whatever routed produced.
        responder.writeHeader("Content-Length", QByteArray::number(method == "HEAD" ? 0 : response.body.size()));
        responder.writeBody(method == "HEAD" ? QByteArray() : response.body);
    });
}

AcmeServer::Response AcmeServer::withCommonHeaders(Response response)
{
    // Each answer, problems included, carries a new nonce from the store, so a client always has
    // one for its next signed request.
    response.headers.append(qMakePair(QByteArray("Replay-Nonce"), m_store.newNonce().toLatin1()));
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    response.headers.append(
        qMakePair(QByteArray("Link"), "<" + url(QStringLiteral("/directory")).toLatin1() + ">;rel=\"index\""));
    return response;
}

AcmeServer::Response AcmeServer::answer(const QByteArray& method, const QString& path, const QByteArray& contentType,
                                        const QByteArray& body)
{
    // The whole answer is built without HTTP types, so the fuzz targets and serve share the same
    // path.
    return withCommonHeaders(routed(method, path, contentType, body));
}

AcmeServer::Response AcmeServer::routed(const QByteArray& method, const QString& path, const QByteArray& contentType,
                                        const QByteArray& body)
{
    const RouteTable<Route>::Match route = m_routes.find(method, path);
    // Unsigned routes skip every check below and get no request (nullptr in Call).
    if (route.handler && route.handler->signer == Signer::None)
        return route.handler->handle({ method, route.id, nullptr });
    // Any other resource is sent a JWS with POST. A request for one that does not exist is read (its
    // nonce used up) before it is told so.
    static const QRegularExpression resource(QStringLiteral("^/acme/[a-z-]+(?:/[A-Za-z0-9_-]{1,64})?(?:/[a-z]+)?$"));
    if (!resource.match(path).hasMatch())
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("There is no resource at %1.").arg(path)));
    // GET or HEAD on a resource-shaped path, say /acme/order/x, gets 405 here.
    if (method != "POST")
        return AcmeResponse::problem(
            Problem { 405, QStringLiteral("malformed"), QStringLiteral("Resources are read with POST-as-GET.") });
    // startsWith lets a type with parameters, such as "application/jose+json; charset=utf-8",
    // through.
    if (!contentType.startsWith("application/jose+json"))
        return AcmeResponse::problem(
            Problem { 415, QStringLiteral("malformed"), QStringLiteral("The request must be application/jose+json.") });
    // A path with no handler is checked as a kid-signed request, so its nonce is used up and its
    // signature verified before the 404 below.
    const Checked checked = authenticate(path, body, route.handler ? route.handler->signer : Signer::Kid);
    if (checked.problem)
        return AcmeResponse::problem(*checked.problem);
    if (!route.handler)
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("There is no resource at %1.").arg(path)));
    // checked lives until this call returns, so the pointer to its request stays valid for the
    // whole handler call.
    return route.handler->handle({ method, route.id, &*checked.request });
}

AcmeServer::Checked AcmeServer::authenticate(const QString& path, const QByteArray& body, Signer signer)
{
    // Checks run in this order: parse, nonce, url, key choice, signature. Any failure returns its
    // problem and no request.
    const Jws::Reading reading = Jws::read(body);
    if (!reading.message)
        return { std::nullopt, reading.problem };
    Request request { *reading.message, {}, {}, {} };
    const Jws::Message& message = request.message;
    // The nonce is used up first: a request that fails later cannot be replayed either.
    if (!m_store.useNonce(message.nonce))
        return { std::nullopt, Problem::badNonce(QStringLiteral("The nonce is unknown, used or expired.")) };
    // The JWS url must equal the base URL joined with the path exactly. A signed request for
    // /acme/order/1 cannot be replayed at /acme/order/2.
    if (message.url != url(path))
        return { std::nullopt,
                 Problem::unauthorized(
                     QStringLiteral("The JWS url %1 is not the URL it was sent to.").arg(message.url)) };
    // A jwk in the header means the key travels with the request. Kid routes refuse it; otherwise
    // the key must parse.
    if (message.jwk) {
        if (signer == Signer::Kid)
            return { std::nullopt, Problem::malformed(QStringLiteral("This request must name its account with kid.")) };
        Jws::KeyReading key = Jws::keyFromJwk(*message.jwk);
        if (!key.key)
            return { std::nullopt, key.problem };
        request.key = key.key;
    } else {
        if (signer == Signer::Jwk)
            return { std::nullopt, Problem::malformed(QStringLiteral("This request must carry its key as jwk.")) };
        const QString prefix = url(QStringLiteral("/acme/account/"));
        const QString id = message.kid.startsWith(prefix) ? message.kid.mid(prefix.size()) : QString();
        const std::optional<Acme::Account> account = id.isEmpty() ? std::nullopt : m_store.account(id);
        if (!account)
            return { std::nullopt,
                     Problem::accountDoesNotExist(QStringLiteral("There is no account %1.").arg(message.kid)) };
        // Deactivated and any other non-valid accounts are refused, even though their key would
        // still verify.
        if (account->status != Acme::Status::Valid)
            return { std::nullopt,
                     Problem::unauthorized(
                         QStringLiteral("The account %1 is %2.").arg(message.kid, Acme::word(account->status))) };
        Jws::KeyReading key = Jws::keyFromJwk(account->key);
        // A stored key that cannot be read is the server's fault, not the client's, so this
        // answers serverInternal.
        if (!key.key)
            return { std::nullopt, Problem::serverInternal(QStringLiteral("The account's key cannot be read.")) };
        request.key = key.key;
        request.accountId = id;
        request.account = *account;
    }
    // The signature is verified last, against the jwk key or the account's stored key. A verified
    // request carries key, accountId and account for the handler.
    if (const std::optional<Problem> problem = Jws::verify(message, *request.key))
        return { std::nullopt, *problem };
    return { request, std::nullopt };
}

AcmeServer::Response AcmeServer::directory() const
{
    // The directory lists the URLs clients discover everything else from.
    // meta.externalAccountRequired tells clients whether newAccount needs a binding.
    return AcmeResponse::json(
        200,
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

AcmeServer::Response AcmeServer::newNonce(const QByteArray& method) const
{
    Response response;
    // GET answers 204 and HEAD 200; neither has a body, and the nonce itself is added by
    // withCommonHeaders.
    response.status = method == "GET" ? 204 : 200;
    return response;
}

AcmeServer::Response AcmeServer::terms() const
{
    Response response;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "Certificates of this private CA are issued for the names its owner allows.\n";
    return response;
}

AcmeServer::Response AcmeServer::newAccount(const Request& request)
{
    const QJsonObject& payload = request.message.payloadObject;
    // A key that already has an account gets that account back with 200 and its Location instead
    // of a second account, unless that account is no longer valid.
    const QString existing = m_store.accountWithKey(request.key->thumbprint);
    if (!existing.isEmpty()) {
        const std::optional<Acme::Account> account = m_store.account(existing);
        if (!account || account->status != Acme::Status::Valid)
            return AcmeResponse::problem(
                Problem::unauthorized(QStringLiteral("The account of this key is deactivated.")));
        return AcmeResponse::json(200, m_views.account(*account), m_views.accountUrl(existing));
    }
    // onlyReturnExisting only looks an account up; reaching here means the key has none.
    if (payload.value(QLatin1String("onlyReturnExisting")).toBool())
        return AcmeResponse::problem(
            Problem::accountDoesNotExist(QStringLiteral("There is no account with this key.")));
    const QJsonValue contact = payload.value(QLatin1String("contact"));
    if (!contact.isUndefined() && !contact.isArray())
        return AcmeResponse::problem(Problem::malformed(QStringLiteral("The contact must be a list of URLs.")));
    // A contact that is not a string gives an empty toString, so it is refused like any non-mailto
    // entry. A missing contact yields an empty array and no accounts' contacts.
    for (const QJsonValue& each : contact.toArray())
        if (!each.toString().startsWith(QLatin1String("mailto:")))
            return AcmeResponse::problem(Problem { 400, QStringLiteral("unsupportedContact"),
                                                   QStringLiteral("Only mailto: contacts are taken.") });
    QString bindingKeyId;
    const QJsonValue binding = payload.value(QLatin1String("externalAccountBinding"));
    if (binding.isObject()) {
        // The binding object is reserialized and read as its own JWS. It must use HS256, carry the
        // outer url and name a key id known to bindingKeys.
        const Jws::Reading inner = Jws::read(QJsonDocument(binding.toObject()).toJson(QJsonDocument::Compact), false);
        const QHash<QString, QByteArray> keys
            = m_settings.bindingKeys ? m_settings.bindingKeys() : QHash<QString, QByteArray>();
        if (!inner.message || inner.message->algorithm != QLatin1String("HS256")
            || inner.message->url != request.message.url || !keys.contains(inner.message->kid))
            return AcmeResponse::problem(
                Problem::unauthorized(QStringLiteral("The external account binding is not valid.")));
        const Jws::KeyReading boundKey = Jws::keyFromJwk(QJsonDocument::fromJson(inner.message->payload).object());
        // The binding's payload must be the same account key as the outer JWS, compared by
        // thumbprint, and its MAC must verify with the HMAC key of its kid.
        if (!boundKey.key || boundKey.key->thumbprint != request.key->thumbprint
            || !Jws::verifyHmac(*inner.message, keys.value(inner.message->kid)))
            return AcmeResponse::problem(
                Problem::unauthorized(QStringLiteral("The external account binding is not valid.")));
        bindingKeyId = inner.message->kid;
    } else if (m_settings.eabRequired) {
        return AcmeResponse::problem(
            Problem::externalAccountRequired(QStringLiteral("This server requires an external account binding.")));
    }
    Acme::Account account;
    account.id = AcmeStore::newIdentifier();
    account.contact = contact.toArray();
    account.termsOfServiceAgreed = payload.value(QLatin1String("termsOfServiceAgreed")).toBool();
    account.createdAt = Acme::timestamp(QDateTime::currentSecsSinceEpoch());
    account.key = request.key->jwk;
    account.keyThumbprint = request.key->thumbprint;
    account.bindingKeyId = bindingKeyId;
    // A store failure answers 500 and no account is returned; success answers 201 with the
    // account's Location.
    if (!m_store.put(account))
        return AcmeResponse::problem(Problem::serverInternal(QStringLiteral("The account could not be stored.")));
    return AcmeResponse::json(201, m_views.account(account), m_views.accountUrl(account.id));
}

AcmeServer::Response AcmeServer::account(const Request& request, const QString& id)
{
    // The path id must be the signing account's, so one account cannot read or change another.
    if (id != request.accountId)
        return AcmeResponse::problem(
            Problem::unauthorized(QStringLiteral("The request is not signed by this account.")));
    Acme::Account account = request.account;
    const QJsonObject& payload = request.message.payloadObject;
    if (payload.contains(QLatin1String("status"))) {
        // The only status change taken is to deactivated; any other word, reactivation included,
        // is malformed.
        if (Acme::statusOf(payload.value(QLatin1String("status")).toString()) != Acme::Status::Deactivated)
            return AcmeResponse::problem(
                Problem::malformed(QStringLiteral("An account's status can only become deactivated.")));
        account.status = Acme::Status::Deactivated;
    }
    if (payload.contains(QLatin1String("contact"))) {
        if (!payload.value(QLatin1String("contact")).isArray())
            return AcmeResponse::problem(Problem::malformed(QStringLiteral("The contact must be a list of URLs.")));
        account.contact = payload.value(QLatin1String("contact")).toArray();
    }
    // The store is written only when status or contact actually changed, so a POST-as-GET read
    // leaves it untouched.
    if (account.status != request.account.status || account.contact != request.account.contact)
        m_store.put(account);
    return AcmeResponse::json(200, m_views.account(account), m_views.accountUrl(id));
}

AcmeServer::Response AcmeServer::accountOrders(const Request& request, const QString& id)
{
    if (id != request.accountId)
        return AcmeResponse::problem(
            Problem::unauthorized(QStringLiteral("The request is not signed by this account.")));
    QJsonArray orders;
    // The list holds one order URL for each order the store holds for this account.
    for (const QString& order : m_store.ordersOf(id))
        orders.append(m_views.orderUrl(order));
    return AcmeResponse::json(200, { { QStringLiteral("orders"), orders } });
}

AcmeServer::Response AcmeServer::keyChange(const Request& request)
{
    // The outer payload is itself a JWS, read again from its compact serialization, and must be
    // signed by the new key it carries as jwk.
    const Jws::Reading inner
        = Jws::read(QJsonDocument(request.message.payloadObject).toJson(QJsonDocument::Compact), false);
    if (!inner.message)
        return AcmeResponse::problem(inner.problem);
    if (!inner.message->jwk || inner.message->url != request.message.url)
        return AcmeResponse::problem(
            Problem::malformed(QStringLiteral("The inner JWS must carry the new key and the same url.")));
    const Jws::KeyReading newKey = Jws::keyFromJwk(*inner.message->jwk);
    if (!newKey.key)
        return AcmeResponse::problem(newKey.problem);
    if (const std::optional<Problem> bad = Jws::verify(*inner.message, *newKey.key))
        return AcmeResponse::problem(*bad);
    const QJsonObject& payload = inner.message->payloadObject;
    const Jws::KeyReading oldKey = Jws::keyFromJwk(payload.value(QLatin1String("oldKey")).toObject());
    // The inner payload must name the outer kid as its account and give as oldKey the key the
    // outer JWS was verified with, compared by thumbprint.
    if (payload.value(QLatin1String("account")).toString() != request.message.kid || !oldKey.key
        || oldKey.key->thumbprint != request.key->thumbprint)
        return AcmeResponse::problem(
            Problem::malformed(QStringLiteral("The inner JWS must name this account and its present key.")));
    const QString taken = m_store.accountWithKey(newKey.key->thumbprint);
    // A new key already bound to an account answers 409 with that account's Location, and nothing
    // is stored.
    if (!taken.isEmpty()) {
        Response response = AcmeResponse::problem(
            Problem { 409, QStringLiteral("malformed"), QStringLiteral("The new key belongs to an account already.") });
        response.headers.append(qMakePair(QByteArray("Location"), QByteArray(m_views.accountUrl(taken).toLatin1())));
        return response;
    }
    // Only key and thumbprint change; after this, requests must be signed with the new key.
    Acme::Account account = request.account;
    account.key = newKey.key->jwk;
    account.keyThumbprint = newKey.key->thumbprint;
    m_store.put(account);
    return AcmeResponse::json(200, m_views.account(account), m_views.accountUrl(request.accountId));
}

AcmeServer::Response AcmeServer::certificate(const Request& request, const QString& id)
{
    const std::optional<Acme::IssuedCertificate> certificate = m_store.certificate(id);
    // A certificate of another account gets the same 404 as one that does not exist.
    if (!certificate || certificate->accountId != request.accountId)
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("This account has no certificate %1.").arg(id)));
    Response response;
    response.contentType = "application/pem-certificate-chain";
    response.body = certificate->chain;
    return response;
}

AcmeServer::Response AcmeServer::revokeCertificate(const Request& request)
{
    const QJsonObject& payload = request.message.payloadObject;
    // The payload's certificate is decoded into DER bytes and read. Undecodable or unreadable
    // input is malformed.
    const std::optional<QByteArray> der
        = Jws::decode(payload.value(QLatin1String("certificate")).toString().toLatin1());
    const std::optional<CertificateRequest::Certificate> read
        = der ? CertificateRequest::readCertificate(*der) : std::nullopt;
    if (!read)
        return AcmeResponse::problem(Problem::malformed(QStringLiteral("The payload has no readable certificate.")));
    const std::optional<Acme::IssuedCertificate> issued = m_store.certificate(read->serial);
    // The serial finds the stored issuance, and the stored chain's first certificate must match
    // the sent bytes exactly, so a different certificate with a reused serial is refused.
    if (!issued || CertificateRequest::firstDer(issued->chain) != *der)
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("This server did not issue that certificate.")));
    // A missing reason is 0. Codes RevocationReasons does not map to an ACME word answer
    // badRevocationReason.
    const int reasonCode = payload.value(QLatin1String("reason")).toInt(0);
    const std::optional<QString> reason = RevocationReasons::acmeWord(reasonCode);
    if (!reason)
        return AcmeResponse::problem(
            Problem::badRevocationReason(QStringLiteral("The reason code %1 is not taken.").arg(reasonCode)));
    // byOwner needs a kid-signed request from the ordering account. byKey needs a jwk-signed
    // request whose key equals the certificate's.
    const bool byOwner = !request.accountId.isEmpty() && issued->accountId == request.accountId;
    const bool byKey
        = request.accountId.isEmpty() && CertificateRequest::sameKey(request.key->key.get(), read->key.get());
    // The order is only looked up when neither of the cheaper checks passed; the account must then
    // hold valid authorizations for every identifier of the order.
    const std::optional<Acme::Order> order = byOwner || byKey ? std::nullopt : m_store.order(issued->orderId);
    const bool byAuthorizations = !request.accountId.isEmpty() && order
        && m_orders.holdsAuthorizations(request.accountId, order->identifiers);
    if (!byOwner && !byKey && !byAuthorizations)
        return AcmeResponse::problem(
            Problem::unauthorized(QStringLiteral("Only the account that ordered a certificate, an account that holds "
                                                 "valid authorizations for all its names, or its own key, revokes it.")));
    // Revoked or expired certificates answer alreadyRevoked before any lock is taken.
    if (!m_ca.isRevocable(read->serial))
        return AcmeResponse::problem(
            Problem::alreadyRevoked(QStringLiteral("The certificate is revoked or expired already.")));
    // While an issuance or other CA work runs, the request is not queued: it gets 503 with a retry
    // hint.
    if (m_issuer.isIssuing() || m_ca.isBusy()) {
        Response response = AcmeResponse::problem(Problem { 503, QStringLiteral("serverInternal"),
                                                            QStringLiteral("The CA is busy: try again in a second.") });
        response.askToRetrySoon();
        return response;
    }
    // runAlone runs the revocation as the issuer's sole work. The session face names who revoked
    // for the duration of the revoke call and is then set back to the server's face.
    const Outcome outcome = m_issuer.runAlone([&] {
        m_ca.session().face = byKey ? QStringLiteral("ACME, signed by the certificate's key")
                                    : QStringLiteral("ACME account %1").arg(request.accountId);
        const Outcome revoked = m_ca.revoke(read->serial, *reason);
        m_ca.session().face = QStringLiteral("ACME server");
        return revoked;
    });
    // A failed operation answers serverInternal with its message and details joined; success is an
    // empty answer.
    if (!outcome.done())
        return AcmeResponse::problem(
            Problem::serverInternal((outcome.message + QLatin1Char(' ') + outcome.details).trimmed()));
    Response response;
    return response;
}
