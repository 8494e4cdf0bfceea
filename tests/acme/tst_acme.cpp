// tessaro-acme proved by the clients people use: Debian's lego and certbot obtain, renew and revoke
// certificates from it on 127.0.0.1, each certificate checked by openssl verify; requests it must
// refuse change nothing in the CA; twenty clients at once while tessaro-cli issues, and a server
// killed in the middle, leave the CA whole.
#include "core/safety/Journal.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

namespace
{

// Password the test CA is created with; each server and command-line start gets it on standard
// input followed by a line feed, and startRefusals sends another one to provoke a refusal.
const QString caPassword = QStringLiteral("ca secret");
const QString allowed = QStringLiteral("test.example, 127.0.0.0/30");

// Listening on port 0 makes the kernel pick an unused loopback port, whose number is read back;
// the server closes when it leaves scope, so the port is free again for the program that binds it
// later.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A program run to its end: exit status and what it said.
struct Run {
    // -1 unless the program ended normally, so a crashed or killed program can never pass as exit
    // 0.
    int status = -1;
    // Standard output and error merged in the order they arrived.
    QByteArray said;
};

// Runs the program to its end with the given environment; after timeoutMs (two minutes by default)
// it is killed, and the second, unbounded wait reaps it so that readAll sees all it printed.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    process.waitForFinished();
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll() };
}

// Evaluates result once; on a status other than expected it prints the last 3000 bytes of the
// output before QCOMPARE fails, so the log shows what the client said. The do/while makes the
// macro one statement.
#define COMPARE_RUN(result, expected)                                                                                  \
    do {                                                                                                               \
        const Run ran = (result);                                                                                      \
        if (ran.status != (expected))                                                                                  \
            qWarning("The client said:\n%s", ran.said.right(3000).constData());                                        \
        QCOMPARE(ran.status, (expected));                                                                              \
    } while (false)

} // namespace

// One test process works on one CA folder and one server: initTestCase creates both, each slot
// adds issuances to the same database, and the slots that restart the server end by starting a
// plain one for the slots after them.
class AcmeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // QTest runs the slots in the order declared here and each _data slot fills the rows its test
    // runs once for, so later tests find the issuances and restarts of earlier ones.
    void legoObtainsRenewsAndRevokes_data();
    void legoObtainsRenewsAndRevokes();
    void certbotObtainsRenewsAndRevokes_data();
    void certbotObtainsRenewsAndRevokes();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void externalAccountBinding();
    void addressCertificate_data();
    void addressCertificate();
    void legoAsksForAnAddress();
    void interruptedIssuanceIsTakenUp();
    void twentyClientsBesideTheCommandLine();
    void killedServerPicksUp();
    void startRefusals_data();
    void startRefusals();

private:
    // `wrapper` runs the server (e.g. under strace), the server's command line after it.
    bool startServer(const QStringList& more = {}, const QStringList& wrapper = {});
    void stopServer();
    QProcessEnvironment clientEnvironment() const;
    Run lego(const QString& account, const QStringList& options, const QString& command = QStringLiteral("run"));
    // The index lines by serial; fails the test when index.txt and certificates/ do not agree.
    QHash<QString, QByteArray> checkedDatabase();
    // Serves `folder` on the http-01 port (webroot mode), once it accepts connections.
    bool startWebServer(const QString& folder);
    void stopWebServer();
    // `count` lego clients at once in webroot mode, client i ordering NAME-i.test.example; each
    // certificate is then NAME-i/certificates/NAME-i.test.example.crt below m_clients.
    std::vector<std::unique_ptr<QProcess>> startWebrootClients(const QString& name, int count, const QString& webroot);
    // The certificate's serial as openssl x509 -serial prints it, without its prefix; the tests
    // use it as the key into checkedDatabase.
    QString certifiedSerial(const QString& certificateFile);

    // The CA folder, created once in initTestCase and shared by every test but startRefusals,
    // which makes folders of its own.
    std::unique_ptr<TestFolder> m_folder;
    // Home and state folders of all clients; each client gets a subfolder named by account, data
    // tag or name, except the webroot folder that the web server serves to several tests.
    QTemporaryDir m_clients;
    // The tessaro-acme process; startServer reuses this object, so the previous run must have
    // ended (stopServer) before a restart.
    QProcess m_server;
    // pebble-challtestsrv: the DNS server behind the server's --resolver and lego's dns-01
    // look-ups, with TXT records set through its management port.
    QProcess m_dns;
    QProcess m_web; // serves the shared webroot on the http-01 port
    // All ports are chosen once in initTestCase and kept across server restarts, so the directory
    // URL and the clients' options stay valid.
    quint16 m_port = 0;
    // The port the server's http-01 validation connects to; lego, certbot standalone and the
    // python web server each listen on it in turn.
    quint16 m_http01 = 0;
    quint16 m_tlsAlpn01 = 0;
    quint16 m_dnsPort = 0;
    quint16 m_dnsManagement = 0;
    // https on localhost; startServer requires the server to print exactly this as its first line.
    QString m_directory;
    // Output of the single refusal script run, filled by the first row of refusalsChangeNothing
    // and searched by each row.
    QByteArray m_refusals;
};

void AcmeTest::initTestCase()
{
    // The peers are outside tools; if any is missing the whole test case is skipped, not failed.
    for (const char* peer : { "lego", "certbot", "pebble-challtestsrv" })
        if (QStandardPaths::findExecutable(QLatin1String(peer)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh).").arg(QLatin1String(peer))));
    m_folder = std::make_unique<TestFolder>();
    // Creates the CA, its key protected by caPassword, in the fresh folder.
    TestCa::create(*m_folder, caPassword);
    // tessaro-cli's issuances take the saved certificate data, which OpenSSL's policy wants in the CA's
    // country (as supplied, the CA data say GB and the certificate data US).
    QByteArray base = m_folder->read(QStringLiteral("configurations/openssl_base.conf"));
    // An exact text replacement: the certificate data default must read countryName_default = US
    // for it to take effect.
    base.replace("countryName_default = US", "countryName_default = GB");
    m_folder->write(QStringLiteral("configurations/openssl_base.conf"), base);
    // Five ports: ACME over HTTPS, http-01, tls-alpn-01, DNS and the DNS server's management
    // interface.
    m_port = freePort();
    m_http01 = freePort();
    m_tlsAlpn01 = freePort();
    m_dnsPort = freePort();
    m_dnsManagement = freePort();
    m_directory = QStringLiteral("https://localhost:%1/directory").arg(m_port);
    // Every A query answered with 127.0.0.1, TXT records set through the management port.
    m_dns.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The empty values go to its IPv6 default answer and its own http-01, https and tls-alpn-01
    // addresses, while DNS and management get the chosen ports.
    m_dns.start(QStringLiteral("pebble-challtestsrv"),
                { QStringLiteral("-defaultIPv4"), QStringLiteral("127.0.0.1"), QStringLiteral("-defaultIPv6"),
                  QString(), QStringLiteral("-dns01"), QStringLiteral("127.0.0.1:%1").arg(m_dnsPort),
                  QStringLiteral("-http01"), QString(), QStringLiteral("-https01"), QString(),
                  QStringLiteral("-tlsalpn01"), QString(), QStringLiteral("-management"),
                  QStringLiteral("127.0.0.1:%1").arg(m_dnsManagement) });
    QVERIFY(m_dns.waitForStarted());
    // startServer also feeds the password and waits for the server to print its directory URL.
    QVERIFY(startServer());
    // The server's HTTPS certificate is the CA's own issuance, in the database like any other.
    QVERIFY(m_folder->read(QStringLiteral("index.txt")).contains("/CN=localhost"));
    // The server's TLS key and its state database are readable and writable by their owner only.
    QCOMPARE(m_folder->mode(QStringLiteral("acme/localhost.key")), 0600);
    QCOMPARE(m_folder->mode(QStringLiteral("acme/acme.sqlite")), 0600);
    // server.json records the directory URL the server announces.
    QVERIFY(m_folder->read(QStringLiteral("acme/server.json")).contains(m_directory.toUtf8()));
}

void AcmeTest::cleanupTestCase()
{
    // The server is asked to end cleanly first; the DNS and web servers are killed, and each wait
    // reaps its process.
    stopServer();
    for (QProcess* process : { &m_dns, &m_web }) {
        process->kill();
        process->waitForFinished();
    }
}

// Starts tessaro-acme on the shared folder and ports and returns true once it listens; more is
// appended to the server's options, and wrapper goes in front, its first word becoming the program
// started.
bool AcmeTest::startServer(const QStringList& more, const QStringList& wrapper)
{
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // detect_leaks=0 turns off AddressSanitizer's leak report at exit in builds that use it; other
    // builds ignore the variable.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    m_server.setProcessEnvironment(environment);
    // TESSARO_ACME is a macro that holds the server's path.
    const QStringList command = QStringList { QStringLiteral(TESSARO_ACME),
                                              QStringLiteral("--workdir"),
                                              m_folder->root(),
                                              QStringLiteral("--password-stdin"),
                                              QStringLiteral("--listen"),
                                              QStringLiteral("127.0.0.1:%1").arg(m_port),
                                              QStringLiteral("--allow"),
                                              allowed,
                                              QStringLiteral("--http01-port"),
                                              QString::number(m_http01),
                                              QStringLiteral("--tlsalpn01-port"),
                                              QString::number(m_tlsAlpn01),
                                              QStringLiteral("--resolver"),
                                              QStringLiteral("127.0.0.1:%1").arg(m_dnsPort) }
        + more;
    // With no wrapper the first word is the server itself; under strace, strace is started and the
    // server's command line follows its --.
    m_server.start((wrapper + command).constFirst(), (wrapper + command).mid(1));
    if (!m_server.waitForStarted())
        return false;
    // The password and a line feed, then end of input: the server reads its one line and finds
    // nothing after it.
    m_server.write(caPassword.toUtf8() + '\n');
    m_server.closeWriteChannel();
    // It prints its directory's URL once it listens.
    QByteArray said;
    // Reads standard output until it holds a line feed or a minute passes without output; a server
    // that refuses or dies ends the loop with whatever it printed.
    while (!said.contains('\n') && m_server.waitForReadyRead(60000))
        said += m_server.readAllStandardOutput();
    // Exactly the directory URL, surrounding white space aside; on anything else both outputs are
    // logged and the start counts as failed.
    if (said.trimmed() != m_directory.toUtf8()) {
        qWarning("tessaro-acme said: %s %s", said.constData(), m_server.readAllStandardError().constData());
        return false;
    }
    return true;
}

void AcmeTest::stopServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // SIGTERM first so the server can end cleanly, SIGKILL after ten seconds; the last wait reaps
    // it either way.
    m_server.terminate();
    if (!m_server.waitForFinished(10000))
        m_server.kill();
    m_server.waitForFinished();
}

std::vector<std::unique_ptr<QProcess>> AcmeTest::startWebrootClients(const QString& name, int count,
                                                                     const QString& webroot)
{
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < count; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(clientEnvironment());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("lego"),
                       { QStringLiteral("--server"), m_directory, QStringLiteral("--email"),
                         QStringLiteral("%1%2@test.example").arg(name).arg(i), QStringLiteral("--accept-tos"),
                         QStringLiteral("--path"), m_clients.filePath(QStringLiteral("%1-%2").arg(name).arg(i)),
                         QStringLiteral("--domains"), QStringLiteral("%1-%2.test.example").arg(name).arg(i),
                         QStringLiteral("--http"), QStringLiteral("--http.webroot"), webroot, QStringLiteral("run") });
        running.push_back(std::move(process));
    }
    return running;
}

QProcessEnvironment AcmeTest::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The clients trust Tessaro's root and nothing else, and never go through a proxy.
    environment.insert(QStringLiteral("LEGO_CA_CERTIFICATES"), m_folder->path(QStringLiteral("cacert.pem")));
    // REQUESTS_CA_BUNDLE serves certbot, which talks to the server through Python's requests
    // library; LEGO_CA_CERTIFICATES serves lego.
    environment.insert(QStringLiteral("REQUESTS_CA_BUNDLE"), m_folder->path(QStringLiteral("cacert.pem")));
    for (const char* proxy : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        environment.remove(QLatin1String(proxy));
    // Besides removing the usual proxy variables, NO_PROXY=* bypasses any proxy for every host.
    environment.insert(QStringLiteral("NO_PROXY"), QStringLiteral("*"));
    // HOME inside m_clients keeps the clients from reading or writing configuration in the user's
    // own home.
    environment.insert(QStringLiteral("HOME"), m_clients.path());
    // lego's exec DNS provider runs set-txt.sh to place the dns-01 record, CHALLTESTSRV carries
    // the DNS server's management address, and the record is polled every second for up to 30
    // seconds.
    environment.insert(QStringLiteral("EXEC_PATH"), QFINDTESTDATA("set-txt.sh"));
    environment.insert(QStringLiteral("CHALLTESTSRV"), QStringLiteral("127.0.0.1:%1").arg(m_dnsManagement));
    environment.insert(QStringLiteral("EXEC_POLLING_INTERVAL"), QStringLiteral("1"));
    environment.insert(QStringLiteral("EXEC_PROPAGATION_TIMEOUT"), QStringLiteral("30"));
    return environment;
}

Run AcmeTest::lego(const QString& account, const QStringList& options, const QString& command)
{
    QStringList arguments { QStringLiteral("--server"),
                            m_directory,
                            QStringLiteral("--email"),
                            account + QStringLiteral("@test.example"),
                            QStringLiteral("--accept-tos"),
                            QStringLiteral("--path"),
                            m_clients.filePath(QStringLiteral("lego-") + account) };
    // The command (run, renew or revoke) comes after the options.
    arguments << options << command;
    // With --days 365 lego renews a certificate that expires within a year, as the test expects of
    // the one just obtained; --no-random-sleep drops the delay before renewing.
    if (command == QLatin1String("renew"))
        arguments << QStringLiteral("--days") << QStringLiteral("365") << QStringLiteral("--no-random-sleep");
    return run(QStringLiteral("lego"), arguments, clientEnvironment());
}

bool AcmeTest::startWebServer(const QString& folder)
{
    stopWebServer();
    QDir().mkpath(folder);
    m_web.start(QStringLiteral("python3"),
                { QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_http01),
                  QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), folder });
    if (!m_web.waitForStarted())
        return false;
    // http.server binds some time after its process starts: up to 200 attempts, each a connect of
    // at most 100 ms and a 50 ms pause, about 30 seconds, before giving up.
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_http01);
        if (probe.waitForConnected(100))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void AcmeTest::stopWebServer()
{
    if (m_web.state() == QProcess::NotRunning)
        return;
    m_web.kill();
    // Reaping the process lets the port go before the next startWebServer binds it.
    m_web.waitForFinished();
}

QString AcmeTest::certifiedSerial(const QString& certificateFile)
{
    int status = -1;
    const QByteArray serial = runProgram(systemOpenSsl(),
                                         { QStringLiteral("x509"), QStringLiteral("-in"), certificateFile,
                                           QStringLiteral("-noout"), QStringLiteral("-serial") },
                                         {}, &status);
    // openssl prints serial=HEX; the seven characters of serial= are dropped, so serial=1A2B gives
    // 1A2B.
    return QString::fromLatin1(serial.trimmed().mid(int(qstrlen("serial="))));
}

QHash<QString, QByteArray> AcmeTest::checkedDatabase()
{
    QHash<QString, QByteArray> lines;
    // index.txt holds one line per certificate with six tab-separated fields; the fourth, index 3,
    // is the serial, which also names the file certificates/SERIAL.pem.
    for (const QByteArray& line : m_folder->read(QStringLiteral("index.txt")).split('\n')) {
        // Blank lines, including the one after the final line feed, are skipped.
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // A line with another field count fails the test and returns an empty map, so the callers'
        // value() lookups then find nothing.
        if (fields.size() != 6) {
            QTest::qFail(qPrintable(QStringLiteral("index.txt holds a damaged line: ") + QString::fromLatin1(line)),
                         __FILE__, __LINE__);
            return {};
        }
        lines.insert(QString::fromLatin1(fields.at(3)), line);
        if (!m_folder->exists(QStringLiteral("certificates/%1.pem").arg(QString::fromLatin1(fields.at(3))))) {
            QTest::qFail(
                qPrintable(QStringLiteral("No certificate file for serial ") + QString::fromLatin1(fields.at(3))),
                __FILE__, __LINE__);
            return {};
        }
    }
    // The other direction: the count of .pem files must equal the count of serials, so a
    // certificate file with no line also fails.
    const QStringList files
        = QDir(m_folder->path(QStringLiteral("certificates"))).entryList({ QStringLiteral("*.pem") });
    if (files.size() != lines.size())
        QTest::qFail(
            qPrintable(
                QStringLiteral("%1 certificate files for %2 database lines").arg(files.size()).arg(lines.size())),
            __FILE__, __LINE__);
    // Returned even after a count mismatch; each line starts with its status, V for valid or R for
    // revoked, which the tests check.
    return lines;
}

// Each row is a challenge type with its own name, and so its own account and certificate: lego
// answers http-01 or tls-alpn-01 itself on the server's ports, or sets a dns-01 record with the
// exec provider.
void AcmeTest::legoObtainsRenewsAndRevokes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("challenge");
    QTest::newRow("http-01") << QStringLiteral("lego-http.test.example")
                             << QStringList { QStringLiteral("--http"), QStringLiteral("--http.port"),
                                              QStringLiteral(":%1").arg(m_http01) };
    QTest::newRow("tls-alpn-01") << QStringLiteral("lego-tls.test.example")
                                 << QStringList { QStringLiteral("--tls"), QStringLiteral("--tls.port"),
                                                  QStringLiteral(":%1").arg(m_tlsAlpn01) };
    // A wildcard name can only be validated by dns-01; --dns.disable-cp turns off lego's
    // complete-propagation check, and --dns.resolvers points lego's own look-ups at the test DNS
    // server.
    QTest::newRow("dns-01 wildcard") << QStringLiteral("*.lego-dns.test.example")
                                     << QStringList { QStringLiteral("--dns"), QStringLiteral("exec"),
                                                      QStringLiteral("--dns.disable-cp"),
                                                      QStringLiteral("--dns.resolvers"),
                                                      QStringLiteral("127.0.0.1:%1").arg(m_dnsPort) };
}

void AcmeTest::legoObtainsRenewsAndRevokes()
{
    QFETCH(QString, name);
    QFETCH(QStringList, challenge);
    // The data tag without anything but lowercase letters and digits: dns-01 wildcard gives
    // dns01wildcard, and lego's folder becomes lego-dns01wildcard.
    const QString account
        = QString(QLatin1String(QTest::currentDataTag())).remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    const QStringList options = QStringList { QStringLiteral("--domains"), name } + challenge;
    // lego stores a wildcard under its name with * replaced by _, so *.lego-dns.test.example gives
    // _.lego-dns.test.example.crt.
    const QString certificate
        = m_clients.filePath(QStringLiteral("lego-%1/certificates/%2.crt")
                                 .arg(account, QString(name).replace(QLatin1Char('*'), QLatin1Char('_'))));

    const Run obtained = lego(account, options);
    COMPARE_RUN(obtained, 0);
    // The answer to the finalization brings the certificate: lego never waits to look again.
    QVERIFY2(!obtained.said.contains("Wait for certificate"), obtained.said.right(2000).constData());
    QCOMPARE(TestCa::verify(*m_folder, certificate, { QStringLiteral("-x509_strict") }), 0);
    const QString first = certifiedSerial(certificate);
    // The new serial must be in index.txt as a valid (V) certificate.
    QVERIFY(checkedDatabase().value(first).startsWith("V\t"));

    // Renewal writes the new certificate to the same path, so reading that path again gives the
    // new serial.
    COMPARE_RUN(lego(account, options, QStringLiteral("renew")), 0);
    QCOMPARE(TestCa::verify(*m_folder, certificate, { QStringLiteral("-x509_strict") }), 0);
    const QString renewed = certifiedSerial(certificate);
    // A renewal is a new issuance, not the old certificate handed back.
    QVERIFY(renewed != first);

    // lego revokes the certificate in its folder, now the renewed one; only that serial is checked
    // as revoked.
    COMPARE_RUN(lego(account, options, QStringLiteral("revoke")), 0);
    QVERIFY(checkedDatabase().value(renewed).startsWith("R\t"));
}

// standalone: certbot answers http-01 on the server's port itself; webroot: certbot writes the
// challenge file into a folder the python web server serves on that port.
void AcmeTest::certbotObtainsRenewsAndRevokes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("webroot");
    QTest::newRow("standalone") << QStringLiteral("certbot-standalone.test.example") << false;
    QTest::newRow("webroot") << QStringLiteral("certbot-webroot.test.example") << true;
}

void AcmeTest::certbotObtainsRenewsAndRevokes()
{
    QFETCH(QString, name);
    QFETCH(bool, webroot);
    // Per-row config, work and logs folders keep the two rows' certbot state apart; the webroot
    // folder is the one the later lego tests use as well.
    const QString base = m_clients.filePath(QStringLiteral("certbot-") + QLatin1String(QTest::currentDataTag()));
    const QString webrootFolder = m_clients.filePath(QStringLiteral("webroot"));
    const QStringList directories { QStringLiteral("--config-dir"),     base + QStringLiteral("/config"),
                                    QStringLiteral("--work-dir"),       base + QStringLiteral("/work"),
                                    QStringLiteral("--logs-dir"),       base + QStringLiteral("/logs"),
                                    QStringLiteral("--non-interactive") };
    const QStringList challenge = webroot
        ? QStringList { QStringLiteral("--webroot"), QStringLiteral("-w"), webrootFolder }
        : QStringList { QStringLiteral("--standalone"), QStringLiteral("--http-01-port"), QString::number(m_http01),
                        QStringLiteral("--http-01-address"), QStringLiteral("127.0.0.1") };
    if (webroot)
        QVERIFY(startWebServer(webrootFolder));
    COMPARE_RUN(
        run(QStringLiteral("certbot"),
            QStringList { QStringLiteral("certonly"), QStringLiteral("--server"), m_directory, QStringLiteral("-d"),
                          name, QStringLiteral("--agree-tos"), QStringLiteral("--register-unsafely-without-email") }
                + challenge + directories,
            clientEnvironment()),
        0);
    const QString live = base + QStringLiteral("/config/live/") + name;
    QCOMPARE(TestCa::verify(*m_folder, live + QStringLiteral("/cert.pem"), { QStringLiteral("-x509_strict") }), 0);
    // The chain as served: the certificate, then the CA's.
    QFile chain(live + QStringLiteral("/fullchain.pem"));
    QVERIFY(chain.open(QIODevice::ReadOnly));
    QCOMPARE(chain.readAll().count("-----BEGIN CERTIFICATE-----"), 2);
    const QString first = certifiedSerial(live + QStringLiteral("/cert.pem"));

    // --force-renewal renews whatever the expiry date, without the random delay; the same
    // challenge and folders point certbot at this row's certificate.
    COMPARE_RUN(run(QStringLiteral("certbot"),
                    QStringList { QStringLiteral("renew"), QStringLiteral("--force-renewal"),
                                  QStringLiteral("--no-random-sleep-on-renew") }
                        + challenge + directories,
                    clientEnvironment()),
                0);
    const QString renewed = certifiedSerial(live + QStringLiteral("/cert.pem"));
    QVERIFY(renewed != first);
    QCOMPARE(TestCa::verify(*m_folder, live + QStringLiteral("/cert.pem"), { QStringLiteral("-x509_strict") }), 0);

    // revoke reads the lineage's current cert.pem, the renewed one; --no-delete-after-revoke keeps
    // its files in place.
    COMPARE_RUN(run(QStringLiteral("certbot"),
                    QStringList { QStringLiteral("revoke"), QStringLiteral("--server"), m_directory,
                                  QStringLiteral("--cert-name"), name, QStringLiteral("--no-delete-after-revoke") }
                        + directories,
                    clientEnvironment()),
                0);
    // Only the renewed certificate was revoked; the first stays valid in the database.
    QVERIFY(checkedDatabase().value(renewed).startsWith("R\t"));
    QVERIFY(checkedDatabase().value(first).startsWith("V\t"));
    // Frees the http-01 port for the tests after this one whose clients listen on it themselves.
    stopWebServer();
}

// Each row pairs a tag with the error type the script must report; the tag starts one line of its
// output, so replayed-nonce expects the line replayed-nonce urn:ietf:params:acme:error:badNonce.
// Rows sharing an error type are told apart by their tags.
void AcmeTest::refusalsChangeNothing_data()
{
    QTest::addColumn<QString>("problem");
    QTest::newRow("outside-name") << QStringLiteral("rejectedIdentifier");
    QTest::newRow("replayed-nonce") << QStringLiteral("badNonce");
    QTest::newRow("alg-none") << QStringLiteral("badSignatureAlgorithm");
    QTest::newRow("other-url") << QStringLiteral("unauthorized");
    QTest::newRow("csr-more-names") << QStringLiteral("badCSR");
    QTest::newRow("deactivated-kid") << QStringLiteral("unauthorized");
    QTest::newRow("large-body") << QStringLiteral("malformed");
    QTest::newRow("one-connection") << QStringLiteral("malformed");
    QTest::newRow("huge-body") << QStringLiteral("malformed");
}

void AcmeTest::refusalsChangeNothing()
{
    QFETCH(QString, problem);
    // One client run sends every refused request; the CA is compared before and after it.
    if (m_refusals.isEmpty()) {
        // Snapshot of the database, the next serial and the certificate files: the refused
        // requests must not issue, use up a serial or write a file.
        const QByteArray databaseBefore = m_folder->read(QStringLiteral("index.txt"));
        const QByteArray serialBefore = m_folder->read(QStringLiteral("serial.txt"));
        const QStringList certificatesBefore
            = QDir(m_folder->path(QStringLiteral("certificates"))).entryList(QDir::Files);
        // Arguments: the directory, the trusted root, the http-01 port, a name inside --allow and
        // one outside it.
        const Run refused = run(QStringLiteral("python3"),
                                { QFINDTESTDATA("acme_refusals.py"), m_directory,
                                  m_folder->path(QStringLiteral("cacert.pem")), QString::number(m_http01),
                                  QStringLiteral("refused.test.example"), QStringLiteral("outside.example.org") },
                                clientEnvironment());
        COMPARE_RUN(refused, 0);
        m_refusals = refused.said;
        // On the way, the answer to its challenge came once the name was validated, not before.
        QVERIFY2(m_refusals.contains("\nchallenge-answer valid\n"), m_refusals.constData());
        QCOMPARE(m_folder->read(QStringLiteral("index.txt")), databaseBefore);
        QCOMPARE(m_folder->read(QStringLiteral("serial.txt")), serialBefore);
        QCOMPARE(QDir(m_folder->path(QStringLiteral("certificates"))).entryList(QDir::Files), certificatesBefore);
    }
    // Anchored per line by MultilineOption, such as ^outside-name (\S+)$; captured(1) is empty
    // when no line carries the tag, and the comparison then fails.
    const QRegularExpression line(QStringLiteral("^%1 (\\S+)$").arg(QLatin1String(QTest::currentDataTag())),
                                  QRegularExpression::MultilineOption);
    QCOMPARE(line.match(QString::fromUtf8(m_refusals)).captured(1),
             QStringLiteral("urn:ietf:params:acme:error:") + problem);
}

void AcmeTest::externalAccountBinding()
{
    // Restarted with --eab-required; the end of the test restarts it plainly so the tests after it
    // need no binding.
    stopServer();
    QVERIFY(startServer({ QStringLiteral("--eab-required") }));
    const QStringList options { QStringLiteral("--domains"), QStringLiteral("bound.test.example"),
                                QStringLiteral("--http"), QStringLiteral("--http.port"),
                                QStringLiteral(":%1").arg(m_http01) };
    const Run unbound = lego(QStringLiteral("unbound"), options);
    // The directory's meta says so, and the client stops before it asks.
    QVERIFY(unbound.status != 0);
    QVERIFY(unbound.said.contains("Server requires External Account Binding"));

    QProcessEnvironment cliEnvironment = QProcessEnvironment::systemEnvironment();
    cliEnvironment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess cli;
    cli.setProcessEnvironment(cliEnvironment);
    // acme-key new is run without a password; its two output lines, a key identifier and an HMAC
    // key, become lego's --kid and --hmac.
    cli.start(QStringLiteral(TESSARO_CLI),
              { QStringLiteral("--workdir"), m_folder->root(), QStringLiteral("acme-key"), QStringLiteral("new") });
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    const QList<QByteArray> key = cli.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(key.size(), 2);
    COMPARE_RUN(
        lego(QStringLiteral("bound"),
             options
                 + QStringList { QStringLiteral("--eab"), QStringLiteral("--kid"), QString::fromLatin1(key.at(0)),
                                 QStringLiteral("--hmac"), QString::fromLatin1(key.at(1)) }),
        0);
    // The bound account is served: its certificate verifies against the CA.
    QCOMPARE(
        TestCa::verify(*m_folder, m_clients.filePath(QStringLiteral("lego-bound/certificates/bound.test.example.crt"))),
        0);
    stopServer();
    QVERIFY(startServer());
}

void AcmeTest::addressCertificate_data()
{
    // tlsAlpn adds tls-alpn-01 on the server's tls-alpn-01 port to the script's http-01.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("tlsAlpn");
    // The validation request names the address as its host; tls-alpn-01 asks for its reverse name.
    QTest::newRow("127.0.0.1 http-01") << QStringLiteral("127.0.0.1") << false;
    // Every name resolves to 127.0.0.1 here: validation must connect to the address itself.
    QTest::newRow("127.0.0.2 http-01") << QStringLiteral("127.0.0.2") << false;
    QTest::newRow("127.0.0.2 tls-alpn-01") << QStringLiteral("127.0.0.2") << true;
}

void AcmeTest::addressCertificate()
{
    QFETCH(QString, address);
    QFETCH(bool, tlsAlpn);
    const QString chain
        = m_clients.filePath(QStringLiteral("address-%1.pem").arg(QLatin1String(QTest::currentDataTag())));
    // acme_order.py orders an identifier of type ip for the address and writes the chain; its
    // whole output is compared below.
    const Run ordered = run(
        QStringLiteral("python3"),
        QStringList { QFINDTESTDATA("acme_order.py"), m_directory, m_folder->path(QStringLiteral("cacert.pem")),
                      QString::number(m_http01), QStringLiteral("ip"), address, chain }
            + (tlsAlpn ? QStringList { QStringLiteral("--tls-alpn"), QString::number(m_tlsAlpn01) } : QStringList()),
        clientEnvironment());
    COMPARE_RUN(ordered, 0);
    // No dns-01 for an address.
    QStringList reversed = address.split(QLatin1Char('.'));
    std::reverse(reversed.begin(), reversed.end());
    const QString validation = tlsAlpn ? QStringLiteral("sni %1.in-addr.arpa").arg(reversed.join(QLatin1Char('.')))
                                       : QStringLiteral("host %1:%2").arg(address).arg(m_http01);
    // The whole output: the challenges offered (http-01 and tls-alpn-01 only), the host or SNI the
    // validation request carried, then the final status; any other line fails.
    QCOMPARE(QString::fromUtf8(ordered.said),
             QStringLiteral("challenges http-01 tls-alpn-01\n%1\nstatus valid \n").arg(validation));
    QCOMPARE(TestCa::verify(*m_folder, chain, { QStringLiteral("-x509_strict") }), 0);
    int status = -1;
    const QByteArray names
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("x509"), QStringLiteral("-in"), chain, QStringLiteral("-noout"),
                       QStringLiteral("-ext"), QStringLiteral("subjectAltName") },
                     {}, &status);
    QCOMPARE(names.trimmed().split('\n').last().trimmed(), QByteArray("IP Address:") + address.toLatin1());
    // A client that matches addresses against the IP address entries alone takes it.
    const Run handshake
        = run(QStringLiteral("python3"),
              { QFINDTESTDATA("../support/tls_names.py"), systemOpenSsl(), m_folder->path(QStringLiteral("cacert.pem")),
                chain, chain + QStringLiteral(".key"), address, QStringLiteral("127.0.0.3") },
              clientEnvironment());
    QCOMPARE(QString::fromUtf8(handshake.said).split(QLatin1Char('\n')).filter(QStringLiteral(" accepted")),
             QStringList { address + QStringLiteral(" accepted") });
}

void AcmeTest::legoAsksForAnAddress()
{
    // Debian's lego (4.9) orders an address as a host name; RFC 8738 orders it as an "ip" identifier.
    const Run ran = lego(QStringLiteral("legoaddress"),
                         { QStringLiteral("--domains"), QStringLiteral("127.0.0.1"), QStringLiteral("--http"),
                           QStringLiteral("--http.port"), QStringLiteral(":%1").arg(m_http01) });
    // Either outcome passes: a lego that orders the address as an ip identifier gets a certificate
    // that must verify; otherwise its output must carry the server's explanation of the identifier
    // type.
    if (ran.status == 0) {
        QCOMPARE(TestCa::verify(*m_folder,
                                m_clients.filePath(QStringLiteral("lego-legoaddress/certificates/127.0.0.1.crt")),
                                { QStringLiteral("-x509_strict") }),
                 0);
        return;
    }
    if (!ran.said.contains("127.0.0.1 is an IP address: it is ordered as an identifier of type \"ip\""))
        qWarning("lego said:\n%s", ran.said.right(3000).constData());
    QVERIFY(ran.said.contains("127.0.0.1 is an IP address: it is ordered as an identifier of type \"ip\""));
}

void AcmeTest::interruptedIssuanceIsTakenUp()
{
    // strace is what kills the server at the chosen moment; without it the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed (tools/install-deps.sh).");
    // A client whose order is ready waits while the server is started again under strace, which kills
    // it once the CA has issued the order's certificate and before the server has recorded it.
    const QString chain = m_clients.filePath(QStringLiteral("interrupted.pem"));
    // With --pause the script stops once its order is ready and then reads commands on standard
    // input: finalize, later look again.
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral("python3"),
                 { QFINDTESTDATA("acme_order.py"), m_directory, m_folder->path(QStringLiteral("cacert.pem")),
                   QString::number(m_http01), QStringLiteral("dns"), QStringLiteral("interrupted.test.example"), chain,
                   QStringLiteral("--pause") });
    const QRegularExpression readyLine(QStringLiteral("ready \\S+/acme/order/(\\S+)\n"));
    QByteArray said;
    // Output is collected until the ready line shows or a minute passes with none.
    while (!readyLine.match(QString::fromUtf8(said)).hasMatch() && client.waitForReadyRead(60000))
        said += client.readAllStandardOutput();
    const QRegularExpressionMatch ready = readyLine.match(QString::fromUtf8(said));
    QVERIFY2(ready.hasMatch(), said.constData());
    // The database before finalization, to count what the killed server issued.
    const QHash<QString, QByteArray> before = checkedDatabase();

    stopServer();
    // strace traces only the calls on this path, writes its log to /dev/null and injects SIGKILL
    // into the first openat of it (when=1), so the server dies the first time it opens the order's
    // certificate copy.
    const QString copy = m_folder->path(QStringLiteral("acme/certificates/%1.pem").arg(ready.captured(1)));
    QVERIFY(
        startServer({},
                    { QStringLiteral("strace"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-P"),
                      copy, QStringLiteral("-e"), QStringLiteral("trace=openat"), QStringLiteral("-e"),
                      QStringLiteral("inject=openat:signal=KILL:when=1"), QStringLiteral("--") }));
    client.write("finalize\n");
    QVERIFY(client.waitForBytesWritten());
    // Within a minute the server must die by the injected signal, a crash exit, not a normal one.
    QVERIFY(m_server.waitForFinished(60000));
    QCOMPARE(m_server.exitStatus(), QProcess::CrashExit);
    // Exactly one certificate was issued before the kill, and index.txt and certificates/ still
    // agree.
    QHash<QString, QByteArray> issued = checkedDatabase();
    QCOMPARE(issued.size(), before.size() + 1);

    // Started again without strace, the server must take up that issued certificate instead of
    // issuing a second.
    QVERIFY(startServer());
    client.write("look again\n");
    QVERIFY(client.waitForBytesWritten());
    QVERIFY(client.waitForFinished(60000));
    said += client.readAllStandardOutput();
    // The script's final line reports the order valid.
    QVERIFY2(said.endsWith("status valid \n"), said.constData());
    // The certificate the client got is the one issued before the kill, and no other was issued.
    const QHash<QString, QByteArray> after = checkedDatabase();
    QCOMPARE(after.size(), before.size() + 1);
    // Removing the earlier serials from issued leaves only the one issued before the kill, which
    // must be the serial in the client's chain.
    for (const QString& serial : before.keys())
        issued.remove(serial);
    QCOMPARE(certifiedSerial(chain), issued.keys().constFirst());
    QCOMPARE(TestCa::verify(*m_folder, chain, { QStringLiteral("-x509_strict") }), 0);
    // The journal names the account it was issued for.
    QStringList faces;
    // Exactly one journal record may list the new serial, and its face must read ACME account
    // followed by letters, digits, _ and -.
    for (const Journal::Record& record : Journal::read(m_folder->root()))
        if (record.serials.contains(issued.keys().constFirst()))
            faces << record.face;
    QCOMPARE(faces.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^ACME account [A-Za-z0-9_-]+$")).match(faces.constFirst()).hasMatch(),
             qPrintable(faces.constFirst()));
}

void AcmeTest::twentyClientsBesideTheCommandLine()
{
    const QString webrootFolder = m_clients.filePath(QStringLiteral("webroot"));
    // All twenty clients use webroot mode against this one web server, since they cannot each
    // listen on the http-01 port.
    QVERIFY(startWebServer(webrootFolder));
    const QHash<QString, QByteArray> before = checkedDatabase();

    constexpr int clients = 20;
    const std::vector<std::unique_ptr<QProcess>> running
        = startWebrootClients(QStringLiteral("many"), clients, webrootFolder);
    // Meanwhile the command line issues on the same folder.
    QProcessEnvironment cliEnvironment = QProcessEnvironment::systemEnvironment();
    cliEnvironment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QStringList cliSerials;
    // Three command-line issuances, one after another, while the lego clients run; each gets the
    // password on standard input and prints its new serial.
    for (int i = 0; i < 3; ++i) {
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment);
        cli.start(QStringLiteral(TESSARO_CLI),
                  { QStringLiteral("--workdir"), m_folder->root(), QStringLiteral("--password-stdin"),
                    QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
                    QStringLiteral("cli-%1.test.example").arg(i), QStringLiteral("--days"), QStringLiteral("30"),
                    QStringLiteral("--out-dir"), m_clients.path() });
        cli.write(caPassword.toUtf8() + '\n');
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(120000));
        if (cli.exitCode() != 0)
            qWarning("tessaro-cli said: %s", cli.readAllStandardError().constData());
        QCOMPARE(cli.exitCode(), 0);
        cliSerials << QString::fromLatin1(cli.readAllStandardOutput().trimmed());
    }
    for (int i = 0; i < clients; ++i) {
        // Up to three minutes per client; a client's output is shown only if it failed.
        QVERIFY(running[size_t(i)]->waitForFinished(180000));
        if (running[size_t(i)]->exitCode() != 0)
            qWarning("lego %d said: %s", i, running[size_t(i)]->readAll().right(2000).constData());
        QCOMPARE(running[size_t(i)]->exitCode(), 0);
        const QString certificate
            = m_clients.filePath(QStringLiteral("many-%1/certificates/many-%1.test.example.crt").arg(i));
        QCOMPARE(TestCa::verify(*m_folder, certificate), 0);
    }
    stopWebServer();
    const QHash<QString, QByteArray> after = checkedDatabase();
    // Each issuance is in the database once: 20 lego certificates plus 3 from the command line, so
    // 40 lines before give 63 after, and checkedDatabase found a file for each.
    QCOMPARE(after.size(), before.size() + clients + 3);
    // The command line's serials are among them, recorded beside the server's.
    for (const QString& serial : std::as_const(cliSerials))
        QVERIFY(after.contains(serial));
}

void AcmeTest::killedServerPicksUp()
{
    const QString webrootFolder = m_clients.filePath(QStringLiteral("webroot"));
    QVERIFY(startWebServer(webrootFolder));
    constexpr int clients = 6;
    const auto startClients = [&] { return startWebrootClients(QStringLiteral("killed"), clients, webrootFolder); };
    // The server dies while the clients' orders are on their way, issuances among them.
    auto first = startClients();
    // Two and a half seconds lets the orders get under way; SIGKILL cannot be caught, so the
    // server does no cleanup of its own.
    QTest::qWait(2500);
    ::kill(pid_t(m_server.processId()), SIGKILL);
    m_server.waitForFinished();
    // The first clients are only waited for, up to two minutes each; their outcome is not checked.
    for (auto& process : first)
        process->waitForFinished(120000);
    // Even right after the kill, before any restart, index.txt and certificates/ must agree.
    checkedDatabase();

    // Started again: the CA is repaired as after any interruption, and the clients' second try succeeds.
    QVERIFY(startServer());
    // And again after the restart, before new clients add to it.
    checkedDatabase();
    // The same names, accounts and folders as the first round, so each client tries a second time.
    auto second = startClients();
    for (int i = 0; i < clients; ++i) {
        QVERIFY(second[size_t(i)]->waitForFinished(120000));
        if (second[size_t(i)]->exitCode() != 0)
            qWarning("lego %d said: %s", i, second[size_t(i)]->readAll().right(2000).constData());
        QCOMPARE(second[size_t(i)]->exitCode(), 0);
        QCOMPARE(TestCa::verify(
                     *m_folder,
                     m_clients.filePath(QStringLiteral("killed-%1/certificates/killed-%1.test.example.crt").arg(i))),
                 0);
    }
    stopWebServer();
    checkedDatabase();
}

// Runs the slots without a GUI application object; the moc include follows since the class is
// declared in this file.
QTEST_GUILESS_MAIN(AcmeTest)
#include "tst_acme.moc"

// What stops the server before it serves, exit 3 with one line that says why, the folder untouched: a
// folder without a CA, a wrong password, --allow or --hostname outside the CA's name constraints.
void AcmeTest::startRefusals_data()
{
    QTest::addColumn<QString>("folder"); // "ca": a CA held to example.org; "typo": no folder at all
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("said");
    QTest::newRow("no CA") << QStringLiteral("typo") << caPassword << QStringList()
                           << QStringLiteral("holds no Tessaro CA");
    QTest::newRow("wrong password") << QStringLiteral("ca") << QStringLiteral("wrong") << QStringList()
                                    << QStringLiteral("The CA key password is wrong.");
    QTest::newRow("allow outside")
        << QStringLiteral("ca") << caPassword
        << QStringList { QStringLiteral("--allow"), QStringLiteral("www.example.org, home.arpa, 10.0.0.0/8") }
        << QStringLiteral("The CA's name constraints (example.org) leave out home.arpa, 10.0.0.0/8 of --allow");
    QTest::newRow("hostname outside")
        << QStringLiteral("ca") << caPassword << QStringList { QStringLiteral("--hostname"), QStringLiteral("localhost") }
        << QStringLiteral("The CA's name constraints (example.org) leave out localhost: give a --hostname they permit.");
}

void AcmeTest::startRefusals()
{
    QFETCH(QString, folder);
    QFETCH(QString, password);
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    // A fresh parent per row; its subfolder ca or typo is what the server is pointed at, and typo
    // is never created.
    const QTemporaryDir parent;
    const QString root = parent.filePath(folder);
    // Only ca rows get a CA: initialised with caPassword and a name constraint that permits
    // example.org.
    if (folder == QLatin1String("ca")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess init;
        init.setProcessEnvironment(environment);
        init.start(QStringLiteral(TESSARO_CLI),
            { QStringLiteral("--workdir"), root, QStringLiteral("--password-stdin"), QStringLiteral("init"),
                QStringLiteral("--subject"), QStringLiteral("/C=GB/CN=Constrained Root"), QStringLiteral("--permit"),
                QStringLiteral("example.org") });
        init.write(caPassword.toUtf8() + '\n');
        init.closeWriteChannel();
        QVERIFY(init.waitForFinished(60000) && init.exitCode() == 0);
    }
    // The folder's entries before the server runs; a folder that does not exist lists as empty.
    const QStringList before = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    server.setProcessEnvironment(environment);
    // Without the shared server's --allow or ports: each row adds only the options that provoke
    // its refusal, on a fresh port.
    server.start(QStringLiteral(TESSARO_ACME),
        QStringList { QStringLiteral("--workdir"), root, QStringLiteral("--password-stdin"), QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:%1").arg(freePort()) }
            + options);
    QVERIFY(server.waitForStarted());
    server.write(password.toUtf8() + '\n');
    server.closeWriteChannel();
    // A refusal stops the server before it serves, so it must end by itself within a minute.
    QVERIFY(server.waitForFinished(60000));
    const QString errors = QString::fromUtf8(server.readAllStandardError());
    // Exit code 3 with the reason on standard error; standard output, where a started server
    // prints its directory URL, stays empty.
    QCOMPARE(server.exitCode(), 3);
    QVERIFY2(errors.contains(said), qPrintable(errors));
    QCOMPARE(server.readAllStandardOutput(), QByteArray());
    // Nothing made: no folder laid out, no server certificate issued, no state folder.
    QCOMPARE(QFileInfo::exists(root), folder == QLatin1String("ca"));
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}
