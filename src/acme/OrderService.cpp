/*
 * Carries an ACME account's orders from creation to issuance, with everything read from and
 * written to the shared AcmeStore. newOrder checks the identifiers and stores the order together
 * with one authorization per identifier and its challenges. order and finalize first pass the
 * order through refreshOrder, which moves a pending order to ready or invalid from its
 * authorizations; finalize then needs a ready order. finalize checks the CSR against the order,
 * keeps it in the file OrderIssuer names and hands the order to the issuer. challenge starts a
 * validation whose result challengeDone records, and holdsAuthorizations tells whether an account
 * has proved every identifier it names.
 */
#include "OrderService.h"

#include "CertificateRequest.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace
{

// Counted per account over the last 3600 seconds: with 300 orders placed in that hour, the next
// one is refused until the oldest falls out of the window.
constexpr int ordersPerHour = 300;
// Counted on the identifiers as sent, before duplicates are merged.
constexpr int mostIdentifiers = 100;

} // namespace

OrderService::OrderService(AcmeStore& store, ChallengeValidation& validation, OrderIssuer& issuer,
                           const ResourceViews& views, NamePolicy names, NamePolicy constraints)
    : m_store(store)
    , m_validation(validation)
    , m_issuer(issuer)
    , m_views(views)
    , m_names(std::move(names))
    , m_constraints(std::move(constraints))
{
}

AcmeResponse OrderService::newOrder(const SignedRequest& request)
{
    const QJsonObject& payload = request.message.payloadObject;
    if (payload.contains(QLatin1String("notBefore")) || payload.contains(QLatin1String("notAfter")))
        return AcmeResponse::problem(
            Problem::malformed(QStringLiteral("notBefore and notAfter are not taken: the validity is the server's.")));
    const QJsonArray identifiers = payload.value(QLatin1String("identifiers")).toArray();
    if (identifiers.isEmpty() || identifiers.size() > mostIdentifiers)
        return AcmeResponse::problem(
            Problem::malformed(QStringLiteral("An order names 1 to %1 identifiers.").arg(mostIdentifiers)));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Checked before any identifier is read, so a limited account gets rateLimited even when its
    // identifiers are bad.
    if (m_store.ordersSince(request.accountId, now - 3600) >= ordersPerHour)
        return AcmeResponse::problem(
            Problem::rateLimited(QStringLiteral("An account may place %1 orders an hour.").arg(ordersPerHour)));
    Acme::Order order;
    order.id = AcmeStore::newIdentifier();
    order.accountId = request.accountId;
    order.expires = Acme::timestamp(now + Acme::authorizationLifeSeconds);
    for (const QJsonValue& each : identifiers) {
        const QString typeWord = each.toObject().value(QLatin1String("type")).toString();
        const QString sent = each.toObject().value(QLatin1String("value")).toString();
        const std::optional<Acme::IdentifierType> type = Acme::identifierTypeOf(typeWord);
        if (type == Acme::IdentifierType::Dns && !QHostAddress(sent).isNull())
            return AcmeResponse::problem(Problem::rejectedIdentifier(
                QStringLiteral("%1 is an IP address: it is ordered as an identifier of type \"ip\" (RFC 8738), "
                               "not \"dns\".")
                    .arg(sent)));
        if (!type)
            return AcmeResponse::problem(
                Problem { 400, QStringLiteral("unsupportedIdentifier"), QStringLiteral("Identifiers are dns or ip.") });
        // Each value is brought to one form: a host name by canonicalHostName, an address in
        // QHostAddress's own text. An ip value that does not parse becomes empty and is refused
        // just below.
        const QString value = *type == Acme::IdentifierType::Dns ? NamePolicy::canonicalHostName(sent)
            : QHostAddress(sent).isNull()                        ? QString()
                                                                 : QHostAddress(sent).toString();
        if (value.isEmpty())
            return AcmeResponse::problem(
                Problem::rejectedIdentifier(QStringLiteral("'%1' is not a valid %2 identifier.").arg(sent, typeWord)));
        // The constraints are consulted only when some are set; the name policy is consulted
        // always.
        if (!m_names.allows(typeWord, value) || (!m_constraints.isEmpty() && !m_constraints.meets(typeWord, value)))
            return AcmeResponse::problem(
                Problem::rejectedIdentifier(QStringLiteral("This CA does not certify %1.").arg(value)));
        const Acme::Identifier identifier { *type, value };
        // Duplicates are compared after the canonical form, so two spellings of one name give a
        // single authorization.
        if (!order.identifiers.contains(identifier))
            order.identifiers << identifier;
    }
    // The lambda returns false at the first put that fails, and the whole order is then answered
    // as not stored.
    const bool stored = m_store.inTransaction([&] {
        for (const Acme::Identifier& identifier : std::as_const(order.identifiers)) {
            Acme::Authorization authorization;
            authorization.id = AcmeStore::newIdentifier();
            authorization.orderId = order.id;
            authorization.accountId = request.accountId;
            authorization.expires = order.expires;
            authorization.identifier = identifier;
            // A wildcard such as "*.example.org" gets an authorization for "example.org" marked
            // wildcard. The order itself keeps "*.example.org".
            authorization.wildcard = identifier.value.startsWith(QLatin1String("*."));
            if (authorization.wildcard)
                authorization.identifier.value = identifier.value.mid(2);
            // A wildcard can be proved by dns-01 alone, and an IP address by http-01 or
            // tls-alpn-01 but not dns-01.
            QList<Acme::ChallengeKind> kinds;
            if (authorization.wildcard)
                kinds = { Acme::ChallengeKind::Dns01 };
            else if (identifier.type == Acme::IdentifierType::Ip)
                kinds = { Acme::ChallengeKind::Http01, Acme::ChallengeKind::TlsAlpn01 };
            else
                kinds = { Acme::ChallengeKind::Http01, Acme::ChallengeKind::Dns01, Acme::ChallengeKind::TlsAlpn01 };
            for (const Acme::ChallengeKind kind : kinds) {
                Acme::Challenge challenge;
                challenge.id = AcmeStore::newIdentifier();
                challenge.authorizationId = authorization.id;
                challenge.kind = kind;
                // The token joins two new identifiers.
                challenge.token = AcmeStore::newIdentifier() + AcmeStore::newIdentifier();
                if (!m_store.put(challenge))
                    return false;
                authorization.challengeIds << challenge.id;
            }
            if (!m_store.put(authorization))
                return false;
            order.authorizationIds << authorization.id;
        }
        // The order is put last, after all its authorizations and challenges.
        return m_store.put(order);
    });
    if (!stored)
        return AcmeResponse::problem(Problem::serverInternal(QStringLiteral("The order could not be stored.")));
    // 201 with the order's URL, the order being new.
    return AcmeResponse::json(201, m_views.order(order), m_views.orderUrl(order.id));
}

// Only a pending order changes. One invalid or deactivated authorization makes it invalid at once;
// it becomes ready only when every authorization is valid. For valid, pending, valid it stays
// pending; for valid, invalid it becomes invalid.
Acme::Order OrderService::refreshOrder(Acme::Order order)
{
    if (order.status != Acme::Status::Pending)
        return order;
    bool allValid = true;
    for (const QString& each : std::as_const(order.authorizationIds)) {
        const std::optional<Acme::Authorization> authorization = m_store.authorization(each);
        // An authorization missing from the store gives no status: it counts as not valid, so the
        // order stays pending.
        const std::optional<Acme::Status> status = authorization ? std::optional(authorization->status) : std::nullopt;
        if (status == Acme::Status::Invalid || status == Acme::Status::Deactivated) {
            order.status = Acme::Status::Invalid;
            order.error = Problem::unauthorized(QStringLiteral("An authorization of the order failed."));
            allValid = false;
            break;
        }
        allValid = allValid && status == Acme::Status::Valid;
    }
    if (allValid)
        order.status = Acme::Status::Ready;
    // The order is stored only when its status changed; whether the put succeeded is not checked.
    if (order.status != Acme::Status::Pending)
        m_store.put(order);
    return order;
}

AcmeResponse OrderService::order(const SignedRequest& request, const QString& id)
{
    const std::optional<Acme::Order> order = m_store.order(id);
    if (!order || order->accountId != request.accountId)
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("This account has no order %1.").arg(id)));
    const Acme::Order refreshed = refreshOrder(*order);
    AcmeResponse response = AcmeResponse::json(200, m_views.order(refreshed), m_views.orderUrl(id));
    // A processing order is still being issued, so the client is asked to look again soon.
    if (refreshed.status == Acme::Status::Processing)
        response.askToRetrySoon();
    return response;
}

AcmeResponse OrderService::finalize(const SignedRequest& request, const QString& id)
{
    std::optional<Acme::Order> order = m_store.order(id);
    if (!order || order->accountId != request.accountId)
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("This account has no order %1.").arg(id)));
    *order = refreshOrder(*order);
    // Refreshed first, so an order whose last authorization just became valid can be finalized at
    // once.
    if (order->status != Acme::Status::Ready)
        return AcmeResponse::problem(
            Problem::orderNotReady(QStringLiteral("The order is %1, not ready.").arg(Acme::word(order->status))));
    // A payload without csr gives an empty string, which decodes to nothing or to no bytes; both
    // are answered badCsr.
    const std::optional<QByteArray> der
        = Jws::decode(request.message.payloadObject.value(QLatin1String("csr")).toString().toLatin1());
    if (!der || der->isEmpty())
        return AcmeResponse::problem(Problem::badCsr(QStringLiteral("The payload has no csr in base64url.")));
    const CertificateRequest::Names names = CertificateRequest::read(*der);
    if (!names.problem.isEmpty())
        return AcmeResponse::problem(Problem::badCsr(names.problem));
    // Sets are compared, so the CSR may list the names in any order. A wildcard must appear in the
    // CSR as "*.example.org", since the order keeps the mark.
    QSet<QString> dns;
    QSet<QString> ip;
    QString firstName;
    for (const Acme::Identifier& each : std::as_const(order->identifiers)) {
        (each.type == Acme::IdentifierType::Ip ? ip : dns) << each.value;
        // The first identifier of at most 64 characters, the longest common name X.509 allows,
        // becomes the subject's CN. When all are longer the subject stays empty.
        if (firstName.isEmpty() && each.value.size() <= 64)
            firstName = each.value;
    }
    if (names.dns != dns || names.ip != ip)
        return AcmeResponse::problem(
            Problem::badCsr(QStringLiteral("The CSR must name exactly the order's identifiers.")));
    const QString requestFile = m_issuer.requestFile(id);
    QFile file(requestFile);
    // The request is kept before the order becomes processing, so a failure to write leaves the
    // order ready and untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(names.pem) != names.pem.size() || !file.flush())
        return AcmeResponse::problem(
            Problem::serverInternal(QStringLiteral("The CSR could not be kept for issuance.")));
    file.close();
    order->status = Acme::Status::Processing;
    // The subject is written in OpenSSL's "/CN=name" form.
    order->subject = firstName.isEmpty() ? QString() : QStringLiteral("/CN=") + firstName;
    // What finds the certificate again should the server stop between the CA's issuance and its record here.
    order->requestFingerprint = CertificateRequest::fingerprint(names.pem);
    if (!m_store.put(*order)) {
        // Removed so that no request is kept for an order the store still holds as ready.
        QFile::remove(requestFile);
        return AcmeResponse::problem(Problem::serverInternal(QStringLiteral("The order could not be stored.")));
    }
    // When nothing else waits, the certificate is issued before the answer, so the client has it at once
    // instead of looking again later (lego: half a second later). Other requests are answered
    // meanwhile, as during any issuance; a restart still finds the kept request.
    m_issuer.issue(id);
    *order = m_store.order(id).value_or(*order);
    // Read again, since issue may have issued the certificate already and stored the order as
    // valid or invalid.
    AcmeResponse response = AcmeResponse::json(200, m_views.order(*order), m_views.orderUrl(id));
    if (order->status == Acme::Status::Processing)
        response.askToRetrySoon();
    return response;
}

AcmeResponse OrderService::authorization(const SignedRequest& request, const QString& id)
{
    std::optional<Acme::Authorization> authorization = m_store.authorization(id);
    if (!authorization || authorization->accountId != request.accountId)
        return AcmeResponse::problem(
            Problem::notFound(QStringLiteral("This account has no authorization %1.").arg(id)));
    // Only a payload status of "deactivated" changes anything, whatever the authorization's status
    // was. The order turns invalid at its next refresh.
    if (Acme::statusOf(request.message.payloadObject.value(QLatin1String("status")).toString())
        == Acme::Status::Deactivated) {
        authorization->status = Acme::Status::Deactivated;
        m_store.put(*authorization);
    }
    AcmeResponse response
        = AcmeResponse::json(200, m_views.authorization(*authorization, m_store.challengesOf(*authorization)));
    if (authorization->status == Acme::Status::Pending)
        response.askToRetrySoon();
    return response;
}

AcmeResponse OrderService::challenge(const SignedRequest& request, const QString& id)
{
    std::optional<Acme::Challenge> challenge = m_store.challenge(id);
    const std::optional<Acme::Authorization> authorization
        = challenge ? m_store.authorization(challenge->authorizationId) : std::nullopt;
    if (!challenge || !authorization || authorization->accountId != request.accountId)
        return AcmeResponse::problem(Problem::notFound(QStringLiteral("This account has no challenge %1.").arg(id)));
    // A validation starts only for a request with an object payload (not a POST-as-GET with an
    // empty one) and only while both the challenge and its authorization are pending. Otherwise
    // the challenge is just shown.
    const bool start = request.message.payloadIsObject && challenge->status == Acme::Status::Pending
        && authorization->status == Acme::Status::Pending;
    if (start) {
        challenge->status = Acme::Status::Processing;
        m_store.put(*challenge);
        ChallengeValidation::Challenge work;
        work.type = Acme::word(challenge->kind);
        work.identifierType = Acme::word(authorization->identifier.type);
        work.identifier = authorization->identifier.value;
        work.token = challenge->token;
        // Key authorization per RFC 8555: token, a dot, then the account key's thumbprint.
        work.keyAuthorization = work.token + QLatin1Char('.') + request.key->thumbprint;
        // A name that answers is proved in milliseconds: the answer waits for that (a second at most), so
        // the client finds the challenge valid at once instead of looking again after Retry-After (lego:
        // 0.5 to 1.5 s later). Other requests are answered meanwhile.
        const auto waiting = std::make_shared<QPointer<QEventLoop>>();
        // The callback may run before validate returns or long after this request is answered. The
        // shared QPointer is null before the loop exists and again once it is destroyed, so quit
        // reaches only a running loop.
        m_validation.validate(work, [this, id, waiting](std::optional<Problem> problem) {
            challengeDone(id, problem);
            if (*waiting)
                (*waiting)->quit();
        });
        // A validation that already ended, or a challenge whose record is gone, needs no wait.
        if (const std::optional<Acme::Challenge> now = m_store.challenge(id);
            now && now->status == Acme::Status::Processing) {
            QEventLoop loop;
            *waiting = &loop;
            // The loop ends at whichever comes first: the validation's end or validationWaitMs.
            QTimer::singleShot(validationWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Read again so the answer shows valid or invalid when the validation ended in time.
        challenge = m_store.challenge(id).value_or(*challenge);
    }
    AcmeResponse response = AcmeResponse::json(200, m_views.challenge(*challenge));
    if (challenge->status == Acme::Status::Processing)
        response.askToRetrySoon();
    // The Link header with rel "up" points to the authorization the challenge belongs to.
    response.headers.append(qMakePair(
        QByteArray("Link"), QByteArray("<" + m_views.authorizationUrl(authorization->id).toLatin1() + ">;rel=\"up\"")));
    return response;
}

// A failed validation marks both the challenge and its authorization invalid, and the order
// follows at its next refresh. A success records the time of validation.
void OrderService::challengeDone(const QString& challengeId, const std::optional<Problem>& problem)
{
    std::optional<Acme::Challenge> challenge = m_store.challenge(challengeId);
    std::optional<Acme::Authorization> authorization
        = challenge ? m_store.authorization(challenge->authorizationId) : std::nullopt;
    // A challenge removed meanwhile also leaves no authorization, and nothing is recorded.
    if (!authorization)
        return;
    if (problem) {
        challenge->status = Acme::Status::Invalid;
        challenge->error = problem;
        authorization->status = Acme::Status::Invalid;
    } else {
        challenge->status = Acme::Status::Valid;
        challenge->validated = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        authorization->status = Acme::Status::Valid;
    }
    m_store.inTransaction([&] { return m_store.put(*challenge) && m_store.put(*authorization); });
}

// Gathers every valid, unexpired authorization of the account's orders, with wildcards kept apart.
// An empty list of identifiers is never held.
bool OrderService::holdsAuthorizations(const QString& accountId, const QList<Acme::Identifier>& identifiers) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Acme::Identifier> proved;
    QList<Acme::Identifier> provedWildcards;
    for (const QString& orderId : m_store.ordersOf(accountId)) {
        const std::optional<Acme::Order> order = m_store.order(orderId);
        for (const QString& id : order ? order->authorizationIds : QStringList()) {
            const std::optional<Acme::Authorization> held = m_store.authorization(id);
            // An authorization stored under another account is skipped even when an order of this
            // account lists it.
            if (!held || held->accountId != accountId || held->status != Acme::Status::Valid
                || QDateTime::fromString(held->expires, Qt::ISODate) <= now)
                continue;
            (held->wildcard ? provedWildcards : proved) << held->identifier;
        }
    }
    const QString wildcardMark = QStringLiteral("*.");
    return !identifiers.isEmpty() && std::all_of(identifiers.begin(), identifiers.end(), [&](Acme::Identifier wanted) {
        // A wanted wildcard needs a wildcard authorization of its base name: "*.example.org" needs
        // a wildcard one for "example.org".
        if (wanted.type == Acme::IdentifierType::Dns && wanted.value.startsWith(wildcardMark)) {
            wanted.value = wanted.value.mid(wildcardMark.size());
            return provedWildcards.contains(wanted);
        }
        // A plain name is held by a plain authorization, or by a wildcard authorization stored
        // under the same base name.
        return proved.contains(wanted) || provedWildcards.contains(wanted);
    });
}
