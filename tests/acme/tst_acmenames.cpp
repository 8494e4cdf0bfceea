// What tessaro-acme may certify (--allow lists and the CA's name constraints), how it reads a JWS
// before any signature is checked, and its listener: the certificate it serves, the bounds it keeps on
// stalled connections (with bounds of a fraction of a second), the connection it gives up when full.
#include "acme/Jws.h"
#include "acme/Listener.h"
#include "acme/NamePolicy.h"
#include "support/TestFolder.h"

#include <QElapsedTimer>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>

// Qt Test runs these private slots in the order declared, and each slot ending in _data supplies
// rows that the slot after it reads with QFETCH, once per row.
class TestAcmeNames : public QObject
{
    Q_OBJECT

private slots:
    void allowList_data();
    void allowList();
    void badAllowEntriesAreNamed();
    void caNameConstraints();
    void jwsForms_data();
    void jwsForms();
    void listenerServesTheLastCertificate();
    void listenerClosesStalledConnections_data();
    void listenerClosesStalledConnections();
    void listenerGivesUpTheLongestWaiting();
};

namespace
{

// A self-signed certificate for `name` and its key, as a server's TLS configuration.
QSslConfiguration selfSigned(const TestFolder& folder, const QString& name)
{
    int status = -1;
    // The key and certificate files are named after `name`, so two calls with different names in
    // one folder do not overwrite each other; -nodes leaves the key unencrypted so QSslKey can
    // read it without a passphrase.
    runProgram(systemOpenSsl(),
               { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-days"), QStringLiteral("1"),
                 QStringLiteral("-keyout"), folder.path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                 folder.path(name + QStringLiteral(".pem")) },
               {}, &status);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // value(0) gives a null certificate when the file holds none, and
    // listenerServesTheLastCertificate checks for that before using the configuration.
    configuration.setLocalCertificate(QSslCertificate::fromPath(folder.path(name + QStringLiteral(".pem"))).value(0));
    // Read as an EC key in PEM form, matching the -newkey ec request above.
    configuration.setPrivateKey(
        QSslKey(folder.read(name + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey));
    return configuration;
}

// An HTTP server answering "ok" on a listener with short bounds, TLS when `configuration` is given.
struct BoundedServer {
    QHttpServer http;
    Listener* listener = nullptr;

    explicit BoundedServer(const std::optional<QSslConfiguration>& configuration, int most = 16)
    {
        http.route(QStringLiteral("/"), [] { return QStringLiteral("ok"); });
        Listener::Limits limits;
        // listenerClosesStalledConnections_data expects exactly these first three values in its
        // boundMs column, so changing one here means changing the expected times there.
        limits.bounds = { std::chrono::milliseconds(400), std::chrono::milliseconds(600),
                          std::chrono::milliseconds(800), std::chrono::milliseconds(1000) };
        // The number of connections held at once; listenerGivesUpTheLongestWaiting passes 2 so
        // that a third client overfills it.
        limits.most = most;
        limits.largestRequest = 4096;
        // Raw bytes written on the socket, so they carry their own status line, headers and empty
        // body.
        limits.refusal = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n";
        listener = new Listener(limits, &http);
        if (configuration)
            listener->setSslConfiguration(*configuration);
        // Port 0 lets the system choose a free port; the clients read it back through
        // serverPort().
        listener->listenOn(QHostAddress::LocalHost, 0);
        http.bind(listener);
    }
};

// A client of `server` (TLS when `tls`), connected; nullptr when it could not be.
std::unique_ptr<QTcpSocket> connectedClient(const BoundedServer& server, bool tls)
{
    // A plain client only needs the TCP connection, waited for up to 5 s.
    if (!tls) {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server.listener->serverPort());
        return client->waitForConnected(5000) ? std::move(client) : nullptr;
    }
    auto client = std::make_unique<QSslSocket>();
    // The server certificate is self-signed, so verifying the peer would fail the handshake.
    client->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The spy exists before connecting so the encrypted signal cannot be missed; its wait also
    // runs the event loop, which the listener in this same thread needs to complete its side of
    // the handshake.
    QSignalSpy encrypted(client.get(), &QSslSocket::encrypted);
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.listener->serverPort());
    // QSslSocket derives from QTcpSocket, so both paths return the same pointer type.
    return encrypted.wait(10000) ? std::unique_ptr<QTcpSocket>(std::move(client)) : nullptr;
}

// Asks for "/" and waits for the whole answer, the event loop running for the server.
bool answered(QTcpSocket& client)
{
    // The spy is made before writing so a quick answer's readyRead is not lost.
    QSignalSpy readable(&client, &QIODevice::readyRead);
    client.write("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    // The route's body is "ok", so an answer ending in it is complete; waiting at most 100 ms per
    // turn re-checks bytesAvailable, catching data that arrived between readAll and the next wait.
    while (!answer.endsWith("ok") && waited.elapsed() < 10000) {
        if (client.bytesAvailable() == 0)
            readable.wait(100);
        answer += client.readAll();
    }
    // For example, "HTTP/1.1 200 OK\r\n…\r\n\r\nok" passes, while the 413 refusal has an empty
    // body, never ends with "ok", and so returns false after the 10 s limit.
    return answer.startsWith("HTTP/1.1 200") && answer.endsWith("ok");
}

// Milliseconds until the server closes `client`; -1 when it stays open for 10 s.
qint64 closedAfter(QTcpSocket& client)
{
    // Timing starts at the call, so the caller's stall must be set up just before; after an
    // "answered" stall the time counts from the end of that answer.
    QElapsedTimer open;
    open.start();
    QSignalSpy disconnected(&client, &QAbstractSocket::disconnected);
    // A socket that is already unconnected returns almost 0, which the caller's lower bound then
    // rejects.
    if (client.state() != QAbstractSocket::UnconnectedState && !disconnected.wait(10000))
        return -1;
    return open.elapsed();
}

} // namespace

void TestAcmeNames::allowList_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("allowed");
    // Every row is judged against the list in allowList: example.org covers itself and names below
    // it, *.lab.test only names below lab.test, and the rest are address entries.
    QTest::newRow("the name") << "dns"
                              << "example.org" << true;
    QTest::newRow("a subdomain") << "dns"
                                 << "www.example.org" << true;
    QTest::newRow("a wildcard below it") << "dns"
                                         << "*.example.org" << true;
    // The string ends like example.org but not at a label boundary, so it is not below it.
    QTest::newRow("a name that only ends alike") << "dns"
                                                 << "badexample.org" << false;
    QTest::newRow("another domain") << "dns"
                                    << "example.net" << false;
    // Only the wildcard entry names lab.test, so the base name itself is outside it.
    QTest::newRow("subdomains only: the base") << "dns"
                                               << "lab.test" << false;
    QTest::newRow("subdomains only: below") << "dns"
                                            << "nas.lab.test" << true;
    QTest::newRow("subdomains only: wildcard") << "dns"
                                               << "*.lab.test" << true;
    QTest::newRow("address in range") << "ip"
                                      << "10.1.2.3" << true;
    QTest::newRow("address out of range") << "ip"
                                          << "11.1.2.3" << false;
    // A bare address entry matches that one address.
    QTest::newRow("single address") << "ip"
                                    << "192.168.1.7" << true;
    // fd00::1 lies in fd00::/8.
    QTest::newRow("IPv6 in range") << "ip"
                                   << "fd00::1" << true;
    QTest::newRow("upper case is not canonical") << "dns"
                                                 << "WWW.example.org" << false;
    QTest::newRow("an address as a dns name") << "dns"
                                              << "10.1.2.3" << false;
    QTest::newRow("a label with an underscore") << "dns"
                                                << "a_b.example.org" << false;
    // A-labels are checked as IDNA 2008 has them.
    QTest::newRow("a valid A-label") << "dns"
                                     << "xn--bcher-kva.example.org" << true;
    QTest::newRow("an A-label that is not punycode") << "dns"
                                                     << "xn--a.example.org" << false;
    QTest::newRow("an A-label of a disallowed character") << "dns"
                                                          << "xn--i-7iq.example.org" << false;
    QTest::newRow("an A-label of a name not in NFC") << "dns"
                                                     << "xn--bucher-xyd.example.org" << false;
    QTest::newRow("an A-label breaking a joiner's context") << "dns"
                                                            << "xn--ab-m1t.example.org" << false;
}

void TestAcmeNames::allowList()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(bool, allowed);
    QString problem;
    // The list mixes ", ", "," and a single space between entries, so all three must separate
    // entries; an empty problem means every entry was accepted.
    const NamePolicy policy
        = NamePolicy::fromList(QStringLiteral("example.org, *.lab.test 10.0.0.0/8,192.168.1.7 fd00::/8"), problem);
    QCOMPARE(problem, QString());
    QCOMPARE(policy.allows(type, value), allowed);
}

void TestAcmeNames::badAllowEntriesAreNamed()
{
    QString problem;
    // `problem` is an out parameter naming the first bad entry, even when a good entry comes
    // before it.
    NamePolicy::fromList(QStringLiteral("example.org, bad_name!"), problem);
    QCOMPARE(problem, QStringLiteral("'bad_name!' in --allow is not a host name."));
    // Cleared so the next comparison depends only on the second call.
    problem.clear();
    // 99 exceeds the 32 bits of an IPv4 prefix.
    NamePolicy::fromList(QStringLiteral("10.0.0.0/99"), problem);
    QCOMPARE(problem, QStringLiteral("'10.0.0.0/99' in --allow is not an address range."));
}

void TestAcmeNames::caNameConstraints()
{
    // A CA certificate with name constraints, made by openssl alone.
    const TestFolder folder;
    folder.write(QStringLiteral("constraints.cnf"),
                 "[req]\ndistinguished_name = dn\nx509_extensions = ca\nprompt = no\n[dn]\nCN = Constrained\n"
                 "[ca]\nbasicConstraints = critical, CA:true\n"
                 "nameConstraints = critical, permitted;DNS:home.arpa, permitted;IP:192.168.0.0/255.255.0.0, "
                 "excluded;DNS:secret.home.arpa\n");
    int status = -1;
    runProgram(systemOpenSsl(),
               { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), folder.path(QStringLiteral("key.pem")), QStringLiteral("-out"),
                 folder.path(QStringLiteral("ca.pem")), QStringLiteral("-config"),
                 folder.path(QStringLiteral("constraints.cnf")), QStringLiteral("-days"), QStringLiteral("30") },
               {}, &status);
    // A zero status shows openssl wrote the CA certificate the policy is read from.
    QCOMPARE(status, 0);
    const NamePolicy policy = NamePolicy::fromCaCertificate(folder.path(QStringLiteral("ca.pem")));
    QVERIFY(!policy.isEmpty());
    QVERIFY(policy.allows(QStringLiteral("dns"), QStringLiteral("nas.home.arpa")));
    QVERIFY(policy.allows(QStringLiteral("ip"), QStringLiteral("192.168.4.5")));
    QVERIFY(!policy.allows(QStringLiteral("dns"), QStringLiteral("example.org")));
    // The name is under both the permitted home.arpa and the excluded secret.home.arpa; the
    // exclusion decides.
    QVERIFY(!policy.allows(QStringLiteral("dns"), QStringLiteral("x.secret.home.arpa")));
    QVERIFY(!policy.allows(QStringLiteral("ip"), QStringLiteral("10.0.0.1")));
    // As constraints: a kind of name without a permitted entry is free, but for the excluded names.
    QVERIFY(policy.meets(QStringLiteral("dns"), QStringLiteral("nas.home.arpa")));
    QVERIFY(!policy.meets(QStringLiteral("dns"), QStringLiteral("example.org")));
    QString problem;
    const NamePolicy addressesOnly = NamePolicy::fromList(QStringLiteral("10.0.0.0/8"), problem);
    QVERIFY(addressesOnly.meets(QStringLiteral("dns"), QStringLiteral("example.org")));
    QVERIFY(!addressesOnly.meets(QStringLiteral("ip"), QStringLiteral("11.0.0.1")));
    // The supplied CA has none: the server would refuse to start without --allow.
    QVERIFY(NamePolicy::fromCaCertificate(folder.path(QStringLiteral("missing.pem"))).isEmpty());
}

void TestAcmeNames::jwsForms_data()
{
    // Jws::encode is used so the bodies carry the same base64 form the reader decodes.
    const auto b64 = [](const QByteArray& bytes) { return QString::fromLatin1(Jws::encode(bytes)); };
    // Builds the flattened serialization with a fixed "sig" signature; since reading happens
    // before any signature check, it need not be a real one.
    const auto jws = [&](const QJsonObject& header, const QByteArray& payload = "{}") {
        return QJsonDocument(QJsonObject { { QStringLiteral("protected"), b64(QJsonDocument(header).toJson()) },
                                           { QStringLiteral("payload"), b64(payload) },
                                           { QStringLiteral("signature"), b64("sig") } })
            .toJson();
    };
    // A header that reads without a problem; each row copies it and changes one field, so each
    // expected problem has a single cause.
    const QJsonObject kid { { QStringLiteral("alg"), QStringLiteral("ES256") },
                            { QStringLiteral("nonce"), QStringLiteral("n") },
                            { QStringLiteral("url"), QStringLiteral("https://localhost:8443/acme/new-order") },
                            { QStringLiteral("kid"), QStringLiteral("https://localhost:8443/acme/account/a") } };
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("problem");
    QTest::newRow("flattened, kid") << jws(kid) << QString();
    QJsonObject none = kid;
    none.insert(QStringLiteral("alg"), QStringLiteral("none"));
    // Both "none" and the HMAC algorithm HS256 are refused as badSignatureAlgorithm.
    QTest::newRow("alg none") << jws(none) << QStringLiteral("badSignatureAlgorithm");
    QJsonObject hmac = kid;
    hmac.insert(QStringLiteral("alg"), QStringLiteral("HS256"));
    QTest::newRow("HMAC") << jws(hmac) << QStringLiteral("badSignatureAlgorithm");
    QJsonObject noNonce = kid;
    noNonce.remove(QStringLiteral("nonce"));
    QTest::newRow("no nonce") << jws(noNonce) << QStringLiteral("badNonce");
    QJsonObject both = kid;
    // Having both jwk and kid is malformed whatever the jwk holds.
    both.insert(QStringLiteral("jwk"), QJsonObject { { QStringLiteral("kty"), QStringLiteral("EC") } });
    QTest::newRow("jwk and kid") << jws(both) << QStringLiteral("malformed");
    // "[1]" is valid JSON but not an object, so the payload is refused.
    QTest::newRow("payload not JSON") << jws(kid, "[1]") << QStringLiteral("malformed");
    // A "signatures" array in place of a top-level protected header and signature is refused.
    QTest::newRow("general serialization")
        << QByteArray(R"({"payload":"e30","signatures":[{"protected":"e30","signature":"AA"}]})")
        << QStringLiteral("malformed");
    // The trailing '=' padding is refused.
    QTest::newRow("padded base64") << QByteArray(R"({"protected":"e30=","payload":"","signature":"AA"})")
                                   << QStringLiteral("malformed");
    QTest::newRow("not JSON") << QByteArray("protected=x") << QStringLiteral("malformed");
}

void TestAcmeNames::jwsForms()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, problem);
    const Jws::Reading reading = Jws::read(body);
    // A reading holds a message exactly when the row expects no problem.
    QCOMPARE(reading.message.has_value(), problem.isEmpty());
    // problem.type is compared only for failed readings.
    if (!reading.message)
        QCOMPARE(reading.problem.type, problem);
}

void TestAcmeNames::listenerServesTheLastCertificate()
{
    // Two self-signed certificates, as a renewal of the server's own would be.
    TestFolder folder;
    // Both configurations are made before listening, so the only change between the two
    // connections is the configuration swap.
    const QList<QSslConfiguration> configurations { selfSigned(folder, QStringLiteral("first")),
                                                    selfSigned(folder, QStringLiteral("second")) };
    for (const QSslConfiguration& configuration : configurations)
        QVERIFY(!configuration.localCertificate().isNull() && !configuration.privateKey().isNull());
    // Limits given in aggregate form: no bounds, 16 connections, 1024 bytes and a refusal text; no
    // HTTP server is bound, since only the handshake is looked at.
    Listener listener({ {}, 16, 1024, "refused" });
    QVERIFY(listener.listenOn(QHostAddress::LocalHost, 0));
    // Each call uses a new socket and handshake and returns the served certificate's common name,
    // or an empty string on a timeout, which then fails the comparison.
    const auto servedName = [&] {
        QSslSocket client;
        client.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSignalSpy encrypted(&client, &QSslSocket::encrypted);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
        if (!encrypted.wait(10000))
            return QString();
        return client.peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
    };
    listener.setSslConfiguration(configurations.at(0));
    QCOMPARE(servedName(), QStringLiteral("first"));
    // A new configuration serves the connections that follow, without a new listen().
    listener.setSslConfiguration(configurations.at(1));
    QCOMPARE(servedName(), QStringLiteral("second"));
}

void TestAcmeNames::listenerClosesStalledConnections_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("stall");
    QTest::addColumn<int>("boundMs");
    // Bounds of 400 ms for a handshake, 600 ms waiting for a request, 800 ms for a request.
    QTest::newRow("TLS, no ClientHello") << true << "silent" << 400;
    QTest::newRow("TLS, waiting for a first request") << true << "encrypted" << 600;
    QTest::newRow("TLS, waiting after an answer") << true << "answered" << 600;
    QTest::newRow("TLS, a header never ended") << true << "header" << 800;
    // Content-Length promises 100 bytes but only 4 are sent, so the request never completes.
    QTest::newRow("TLS, a body never ended") << true << "body" << 800;
    // Without TLS there is no handshake stage, so a silent client meets the bound for waiting for
    // a request.
    QTest::newRow("plain, waiting for a first request") << false << "silent" << 600;
    QTest::newRow("plain, waiting after an answer") << false << "answered" << 600;
    QTest::newRow("plain, a header never ended") << false << "header" << 800;
}

void TestAcmeNames::listenerClosesStalledConnections()
{
    QFETCH(bool, tls);
    QFETCH(QString, stall);
    QFETCH(int, boundMs);
    const TestFolder folder;
    // A new server for each row, so connections from earlier rows do not count toward its limit.
    const BoundedServer server(tls ? std::optional(selfSigned(folder, QStringLiteral("server"))) : std::nullopt);
    std::unique_ptr<QTcpSocket> client;
    // Even for TLS rows the silent client is a plain socket, so no handshake is ever started.
    if (stall == QLatin1String("silent")) {
        client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server.listener->serverPort());
        QVERIFY(client->waitForConnected(5000));
    } else {
        client = connectedClient(server, tls);
        QVERIFY(client);
    }
    // A full exchange first, so the wait-for-request bound is measured on a connection that has
    // already been served.
    if (stall == QLatin1String("answered"))
        QVERIFY(answered(*client));
    else if (stall == QLatin1String("header"))
        client->write("GET / HTTP/1.1\r\nHost: localhost\r\n");
    else if (stall == QLatin1String("body"))
        client->write("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\nsome");
    const qint64 closed = closedAfter(*client);
    // The bounds are looked at four times a second; the machine may be busy.
    QVERIFY2(closed >= boundMs - 50 && closed <= boundMs + 2000, qPrintable(QString::number(closed)));
}

void TestAcmeNames::listenerGivesUpTheLongestWaiting()
{
    // Room for two: a third client makes the listener close the one that has waited longest for a
    // request, and serves the third.
    const BoundedServer server(std::nullopt, 2);
    const std::unique_ptr<QTcpSocket> first = connectedClient(server, false);
    QVERIFY(first && answered(*first));
    // The pause makes the first client's wait clearly longer than the second's, so which one is
    // given up is not a tie.
    QTest::qWait(100);
    const std::unique_ptr<QTcpSocket> second = connectedClient(server, false);
    QVERIFY(second && answered(*second));
    // The third arrives while both earlier clients sit idle after their answers.
    const std::unique_ptr<QTcpSocket> third = connectedClient(server, false);
    QVERIFY(third && answered(*third));
    QSignalSpy firstClosed(first.get(), &QAbstractSocket::disconnected);
    // The first may already be unconnected when looked at; otherwise its disconnect is awaited.
    QVERIFY(first->state() == QAbstractSocket::UnconnectedState || firstClosed.wait(2000));
    // The second client, which waited less, keeps its connection and can still be served.
    QCOMPARE(second->state(), QAbstractSocket::ConnectedState);
    QVERIFY(answered(*second));
}

// Runs the tests with a QCoreApplication event loop and no GUI; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAcmeNames)
#include "tst_acmenames.moc"
