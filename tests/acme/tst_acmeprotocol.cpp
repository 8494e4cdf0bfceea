// The ACME protocol's answers, asked in-process of an AcmeServer on a real CA and store, with requests
// signed here by libcrypto: the resources read without a signature, the requests refused before any
// handler, accounts, orders for names inside and outside the allowed ones, the states a challenge's
// validation (a stand-in) leaves, and finalize, refused for a bad request and issuing for a good one
// through the real openssl; and the stored documents of earlier versions, read.
#include "acme/AcmeServer.h"
#include "acme/AcmeStore.h"
#include "acme/CertificateRequest.h"
#include "acme/ChallengeValidation.h"
#include "acme/Jws.h"
#include "acme/StoredObjects.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

namespace
{

const QString baseUrl = QStringLiteral("https://localhost:8443");
const QString allowed = QStringLiteral("test.example, 127.0.0.0/30");

// A validation that answers at once with the outcome it is set to, and keeps what it was asked.
class StandInValidation : public ChallengeValidation
{
public:
    // done is called before validate returns. So when a challenge POST returns, its answer already
    // shows the final state, and the tests read it without waiting.
    void validate(const Challenge& challenge, Done done) override
    {
        asked = challenge;
        done(outcome);
    }
    // An empty optional means the challenge is proved; a Problem means it fails with that problem.
    // readyOrder resets this before proving, so a failing outcome left by an earlier test does not
    // carry over.
    std::optional<Problem> outcome;
    // Tests set this to {} before a request and then check whether token is still empty. That
    // tells them whether the server called validate at all.
    Challenge asked;
};

// An ACME client's P-256 key: its JWK, and ES256 signatures as JOSE wants them (r || s).
class ClientKey
{
public:
    // Each ClientKey generates a new P-256 key, so two instances never share an account. The
    // public point comes out uncompressed as 65 bytes: one prefix byte, then x (bytes 1 to 32) and
    // y (bytes 33 to 64). That layout is why x is mid(1, 32) and y is mid(33, 32) before base64url
    // encoding.
    ClientKey()
        : m_key(EVP_EC_gen("P-256"), EVP_PKEY_free)
    {
        unsigned char point[65];
        size_t size = 0;
        EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size);
        const QByteArray bytes(reinterpret_cast<const char*>(point), qsizetype(size));
        jwk = { { QStringLiteral("kty"), QStringLiteral("EC") },
                { QStringLiteral("crv"), QStringLiteral("P-256") },
                { QStringLiteral("x"), QString::fromLatin1(Jws::encode(bytes.mid(1, 32))) },
                { QStringLiteral("y"), QString::fromLatin1(Jws::encode(bytes.mid(33, 32))) } };
    }

    // EVP_DigestSign produces a DER ECDSA signature whose length varies. JOSE ES256 needs exactly
    // 64 bytes: r then s, each left-padded to 32. The first EVP_DigestSign call only sizes the
    // buffer, the second signs, and the second resize trims it to the real DER length. If any step
    // fails, der stays empty, d2i_ECDSA_SIG returns null, and the result is 64 zero bytes.
    QByteArray sign(const QByteArray& input) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        size_t size = 0;
        QByteArray der;
        if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key.get()) > 0
            && EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(input.constData()),
                              size_t(input.size()))
                > 0) {
            der.resize(qsizetype(size));
            EVP_DigestSign(context, reinterpret_cast<unsigned char*>(der.data()), &size,
                           reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()));
            der.resize(qsizetype(size));
        }
        EVP_MD_CTX_free(context);
        const unsigned char* read = reinterpret_cast<const unsigned char*>(der.constData());
        ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &read, long(der.size()));
        QByteArray raw(64, '\0');
        if (signature) {
            // BN_bn2binpad left-pads with zeros to the full 32 bytes. An r with 31 significant
            // bytes therefore gets one leading zero, and s always starts at offset 32.
            BN_bn2binpad(ECDSA_SIG_get0_r(signature), reinterpret_cast<unsigned char*>(raw.data()), 32);
            BN_bn2binpad(ECDSA_SIG_get0_s(signature), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
        }
        ECDSA_SIG_free(signature);
        return raw;
    }

    // post puts this into the protected header when no kid is given, as new-account requests need.
    // It is the public half only.
    QJsonObject jwk;

private:
    // The shared_ptr frees the key with EVP_PKEY_free when the last copy of the ClientKey goes
    // away.
    std::shared_ptr<EVP_PKEY> m_key;
};

// A flattened JWS of `payload` ("" for POST-as-GET) with the protected header `header`, signed by `key`.
QByteArray signedBody(const ClientKey& key, const QJsonObject& header, const QByteArray& payload)
{
    // The signature covers the exact base64url text that is sent, protected + "." + payload, so
    // the server checks it over the same bytes. An empty payload encodes to an empty string: that
    // is a POST-as-GET. Callers pass "{}" to start a challenge or to send an empty request object.
    const QByteArray protectedText = Jws::encode(QJsonDocument(header).toJson(QJsonDocument::Compact));
    const QByteArray payloadText = Jws::encode(payload);
    return QJsonDocument(
               QJsonObject { { QStringLiteral("protected"), QString::fromLatin1(protectedText) },
                             { QStringLiteral("payload"), QString::fromLatin1(payloadText) },
                             { QStringLiteral("signature"),
                               QString::fromLatin1(Jws::encode(key.sign(protectedText + '.' + payloadText))) } })
        .toJson(QJsonDocument::Compact);
}

// Compact form, with no whitespace, which is how every request payload in these tests is
// serialized.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The header name is compared exactly, case included. The first match wins, and a missing header
// gives an empty QByteArray, so the callers' comparisons then fail rather than crash.
QByteArray header(const AcmeServer::Response& response, const QByteArray& name)
{
    for (const auto& each : response.headers)
        if (each.first == name)
            return each.second;
    return {};
}

// A body that is not a JSON object, including an empty body, gives an empty QJsonObject. Later
// value() lookups then yield empty strings instead of failing.
QJsonObject body(const AcmeServer::Response& response)
{
    return QJsonDocument::fromJson(response.body).object();
}

// The problem type's last word ("badNonce"); "" when the answer is no problem.
QString problemType(const AcmeServer::Response& response)
{
    // Only an answer whose content type is exactly application/problem+json counts as a problem.
    // Removing Problem::typePrefix() leaves the short name, so the prefix followed by "badNonce"
    // becomes "badNonce".
    if (response.contentType != "application/problem+json")
        return {};
    return body(response).value(QLatin1String("type")).toString().remove(Problem::typePrefix());
}

// How a request to place an order is spoilt.
enum class Refused {
    // Each value names one change that refusedRequests makes to an otherwise valid, signed
    // new-order request for test.example.
    NotJson,
    NoSignature,
    ReplayedNonce,
    UnknownNonce,
    OtherUrl,
    KidOnNewAccount,
    JwkOnNewOrder,
    OtherKeysSignature,
    UnknownAccount,
    PlainContentType,
    UnknownResource
};

} // namespace

// This registers Refused as a metatype, which QTest::addColumn<Refused> and QFETCH need.
Q_DECLARE_METATYPE(Refused)

class TestAcmeProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. Every test then shares this one CA, store and server, so
    // accounts and orders pile up, and each test makes its own keys and accounts to stay
    // independent.
    void initTestCase();

    void unsignedResources_data();
    void unsignedResources();
    void directoryNamesTheResources();
    void refusedRequests_data();
    void refusedRequests();
    void accountIsFoundByItsKey();
    void newOrder_data();
    void newOrder();
    void validationChangesTheStates_data();
    void validationChangesTheStates();
    void finalizeRefusesBadRequests_data();
    void finalizeRefusesBadRequests();
    void finalizeIssues();
    void whoMayRevoke();
    void storedDocumentsRead_data();
    void storedDocumentsRead();

private:
    AcmeServer::Response get(const QByteArray& method, const QString& path);
    // A request signed by `key`, sent with a fresh nonce; with its jwk when `kid` is "".
    AcmeServer::Response post(const ClientKey& key, const QString& kid, const QString& path, const QByteArray& payload);
    QString nonce();
    // A new account of `key`; its URL.
    QString newAccount(const ClientKey& key);
    // An order for `identifiers` by the account `kid`; its view, with its URL as "url".
    QJsonObject placeOrder(const ClientKey& key, const QString& kid, const QJsonArray& identifiers);
    // A ready order for test.example (its http-01 challenge proved); its view, with its URL as "url".
    QJsonObject readyOrder(const ClientKey& key, const QString& kid);
    // The DER request of a new key for `names` (the first also its common name), made by openssl.
    QByteArray request(const QStringList& names);
    // A certificate for test.example that the account `kid` ordered: its DER.
    QByteArray issuedCertificate(const ClientKey& key, const QString& kid);

    // The test folder holds the CA files, the acme state folder and the temporary files that
    // openssl writes.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TestAuthority> m_authority;
    AcmeStore m_store;
    StandInValidation m_validation;
    // Members are destroyed in reverse order of declaration. Declaring m_server last means it is
    // destroyed before the authority, store and validation that were passed to its constructor.
    std::unique_ptr<AcmeServer> m_server;
};

void TestAcmeProtocol::initTestCase()
{
    // TestCa::create builds the CA inside the folder before TestAuthority is made on it, so the
    // authority needs the folder to exist first.
    m_folder = std::make_unique<TestFolder>();
    TestCa::create(*m_folder);
    m_authority = std::make_unique<TestAuthority>(*m_folder);
    // The requests and certificates subfolders are created before the server is built. The store
    // file acme.sqlite lives in the same state folder.
    const QString stateFolder = m_folder->path(QStringLiteral("acme"));
    for (const QString& folder : { QStringLiteral("requests"), QStringLiteral("certificates") })
        QVERIFY(QDir().mkpath(QDir(stateFolder).filePath(folder)));
    QString problem;
    // open reports why it failed through problem, and QVERIFY2 prints that text. The same string
    // is reused for NamePolicy::fromList just below.
    QVERIFY2(m_store.open(QDir(stateFolder).filePath(QStringLiteral("acme.sqlite")), problem), qPrintable(problem));
    AcmeServer::Settings settings;
    settings.baseUrl = baseUrl;
    settings.names = NamePolicy::fromList(allowed, problem);
    // fromList also signals failure through problem. A non-empty problem means the allowed list
    // did not parse, so every later test would rest on a wrong policy.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    settings.stateFolder = stateFolder;
    m_server = std::make_unique<AcmeServer>(m_authority->ca, m_store, m_validation, settings);
}

AcmeServer::Response TestAcmeProtocol::get(const QByteArray& method, const QString& path)
{
    // An unsigned request: no content type and no body, which is how the directory, new-nonce,
    // terms and refused GETs are asked.
    return m_server->answer(method, path, {}, {});
}

QString TestAcmeProtocol::nonce()
{
    // Each call makes one HEAD request to new-nonce and takes its Replay-Nonce header. Because of
    // this, every post spends a nonce that has never been used.
    return QString::fromLatin1(header(get("HEAD", QStringLiteral("/acme/new-nonce")), "Replay-Nonce"));
}

AcmeServer::Response TestAcmeProtocol::post(const ClientKey& key, const QString& kid, const QString& path,
                                            const QByteArray& payload)
{
    // The url member must equal baseUrl plus the path actually requested. refusedRequests'
    // OtherUrl row shows that a mismatch is refused with 403 unauthorized.
    QJsonObject protectedHeader { { QStringLiteral("alg"), QStringLiteral("ES256") },
                                  { QStringLiteral("nonce"), nonce() },
                                  { QStringLiteral("url"), baseUrl + path } };
    // An empty kid sends the jwk instead, as new-account needs. Every other resource needs kid.
    // The KidOnNewAccount and JwkOnNewOrder rows show that mixing these up is refused as
    // malformed.
    if (kid.isEmpty())
        protectedHeader.insert(QStringLiteral("jwk"), key.jwk);
    else
        protectedHeader.insert(QStringLiteral("kid"), kid);
    return m_server->answer("POST", path, "application/jose+json", signedBody(key, protectedHeader, payload));
}

QString TestAcmeProtocol::newAccount(const ClientKey& key)
{
    // The payload only agrees to the terms; accountIsFoundByItsKey covers contact and
    // onlyReturnExisting.
    const AcmeServer::Response created = post(key, {}, QStringLiteral("/acme/new-account"),
                                              json({ { QStringLiteral("termsOfServiceAgreed"), true } }));
    // A status other than 201 is only logged. The Location, which may be empty, is still returned,
    // and refusedRequests checks that the kid is not empty before relying on it.
    if (created.status != 201)
        qWarning("new-account: %d %s", created.status, created.body.constData());
    return QString::fromLatin1(header(created, "Location"));
}

// The order's own URL is taken only from the Location header. It is copied in as "url" so callers
// can later read the order with POST-as-GET.
QJsonObject TestAcmeProtocol::placeOrder(const ClientKey& key, const QString& kid, const QJsonArray& identifiers)
{
    const AcmeServer::Response created
        = post(key, kid, QStringLiteral("/acme/new-order"), json({ { QStringLiteral("identifiers"), identifiers } }));
    QJsonObject order = body(created);
    order.insert(QStringLiteral("url"), QString::fromLatin1(header(created, "Location")));
    return order;
}

// Steps: place the order, read its first authorization, reset the outcome so validation succeeds,
// POST "{}" to the first challenge, then re-read the order. In newOrder's rows the first challenge
// of a dns name is http-01. The re-read is what returns the order once it is ready.
QJsonObject TestAcmeProtocol::readyOrder(const ClientKey& key, const QString& kid)
{
    QJsonObject order = placeOrder(key, kid,
                                   { QJsonObject { { QStringLiteral("type"), QStringLiteral("dns") },
                                                   { QStringLiteral("value"), QStringLiteral("test.example") } } });
    const QString authorization = order.value(QLatin1String("authorizations")).toArray().first().toString();
    const QJsonArray challenges
        = body(post(key, kid, authorization.mid(baseUrl.size()), {})).value(QLatin1String("challenges")).toArray();
    m_validation.outcome.reset();
    // The "{}" payload is what starts validation. An empty payload would only read the challenge,
    // as validationChangesTheStates checks.
    post(key, kid, challenges.first().toObject().value(QLatin1String("url")).toString().mid(baseUrl.size()), "{}");
    const QString url = order.value(QLatin1String("url")).toString();
    // The returned view is the order after validation, not the one from placeOrder, so its status
    // is ready. The url member is added again because the fresh body lacks it.
    order = body(post(key, kid, url.mid(baseUrl.size()), {}));
    order.insert(QStringLiteral("url"), url);
    return order;
}

QByteArray TestAcmeProtocol::request(const QStringList& names)
{
    QStringList alternativeNames;
    for (const QString& name : names)
        alternativeNames << QStringLiteral("DNS:") + name;
    // Starts at -1, so the check below warns if status is never set to 0.
    int status = -1;
    // -newkey ec with P-256 and -nodes creates a new unencrypted client key on each call and
    // overwrites the same key file each time. With -outform DER, runProgram's result is the
    // request in DER.
    const QByteArray der
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), m_folder->path(QStringLiteral("temporary/acme-client.key")),
                       QStringLiteral("-subj"), QStringLiteral("/CN=") + names.first(), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=") + alternativeNames.join(QLatin1Char(',')),
                       QStringLiteral("-outform"), QStringLiteral("DER") },
                     {}, &status);
    if (status != 0)
        qWarning("openssl req failed");
    return der;
}

// The chain is written to a file because openssl x509 reads only the first certificate in a PEM
// file, which here is the leaf. The returned DER is therefore the issued certificate alone, ready
// for a revoke-cert payload.
QByteArray TestAcmeProtocol::issuedCertificate(const ClientKey& key, const QString& kid)
{
    const QJsonObject order = readyOrder(key, kid);
    const AcmeServer::Response finalized
        = post(key, kid, order.value(QLatin1String("finalize")).toString().mid(baseUrl.size()),
               json({ { QStringLiteral("csr"),
                        QString::fromLatin1(Jws::encode(request({ QStringLiteral("test.example") }))) } }));
    // The certificate URL comes from the finalize answer. An empty value would give an empty path,
    // so the later steps would fail instead of returning a certificate.
    const QString certificateUrl = body(finalized).value(QLatin1String("certificate")).toString();
    const QByteArray chain = post(key, kid, certificateUrl.mid(baseUrl.size()), {}).body;
    m_folder->write(QStringLiteral("temporary/acme-leaf.pem"), chain);
    return runProgram(systemOpenSsl(),
                      { QStringLiteral("x509"), QStringLiteral("-in"),
                        m_folder->path(QStringLiteral("temporary/acme-leaf.pem")), QStringLiteral("-outform"),
                        QStringLiteral("DER") });
}

void TestAcmeProtocol::unsignedResources_data()
{
    // method is sent as the HTTP method. HEAD and GET reach different answers, as the new-nonce
    // and directory rows show.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType"); // "" when the answer has no body

    QTest::newRow("directory") << QByteArray("GET") << QStringLiteral("/directory") << 200
                               << QByteArray("application/json");
    // GET on new-nonce answers 204 with no body, while HEAD answers 200. Both still carry the
    // nonce header that the test checks.
    QTest::newRow("new nonce") << QByteArray("GET") << QStringLiteral("/acme/new-nonce") << 204 << QByteArray();
    QTest::newRow("new nonce, head") << QByteArray("HEAD") << QStringLiteral("/acme/new-nonce") << 200 << QByteArray();
    QTest::newRow("terms") << QByteArray("GET") << QStringLiteral("/terms") << 200
                           << QByteArray("text/plain; charset=utf-8");
    // An order exists only behind POST-as-GET, so a plain GET on an order path is refused with 405
    // and a problem document.
    QTest::newRow("an order read with GET")
        << QByteArray("GET") << QStringLiteral("/acme/order/abc") << 405 << QByteArray("application/problem+json");
    QTest::newRow("nothing there") << QByteArray("GET") << QStringLiteral("/acme/order/abc/def/ghi") << 404
                                   << QByteArray("application/problem+json");
    // The directory answers only GET. HEAD there falls through to 404 rather than 405.
    QTest::newRow("directory, head") << QByteArray("HEAD") << QStringLiteral("/directory") << 404
                                     << QByteArray("application/problem+json");
}

void TestAcmeProtocol::unsignedResources()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);

    // The same request is sent twice: the first answer is checked in full, the second only for a
    // different nonce.
    const AcmeServer::Response first = get(method, path);
    QCOMPARE(first.status, status);
    // An empty contentType in a row means the answer must have no body. Otherwise the body must be
    // non-empty and its type must match exactly.
    QCOMPARE(first.body.isEmpty(), contentType.isEmpty());
    if (!contentType.isEmpty())
        QCOMPARE(first.contentType, contentType);
    // Every answer carries a fresh nonce, no-store and the directory's link.
    const QByteArray nonce = header(first, "Replay-Nonce");
    // The nonce must be base64url text that decodes, and it must not be empty, because an empty
    // string would also decode.
    QVERIFY(Jws::decode(nonce).has_value() && !nonce.isEmpty());
    // A second request to the same resource must get a different nonce, even when the first nonce
    // was never used.
    QVERIFY(header(get(method, path), "Replay-Nonce") != nonce);
    QCOMPARE(header(first, "Cache-Control"), QByteArray("no-store"));
    // The Link header points to the directory with rel="index" on every answer, refused ones
    // included, as the 404 and 405 rows show.
    QCOMPARE(header(first, "Link"), QByteArray("<" + baseUrl.toLatin1() + "/directory>;rel=\"index\""));
}

void TestAcmeProtocol::directoryNamesTheResources()
{
    const QJsonObject directory = body(get("GET", QStringLiteral("/directory")));
    const QStringList resources { QStringLiteral("newNonce"), QStringLiteral("newAccount"), QStringLiteral("newOrder"),
                                  QStringLiteral("revokeCert"), QStringLiteral("keyChange") };
    const QStringList paths { QStringLiteral("/acme/new-nonce"), QStringLiteral("/acme/new-account"),
                              QStringLiteral("/acme/new-order"), QStringLiteral("/acme/revoke-cert"),
                              QStringLiteral("/acme/key-change") };
    // The two lists are paired by index: resources[i] must map to baseUrl + paths[i], so
    // reordering one list without the other breaks the check.
    for (qsizetype i = 0; i < resources.size(); ++i)
        QCOMPARE(directory.value(resources[i]).toString(), baseUrl + paths[i]);
    const QJsonObject meta = directory.value(QLatin1String("meta")).toObject();
    QCOMPARE(meta.value(QLatin1String("termsOfService")).toString(), baseUrl + QStringLiteral("/terms"));
    // toBool(true) defaults to true when the member is missing. The test therefore passes only if
    // the directory states false explicitly.
    QCOMPARE(meta.value(QLatin1String("externalAccountRequired")).toBool(true), false);
}

void TestAcmeProtocol::refusedRequests_data()
{
    QTest::addColumn<Refused>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");

    // Every row expects a problem document whose status member equals the HTTP status.
    // refusedRequests checks that, and also checks that no order was added.
    QTest::newRow("not JSON") << Refused::NotJson << 400 << QStringLiteral("malformed");
    QTest::newRow("no signature") << Refused::NoSignature << 400 << QStringLiteral("malformed");
    QTest::newRow("replayed nonce") << Refused::ReplayedNonce << 400 << QStringLiteral("badNonce");
    QTest::newRow("unknown nonce") << Refused::UnknownNonce << 400 << QStringLiteral("badNonce");
    // A url naming a different resource is refused with 403 unauthorized, not 400, unlike the
    // other header faults.
    QTest::newRow("url of another resource") << Refused::OtherUrl << 403 << QStringLiteral("unauthorized");
    QTest::newRow("kid on new-account") << Refused::KidOnNewAccount << 400 << QStringLiteral("malformed");
    QTest::newRow("jwk on new-order") << Refused::JwkOnNewOrder << 400 << QStringLiteral("malformed");
    QTest::newRow("signed by another key") << Refused::OtherKeysSignature << 400 << QStringLiteral("malformed");
    QTest::newRow("unknown account") << Refused::UnknownAccount << 400 << QStringLiteral("accountDoesNotExist");
    // A wrong content type gives 415, but the problem type is still malformed.
    QTest::newRow("not jose+json") << Refused::PlainContentType << 415 << QStringLiteral("malformed");
    QTest::newRow("no such resource") << Refused::UnknownResource << 404 << QStringLiteral("malformed");
}

void TestAcmeProtocol::refusedRequests()
{
    QFETCH(Refused, request);
    QFETCH(int, status);
    QFETCH(QString, type);

    // A new key and account for each row, so the order count read below belongs to this row alone.
    const ClientKey key;
    const QString kid = newAccount(key);
    QVERIFY(!kid.isEmpty());
    QString path = QStringLiteral("/acme/new-order");
    QJsonObject protectedHeader { { QStringLiteral("alg"), QStringLiteral("ES256") },
                                  { QStringLiteral("nonce"), nonce() },
                                  { QStringLiteral("url"), baseUrl + path },
                                  { QStringLiteral("kid"), kid } };
    const QByteArray payload
        = json({ { QStringLiteral("identifiers"),
                   QJsonArray { QJsonObject { { QStringLiteral("type"), QStringLiteral("dns") },
                                              { QStringLiteral("value"), QStringLiteral("test.example") } } } } });
    // The unchanged request is valid. Each case below changes one thing, so the refusal can be
    // traced to that change alone.
    QByteArray sent = signedBody(key, protectedHeader, payload);
    QByteArray contentType = "application/jose+json";
    switch (request) {
    case Refused::NotJson:
        // Text in the dotted compact form is not a JSON object, so it cannot be read as a
        // flattened JWS.
        sent = "protected.payload.signature";
        break;
    case Refused::NoSignature: {
        QJsonObject jws = QJsonDocument::fromJson(sent).object();
        jws.remove(QStringLiteral("signature"));
        sent = json(jws);
        break;
    }
    case Refused::ReplayedNonce:
        // Sending the same bytes once successfully, with 201, spends their nonce. The request
        // below is then the identical request replayed.
        QCOMPARE(m_server->answer("POST", path, contentType, sent).status, 201);
        break;
    case Refused::UnknownNonce:
        // Well-formed base64url that the server never issued. The nonce fetched above stays
        // unused.
        protectedHeader.insert(QStringLiteral("nonce"), QString::fromLatin1(Jws::encode("never given")));
        sent = signedBody(key, protectedHeader, payload);
        break;
    case Refused::OtherUrl:
        protectedHeader.insert(QStringLiteral("url"), baseUrl + QStringLiteral("/acme/key-change"));
        sent = signedBody(key, protectedHeader, payload);
        break;
    case Refused::KidOnNewAccount:
        path = QStringLiteral("/acme/new-account");
        protectedHeader.insert(QStringLiteral("url"), baseUrl + path);
        // Aimed at new-account with a kid in place of a jwk, and with an empty object as its
        // payload.
        sent = signedBody(key, protectedHeader, "{}");
        break;
    case Refused::JwkOnNewOrder:
        protectedHeader.remove(QStringLiteral("kid"));
        protectedHeader.insert(QStringLiteral("jwk"), key.jwk);
        sent = signedBody(key, protectedHeader, payload);
        break;
    case Refused::OtherKeysSignature:
        // A temporary new key signs a header whose kid still names key's account. The signature
        // then does not match that account's key.
        sent = signedBody(ClientKey(), protectedHeader, payload);
        break;
    case Refused::UnknownAccount:
        // A kid URL with the correct prefix but no account behind it, so the refusal is
        // accountDoesNotExist rather than malformed.
        protectedHeader.insert(QStringLiteral("kid"), baseUrl + QStringLiteral("/acme/account/nobody"));
        sent = signedBody(key, protectedHeader, payload);
        break;
    case Refused::PlainContentType:
        // The body is unchanged and correctly signed; only the content type differs.
        contentType = "application/json";
        break;
    case Refused::UnknownResource:
        path = QStringLiteral("/acme/new-thing");
        // The header's url is moved along with the path, so the only fault left is the unknown
        // resource.
        protectedHeader.insert(QStringLiteral("url"), baseUrl + path);
        sent = signedBody(key, protectedHeader, payload);
        break;
    }
    // kid.section('/', -1) takes the account's last path segment, which is the id ordersOf
    // expects. For example, ".../acme/account/A" gives "A". Taking the count before sending means
    // a wrongly accepted request would show up as one order more.
    const int orders = m_store.ordersOf(kid.section(QLatin1Char('/'), -1)).size();
    const AcmeServer::Response refused = m_server->answer("POST", path, contentType, sent);
    QCOMPARE(refused.status, status);
    QCOMPARE(problemType(refused), type);
    // The problem document's own status member must repeat the HTTP status.
    QCOMPARE(body(refused).value(QLatin1String("status")).toInt(), status);
    QCOMPARE(m_store.ordersOf(kid.section(QLatin1Char('/'), -1)).size(), orders);
}

void TestAcmeProtocol::accountIsFoundByItsKey()
{
    const ClientKey key;
    const AcmeServer::Response created
        = post(key, {}, QStringLiteral("/acme/new-account"),
               json({ { QStringLiteral("termsOfServiceAgreed"), true },
                      { QStringLiteral("contact"), QJsonArray { QStringLiteral("mailto:admin@test.example") } } }));
    // A new key gets 201 and a Location under /acme/account/. That Location serves as the
    // account's identity in the checks below.
    QCOMPARE(created.status, 201);
    const QByteArray location = header(created, "Location");
    QVERIFY(location.startsWith(baseUrl.toLatin1() + "/acme/account/"));
    const QJsonObject account = body(created);
    QCOMPARE(account.value(QLatin1String("status")).toString(), QStringLiteral("valid"));
    // The orders URL is the account URL plus "/orders"; newOrder reads that list.
    QCOMPARE(account.value(QLatin1String("orders")).toString(),
             QString::fromLatin1(location) + QStringLiteral("/orders"));
    QCOMPARE(account.value(QLatin1String("contact")).toArray(),
             QJsonArray { QStringLiteral("mailto:admin@test.example") });
    // Only what a client may see.
    for (const QString& member : account.keys())
        QVERIFY2(!member.startsWith(QLatin1Char('_')), qPrintable(member));

    const AcmeServer::Response again
        = post(key, {}, QStringLiteral("/acme/new-account"), json({ { QStringLiteral("onlyReturnExisting"), true } }));
    QCOMPARE(again.status, 200);
    QCOMPARE(header(again, "Location"), location);
    QCOMPARE(body(again), account);

    // A key that has no account, asked with onlyReturnExisting, is refused and no account is
    // created.
    const AcmeServer::Response unknown = post(ClientKey(), {}, QStringLiteral("/acme/new-account"),
                                              json({ { QStringLiteral("onlyReturnExisting"), true } }));
    QCOMPARE(unknown.status, 400);
    QCOMPARE(problemType(unknown), QStringLiteral("accountDoesNotExist"));
}

void TestAcmeProtocol::newOrder_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // "" when the order is placed
    QTest::addColumn<QStringList>("challenges");

    // A dns identifier offers all three challenge types in this order. The ip row expects dns-01
    // to be missing.
    const QStringList all { QStringLiteral("http-01"), QStringLiteral("dns-01"), QStringLiteral("tls-alpn-01") };
    // Mixed case is accepted; newOrder checks that the stored value is lowercased, so
    // "Test.Example" becomes "test.example".
    QTest::newRow("allowed name") << QStringLiteral("dns") << QStringLiteral("Test.Example") << QString() << all;
    QTest::newRow("allowed subdomain") << QStringLiteral("dns") << QStringLiteral("www.test.example") << QString()
                                       << all;
    QTest::newRow("allowed address") << QStringLiteral("ip") << QStringLiteral("127.0.0.1") << QString()
                                     << QStringList { QStringLiteral("http-01"), QStringLiteral("tls-alpn-01") };
    QTest::newRow("name outside the list") << QStringLiteral("dns") << QStringLiteral("other.example")
                                           << QStringLiteral("rejectedIdentifier") << QStringList();
    QTest::newRow("address outside the list")
        << QStringLiteral("ip") << QStringLiteral("127.0.0.9") << QStringLiteral("rejectedIdentifier") << QStringList();
    // An address sent with type dns is rejected, even though the same address is allowed with type
    // ip.
    QTest::newRow("address as a name") << QStringLiteral("dns") << QStringLiteral("127.0.0.1")
                                       << QStringLiteral("rejectedIdentifier") << QStringList();
    // An empty label between the dots makes the value no valid name at all.
    QTest::newRow("not a name") << QStringLiteral("dns") << QStringLiteral("test..example")
                                << QStringLiteral("rejectedIdentifier") << QStringList();
    // Only dns and ip identifiers are handled. Any other type gives unsupportedIdentifier, not
    // rejectedIdentifier.
    QTest::newRow("other type") << QStringLiteral("email") << QStringLiteral("a@test.example")
                                << QStringLiteral("unsupportedIdentifier") << QStringList();
}

void TestAcmeProtocol::newOrder()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    QFETCH(QStringList, challenges);

    const ClientKey key;
    const QString kid = newAccount(key);
    const AcmeServer::Response placed
        = post(key, kid, QStringLiteral("/acme/new-order"),
               json({ { QStringLiteral("identifiers"),
                        QJsonArray { QJsonObject { { QStringLiteral("type"), type },
                                                   { QStringLiteral("value"), value } } } } }));
    // problemType is "" for an accepted order, so this one comparison covers both kinds of row.
    QCOMPARE(problemType(placed), problem);
    if (!problem.isEmpty()) {
        QCOMPARE(placed.status, 400);
        // A refused order must leave nothing in the store for this row's new account.
        QVERIFY(m_store.ordersOf(kid.section(QLatin1Char('/'), -1)).isEmpty());
        return;
    }
    QCOMPARE(placed.status, 201);
    const QJsonObject order = body(placed);
    QCOMPARE(order.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
    const QJsonObject identifier = order.value(QLatin1String("identifiers")).toArray().first().toObject();
    QCOMPARE(identifier.value(QLatin1String("type")).toString(), type);
    QCOMPARE(identifier.value(QLatin1String("value")).toString(), value.toLower());
    const QString location = QString::fromLatin1(header(placed, "Location"));
    QCOMPARE(order.value(QLatin1String("finalize")).toString(), location + QStringLiteral("/finalize"));
    // The account URL minus baseUrl, plus "/orders", read with POST-as-GET. Since the account is
    // new for this row, the list must hold exactly this one order.
    const QJsonArray orders = body(post(key, kid, kid.mid(baseUrl.size()) + QStringLiteral("/orders"), {}))
                                  .value(QLatin1String("orders"))
                                  .toArray();
    QCOMPARE(orders, QJsonArray { location });

    const QString authorizationUrl = order.value(QLatin1String("authorizations")).toArray().first().toString();
    const AcmeServer::Response read = post(key, kid, authorizationUrl.mid(baseUrl.size()), {});
    QCOMPARE(read.status, 200);
    const QJsonObject authorization = body(read);
    QCOMPARE(authorization.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
    QCOMPARE(authorization.value(QLatin1String("identifier")).toObject(), identifier);
    // The authorization and its order expire at the same moment.
    QCOMPARE(authorization.value(QLatin1String("expires")), order.value(QLatin1String("expires")));
    QStringList kinds;
    for (const QJsonValue& each : authorization.value(QLatin1String("challenges")).toArray()) {
        const QJsonObject challenge = each.toObject();
        kinds << challenge.value(QLatin1String("type")).toString();
        QCOMPARE(challenge.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
        QVERIFY(
            challenge.value(QLatin1String("url")).toString().startsWith(baseUrl + QStringLiteral("/acme/challenge/")));
        // An unpadded base64url string of 32 bytes is 43 characters, because 256 bits divided into
        // 6-bit characters gives 42.7, rounded up. Any token at least that long passes.
        QVERIFY(challenge.value(QLatin1String("token")).toString().size() >= 43);
    }
    QCOMPARE(kinds, challenges);
    // Another account sees none of it.
    const ClientKey stranger;
    const QString strangerKid = newAccount(stranger);
    // The other account gets 404, not 403, for both the order and its authorization.
    QCOMPARE(post(stranger, strangerKid, location.mid(baseUrl.size()), {}).status, 404);
    QCOMPARE(post(stranger, strangerKid, authorizationUrl.mid(baseUrl.size()), {}).status, 404);
}

void TestAcmeProtocol::validationChangesTheStates_data()
{
    QTest::addColumn<bool>("proved");
    // state is expected for both the challenge and its authorization; orderState is the order's
    // status after validation.
    QTest::addColumn<QString>("state"); // of the challenge and of its authorization
    QTest::addColumn<QString>("orderState");

    // A proved challenge makes the order ready; a failed one makes the authorization and the order
    // invalid.
    QTest::newRow("proved") << true << QStringLiteral("valid") << QStringLiteral("ready");
    QTest::newRow("not proved") << false << QStringLiteral("invalid") << QStringLiteral("invalid");
}

void TestAcmeProtocol::validationChangesTheStates()
{
    QFETCH(bool, proved);
    QFETCH(QString, state);
    QFETCH(QString, orderState);

    const ClientKey key;
    const QString kid = newAccount(key);
    const QJsonObject order
        = placeOrder(key, kid,
                     { QJsonObject { { QStringLiteral("type"), QStringLiteral("dns") },
                                     { QStringLiteral("value"), QStringLiteral("test.example") } } });
    const QString orderPath = order.value(QLatin1String("url")).toString().mid(baseUrl.size());
    const QString authorizationPath
        = order.value(QLatin1String("authorizations")).toArray().first().toString().mid(baseUrl.size());
    const QJsonObject challenge
        = body(post(key, kid, authorizationPath, {})).value(QLatin1String("challenges")).toArray().first().toObject();
    const QString challengePath = challenge.value(QLatin1String("url")).toString().mid(baseUrl.size());

    // POST-as-GET reads the challenge; it does not start it.
    m_validation.asked = {};
    QCOMPARE(body(post(key, kid, challengePath, {})).value(QLatin1String("status")).toString(),
             QStringLiteral("pending"));
    QVERIFY(m_validation.asked.token.isEmpty());

    // An empty optional lets the validation succeed; otherwise it fails with incorrectResponse.
    // The answer below should reflect that at once.
    m_validation.outcome = proved
        ? std::nullopt
        : std::optional(Problem { 400, QStringLiteral("incorrectResponse"),
                                  QStringLiteral("The answer was not the key authorization.") });
    // The "{}" payload starts validation. The answer is 200 whatever the outcome, with a Link
    // rel="up" to the challenge's authorization.
    const AcmeServer::Response answered = post(key, kid, challengePath, "{}");
    QCOMPARE(answered.status, 200);
    QCOMPARE(header(answered, "Link"),
             QByteArray("<" + baseUrl.toLatin1() + authorizationPath.toLatin1() + ">;rel=\"up\""));
    const QJsonObject done = body(answered);
    QCOMPARE(done.value(QLatin1String("status")).toString(), state);
    // "validated" is present only on a proved challenge. error carries the full prefixed type only
    // on a failed one, and is empty otherwise.
    QCOMPARE(done.contains(QLatin1String("validated")), proved);
    QCOMPARE(done.value(QLatin1String("error")).toObject().value(QLatin1String("type")).toString(),
             proved ? QString() : Problem::typePrefix() + QStringLiteral("incorrectResponse"));

    // The validation was asked about this challenge, with the account key's authorization.
    QCOMPARE(m_validation.asked.type, challenge.value(QLatin1String("type")).toString());
    QCOMPARE(m_validation.asked.identifierType, QStringLiteral("dns"));
    QCOMPARE(m_validation.asked.identifier, QStringLiteral("test.example"));
    QCOMPARE(m_validation.asked.token, challenge.value(QLatin1String("token")).toString());
    // The key authorization is the token followed by a dot and more text.
    QVERIFY(m_validation.asked.keyAuthorization.startsWith(m_validation.asked.token + QLatin1Char('.')));

    const QJsonObject authorization = body(post(key, kid, authorizationPath, {}));
    QCOMPARE(authorization.value(QLatin1String("status")).toString(), state);
    // The order read is a normal document, not a problem, even when invalid. Its error member then
    // carries unauthorized, while the challenge's error is incorrectResponse.
    const AcmeServer::Response orderRead = post(key, kid, orderPath, {});
    QCOMPARE(body(orderRead).value(QLatin1String("status")).toString(), orderState);
    QCOMPARE(problemType(orderRead), QString());
    QCOMPARE(body(orderRead).value(QLatin1String("error")).toObject().value(QLatin1String("type")).toString(),
             proved ? QString() : Problem::typePrefix() + QStringLiteral("unauthorized"));

    // A challenge is validated once.
    m_validation.asked = {};
    // A second "{}" post returns the state the first one left, and the cleared asked shows that
    // validate did not run again.
    QCOMPARE(body(post(key, kid, challengePath, "{}")).value(QLatin1String("status")).toString(), state);
    QVERIFY(m_validation.asked.token.isEmpty());
}

void TestAcmeProtocol::finalizeRefusesBadRequests_data()
{
    // Rows whose csr starts with "request:" get a real request from openssl; the other rows are
    // sent as written.
    QTest::addColumn<QString>("csr"); // base64url, or a name that stands for a request openssl makes
    QTest::addColumn<QString>("problem");

    // A null QString here means the payload is "{}" with no csr member at all.
    QTest::newRow("no csr") << QString() << QStringLiteral("badCSR");
    // The +, / and = characters are outside the base64url alphabet, so this text cannot be
    // decoded.
    QTest::newRow("not base64url") << QStringLiteral("MII+/=") << QStringLiteral("badCSR");
    QTest::newRow("not a request") << QString::fromLatin1(Jws::encode("not a certificate request"))
                                   << QStringLiteral("badCSR");
    // The name lies inside the allowed list but is not the order's identifier, test.example, so
    // the request does not match the order.
    QTest::newRow("another name") << QStringLiteral("request:other.test.example") << QStringLiteral("badCSR");
    // Every identifier is there, but one extra name is enough for the request to be refused.
    QTest::newRow("one name more") << QStringLiteral("request:test.example,www.test.example")
                                   << QStringLiteral("badCSR");
}

void TestAcmeProtocol::finalizeRefusesBadRequests()
{
    QFETCH(QString, csr);
    QFETCH(QString, problem);

    const ClientKey key;
    const QString kid = newAccount(key);
    const QJsonObject order = readyOrder(key, kid);
    // Finalize is tried only on a ready order, so the refusal below comes from the csr alone.
    QCOMPARE(order.value(QLatin1String("status")).toString(), QStringLiteral("ready"));
    if (csr.startsWith(QLatin1String("request:")))
        csr = QString::fromLatin1(Jws::encode(request(csr.mid(8).split(QLatin1Char(',')))));
    const AcmeServer::Response refused
        = post(key, kid, order.value(QLatin1String("finalize")).toString().mid(baseUrl.size()),
               csr.isNull() ? "{}" : json({ { QStringLiteral("csr"), csr } }));
    QCOMPARE(refused.status, 400);
    QCOMPARE(problemType(refused), problem);
    // The order waits for a good request.
    const QString orderPath = order.value(QLatin1String("url")).toString().mid(baseUrl.size());
    // After the refusal the order is still ready, so a later good request can still finalize it.
    QCOMPARE(body(post(key, kid, orderPath, {})).value(QLatin1String("status")).toString(), QStringLiteral("ready"));
}

void TestAcmeProtocol::finalizeIssues()
{
    const ClientKey key;
    const QString kid = newAccount(key);
    const QJsonObject order = readyOrder(key, kid);
    const QString finalizePath = order.value(QLatin1String("finalize")).toString().mid(baseUrl.size());

    // A pending order is not finalized.
    const QJsonObject pending
        = placeOrder(key, kid,
                     { QJsonObject { { QStringLiteral("type"), QStringLiteral("dns") },
                                     { QStringLiteral("value"), QStringLiteral("www.test.example") } } });
    const AcmeServer::Response early
        = post(key, kid, pending.value(QLatin1String("finalize")).toString().mid(baseUrl.size()),
               json({ { QStringLiteral("csr"),
                        QString::fromLatin1(Jws::encode(request({ QStringLiteral("www.test.example") }))) } }));
    // Finalizing an order that is not ready answers 403 orderNotReady, even though the request in
    // it is well formed.
    QCOMPARE(early.status, 403);
    QCOMPARE(problemType(early), QStringLiteral("orderNotReady"));

    const AcmeServer::Response finalized
        = post(key, kid, finalizePath,
               json({ { QStringLiteral("csr"),
                        QString::fromLatin1(Jws::encode(request({ QStringLiteral("test.example") }))) } }));
    // Finalize answers 200 with the order now valid and carrying its certificate URL.
    QCOMPARE(finalized.status, 200);
    const QJsonObject issued = body(finalized);
    QCOMPARE(issued.value(QLatin1String("status")).toString(), QStringLiteral("valid"));
    const QString certificateUrl = issued.value(QLatin1String("certificate")).toString();
    QVERIFY(certificateUrl.startsWith(baseUrl + QStringLiteral("/acme/cert/")));

    const AcmeServer::Response chain = post(key, kid, certificateUrl.mid(baseUrl.size()), {});
    QCOMPARE(chain.status, 200);
    QCOMPARE(chain.contentType, QByteArray("application/pem-certificate-chain"));
    // Two PEM blocks: the issued certificate and one more. TestCa::verify returns 0 when the chain
    // checks out against the test CA.
    QCOMPARE(chain.body.count("-----BEGIN CERTIFICATE-----"), 2);
    m_folder->write(QStringLiteral("temporary/acme-chain.pem"), chain.body);
    QCOMPARE(TestCa::verify(*m_folder, QStringLiteral("temporary/acme-chain.pem")), 0);
    // The CA's database has it, by the serial its URL names.
    QVERIFY(m_folder->read(QStringLiteral("index.txt"))
                .contains("\t" + certificateUrl.section(QLatin1Char('/'), -1).toLatin1() + "\t"));
    // Another account cannot fetch it.
    const ClientKey stranger;
    // Another account gets 404 for the certificate URL, just as for orders and authorizations.
    QCOMPARE(post(stranger, newAccount(stranger), certificateUrl.mid(baseUrl.size()), {}).status, 404);
}

// The account that ordered a certificate, an account that proved every one of its names, or the
// certificate's own key may revoke it; another account may not.
void TestAcmeProtocol::whoMayRevoke()
{
    const ClientKey owner;
    const QString ownerKid = newAccount(owner);
    // Builds a revoke-cert payload from a certificate's DER as base64url, with a fixed reason.
    const auto revocation = [](const QByteArray& der) {
        return json({ { QStringLiteral("certificate"), QString::fromLatin1(Jws::encode(der)) },
                      { QStringLiteral("reason"), 4 } });
    };
    // The same account orders two certificates for test.example: one is revoked by another
    // account, the other by the owner.
    const QByteArray first = issuedCertificate(owner, ownerKid);
    const QByteArray second = issuedCertificate(owner, ownerKid);

    const ClientKey stranger;
    const QString strangerKid = newAccount(stranger);
    // A new account with no authorization for the name is refused with 403 unauthorized.
    const AcmeServer::Response refused = post(stranger, strangerKid, QStringLiteral("/acme/revoke-cert"), revocation(first));
    QCOMPARE(refused.status, 403);
    QCOMPARE(problemType(refused), QStringLiteral("unauthorized"));
    // An authorization still pending proves nothing.
    placeOrder(stranger, strangerKid,
               { QJsonObject { { QStringLiteral("type"), QStringLiteral("dns") },
                               { QStringLiteral("value"), QStringLiteral("test.example") } } });
    QCOMPARE(post(stranger, strangerKid, QStringLiteral("/acme/revoke-cert"), revocation(first)).status, 403);

    // Once it holds a valid authorization for test.example, the same account may.
    const ClientKey prover;
    const QString proverKid = newAccount(prover);
    // readyOrder leaves the prover with a valid authorization for test.example; the order itself
    // is not needed.
    readyOrder(prover, proverKid);
    // The prover never ordered the certificate, so this succeeds only through its valid
    // authorization for the certificate's name.
    const AcmeServer::Response revoked = post(prover, proverKid, QStringLiteral("/acme/revoke-cert"), revocation(first));
    QVERIFY2(revoked.status == 200, revoked.body.constData());
    const AcmeServer::Response again = post(owner, ownerKid, QStringLiteral("/acme/revoke-cert"), revocation(first));
    // A certificate already revoked gives alreadyRevoked, even to the account that ordered it.
    QCOMPARE(problemType(again), QStringLiteral("alreadyRevoked"));
    QCOMPARE(post(owner, ownerKid, QStringLiteral("/acme/revoke-cert"), revocation(second)).status, 200);
    // After revocation, both serials are checked with isRevocable, which must now be false.
    for (const QByteArray& der : { first, second })
        QVERIFY(!m_authority->ca.isRevocable(CertificateRequest::readCertificate(der)->serial));
}

void TestAcmeProtocol::storedDocumentsRead_data()
{
    QTest::addColumn<QString>("kind");
    // A null QByteArray for written means the document must be written back unchanged. An empty
    // but non-null QByteArray("") means it must not be read at all.
    QTest::addColumn<QByteArray>("stored"); // as this or an earlier version wrote it
    QTest::addColumn<QByteArray>("written"); // as it is written again once read; "" when it does not read

    // The stored account has an orders URL that the written one lacks. Every "_" member is kept.
    QTest::newRow("account with its orders' URL")
        << QStringLiteral("account")
        << QByteArray(R"({"status":"valid","contact":["mailto:a@test.example"],"termsOfServiceAgreed":true,)"
                      R"("orders":"https://localhost:8443/acme/account/A/orders","createdAt":"2026-01-01T00:00:00Z",)"
                      R"("_key":{"kty":"EC"},"_bindingKeyId":"k"})")
        << QByteArray(R"({"status":"valid","contact":["mailto:a@test.example"],"termsOfServiceAgreed":true,)"
                      R"("createdAt":"2026-01-01T00:00:00Z","_key":{"kty":"EC"},"_bindingKeyId":"k"})");
    QTest::newRow("issued order")
        << QStringLiteral("order")
        << QByteArray(R"({"status":"valid","expires":"2026-01-08T00:00:00Z","identifiers":[{"type":"dns",)"
                      R"("value":"test.example"},{"type":"ip","value":"127.0.0.1"}],"_authorizations":["Z1","Z2"],)"
                      R"("_account":"A","_certificate":"0A","_subject":"/CN=test.example","_request":"ab"})")
        << QByteArray();
    QTest::newRow("failed order")
        << QStringLiteral("order")
        << QByteArray(R"({"status":"invalid","expires":"2026-01-08T00:00:00Z","identifiers":[{"type":"dns",)"
                      R"("value":"test.example"}],"_authorizations":["Z"],"_account":"A","error":{"type":)"
                      R"("urn:ietf:params:acme:error:unauthorized","detail":"failed","status":403}})")
        << QByteArray();
    QTest::newRow("wildcard authorization")
        << QStringLiteral("authorization")
        << QByteArray(R"({"status":"pending","expires":"2026-01-08T00:00:00Z","identifier":{"type":"dns",)"
                      R"("value":"test.example"},"wildcard":true,"_challenges":["C"],"_account":"A"})")
        << QByteArray();
    QTest::newRow("failed challenge")
        << QStringLiteral("challenge")
        << QByteArray(R"({"type":"tls-alpn-01","status":"invalid","token":"t","_authorization":"Z","error":)"
                      R"({"type":"urn:ietf:params:acme:error:connection","detail":"refused","status":400}})")
        << QByteArray();
    QTest::newRow("proved challenge") << QStringLiteral("challenge")
                                      << QByteArray(
                                             R"({"type":"dns-01","status":"valid","token":"t","_authorization":"Z",)"
                                             R"("validated":"2026-01-01T00:00:00Z"})")
                                      << QByteArray();
    // An unknown status makes the document unreadable, so nothing is written back.
    QTest::newRow("unknown status") << QStringLiteral("order")
                                    << QByteArray(R"({"status":"lost","expires":"","identifiers":[]})")
                                    << QByteArray("");
    // An unknown challenge type is not read either, although its other members look like a normal
    // challenge.
    QTest::newRow("unknown kind") << QStringLiteral("challenge")
                                  << QByteArray(R"({"type":"tea-01","status":"pending","token":"t"})")
                                  << QByteArray("");
}

void TestAcmeProtocol::storedDocumentsRead()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, written);

    const QJsonObject document = QJsonDocument::fromJson(stored).object();
    QVERIFY(!document.isEmpty());
    // again stays empty when the reader returns nothing, which is what the empty written rows
    // expect.
    std::optional<QJsonObject> again;
    if (kind == QLatin1String("account")) {
        if (const std::optional<Acme::Account> read = StoredObjects::account(document))
            again = StoredObjects::document(*read);
    } else if (kind == QLatin1String("order")) {
        if (const std::optional<Acme::Order> read = StoredObjects::order(document))
            again = StoredObjects::document(*read);
    } else if (kind == QLatin1String("authorization")) {
        if (const std::optional<Acme::Authorization> read = StoredObjects::authorization(document))
            again = StoredObjects::document(*read);
    } else if (const std::optional<Acme::Challenge> read = StoredObjects::challenge(document)) {
        again = StoredObjects::document(*read);
    }
    // Only QByteArray() is null; QByteArray("") is empty but not null, so it stays "" and means
    // the document does not read.
    if (written.isNull())
        written = stored;
    // A document that reads must have a non-empty written form, and one that does not must not.
    QCOMPARE(again.has_value(), !written.isEmpty());
    if (again)
        QCOMPARE(*again, QJsonDocument::fromJson(written).object());
}

// Makes a main that runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestAcmeProtocol)
#include "tst_acmeprotocol.moc"
