#pragma once

#include "AcmeStore.h"
#include "ChallengeValidation.h"
#include "Exchange.h"
#include "NamePolicy.h"
#include "OrderIssuer.h"
#include "OrderService.h"
#include "Problem.h"
#include "ResourceViews.h"
#include "RouteTable.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class CertificateAuthority;
class QHttpServer;
class QHttpServerRequest;

// The ACME protocol (RFC 8555, with RFC 8737's tls-alpn-01 and RFC 8738's IP identifiers) over the
// CA of one working folder. Requests find their handler in a route table and are checked here (JWS,
// nonce, url, account); accounts and certificates are answered here, orders by the OrderService;
// objects live in the store, names are proved by the validation, and every issuance (OrderIssuer) and
// revocation is the core's operation, one at a time, under the same lock and transaction as the window's.
class AcmeServer : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        QString baseUrl; // "https://localhost:8443"
        int days = 90;
        bool eabRequired = false;
        NamePolicy names;
        // The CA certificate's name constraints, which every name must meet too (none: empty).
        NamePolicy constraints;
        QString stateFolder; // the server's own folder inside the working folder
        // External account binding keys: key id -> HMAC key.
        std::function<QHash<QString, QByteArray>()> bindingKeys;
    };
    AcmeServer(CertificateAuthority& ca, AcmeStore& store, ChallengeValidation& validation, Settings settings,
               QObject* parent = nullptr);

    // Answers every request `server` receives.
    void serve(QHttpServer& server);

    // The largest request body read.
    static constexpr qsizetype largestBody = 64 * 1024;

    using Response = AcmeResponse;
    // The answer to one request, with the headers every answer has (the HTTP layer adds nothing but
    // what it needs to send it).
    Response answer(const QByteArray& method, const QString& path, const QByteArray& contentType,
                    const QByteArray& body);

    // Work on the CA that waits for a turn: orders being finalized, picked up after a restart too.
    void resumePendingIssuances() { m_issuer.resumePending(); }
    bool isIssuing() const { return m_issuer.isIssuing(); }

private:
    using Request = SignedRequest;
    struct Checked {
        std::optional<Request> request;
        std::optional<Problem> problem;
    };
    // How a route's requests are signed: not at all (read with GET), by an account's key named with
    // kid, by a key sent as jwk, or either.
    enum class Signer { None, Kid, Jwk, Either };
    Checked authenticate(const QString& path, const QByteArray& body, Signer signer);

    struct Call {
        QByteArray method;
        QString id; // the identifier in the path
        const Request* request = nullptr; // nullptr when unsigned
    };
    struct Route {
        Signer signer = Signer::Kid;
        std::function<Response(const Call&)> handle;
    };
    void addRoutes();

    // The answer of the route that fits the request.
    Response routed(const QByteArray& method, const QString& path, const QByteArray& contentType,
                    const QByteArray& body);
    // Adds a fresh nonce and the headers every answer has.
    Response withCommonHeaders(Response response);
    QString url(const QString& path) const { return m_views.url(path); }

    Response directory() const;
    Response newNonce(const QByteArray& method) const;
    Response terms() const;
    Response newAccount(const Request& request);
    Response account(const Request& request, const QString& id);
    Response accountOrders(const Request& request, const QString& id);
    Response keyChange(const Request& request);
    Response certificate(const Request& request, const QString& id);
    Response revokeCertificate(const Request& request);

    CertificateAuthority& m_ca;
    AcmeStore& m_store;
    Settings m_settings;
    ResourceViews m_views;
    RouteTable<Route> m_routes;
    OrderIssuer m_issuer;
    OrderService m_orders;
};
