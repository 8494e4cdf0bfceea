// The CA trusted where its certificates are used, proved by the clients that use each store, every
// one against a TLS server on 127.0.0.1 with a Tessaro Server certificate: curl with no --cacert (the
// system store), headless Chromium (the user's NSS database) and a Java client (the JDK's default trust
// store). Each refuses the server before `trust install` and after `trust uninstall`, and accepts it in
// between. The system store and the JDK's store are private copies of this test process (see
// PrivateTrustStores); every run has a home folder of the test's own.
#include "support/CliRun.h"
#include "support/PrivateTrustStores.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <unistd.h>

namespace
{

const QString caPassword = QStringLiteral("ca secret");

CliRun cli(const QString& folder, const QStringList& arguments)
{
    // Every run gets the CA password on standard input, followed by a newline, whether or not the
    // command needs it. The folder goes to --workdir ahead of the command's own arguments.
    return runCli(QStringList { QStringLiteral("--workdir"), folder, QStringLiteral("--password-stdin") } + arguments,
                  caPassword.toUtf8() + '\n');
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array. A missing file therefore compares
    // equal to an empty one, and to itself across the before and after checks.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A client run: its exit status (-1 when it did not end in time), its output and its errors.
struct ClientRun {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// Waits up to 10 seconds for the program to start and then the given number of seconds for it to
// end. If either wait fails, the process is killed and reaped, and the status stays -1. Whatever
// it printed up to then is still returned.
ClientRun runClient(const QString& program, const QStringList& arguments, int seconds = 120)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The clients' own defaults: the system's bundle and folder, the JDK's cacerts.
    for (const char* name :
         { "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR", "JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS" })
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ClientRun run;
    if (process.waitForStarted(10000) && process.waitForFinished(seconds * 1000)) {
        // A crash also gives -1, so a crashed client never matches the 0, 2 or 60 that the tests
        // expect.
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    } else {
        process.kill();
        process.waitForFinished();
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// openssl s_server -www with a certificate and its key, on 127.0.0.1 and a free port.
class TlsServer
{
public:
    TlsServer(const QString& certificate, const QString& key, const QString& chain = {})
    {
        QStringList arguments { QStringLiteral("s_server"),
                                QStringLiteral("-accept"),
                                QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("-cert"),
                                certificate,
                                QStringLiteral("-key"),
                                key,
                                QStringLiteral("-www") };
        if (!chain.isEmpty())
            arguments << QStringLiteral("-cert_chain") << chain;
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(systemOpenSsl(), arguments);
        while (m_port.isEmpty() && m_server.waitForReadyRead(10000)) {
            while (m_server.canReadLine()) {
                const QString line = QString::fromLatin1(m_server.readLine()).trimmed();
                if (line.startsWith(QLatin1String("ACCEPT ")))
                    m_port = line.section(QLatin1Char(':'), -1);
            }
        }
    }
    // Killing the server and waiting for it means no s_server outlives the test function that made
    // it.
    ~TlsServer()
    {
        m_server.kill();
        m_server.waitForFinished();
    }
    // Without a port this gives an address with an empty port, so callers check started() first.
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(m_port); }
    bool started() const { return !m_port.isEmpty(); }

private:
    QProcess m_server;
    QString m_port;
};

} // namespace

// QTest runs the slots in the order they are declared. All of them share the CA, the server
// certificate and the home folder made in initTestCase. chromiumWithTheUsersNssDatabase and
// subordinateTrustsItsRoot both use the same NSS database, one after the other.
class TestCliTrust : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exportCa_data();
    void exportCa();
    void refusals_data();
    void refusals();
    void curlAndJavaWithTheSystemStores();
    void anotherUserIsToldWhatRootRuns();
    void chromiumWithTheUsersNssDatabase();
    void subordinateTrustsItsRoot();

private:
    // Where the NSS databases of every run lie.
    QString nssDatabase() const { return m_home.path() + QStringLiteral("/.pki/nssdb"); }
    // `trust ARGUMENTS` on the CA.
    CliRun trust(const QStringList& arguments)
    {
        return cli(m_ca, QStringList { QStringLiteral("trust") } + arguments);
    }

    // Holds the CA's folder, the server's certificate and key, the exports and the subordinate CA.
    QTemporaryDir m_top;
    // Becomes HOME for this process and every program it starts, so each NSS database and Chromium
    // profile lies inside it.
    QTemporaryDir m_home;
    QString m_ca; // the CA's working folder
    QString m_serverCertificate;
    QString m_serverKey;
    // Optional so that it is built in initTestCase, after HOME and JAVA_HOME have been changed,
    // rather than when the test object is constructed.
    std::optional<PrivateTrustStores> m_privateStores;
};

void TestCliTrust::initTestCase()
{
    // No run of this test ever sees the user's own NSS databases or JDK.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("JAVA_HOME");
    m_privateStores.emplace();
    // The folder name holds a space, so every command below is given a path with one.
    m_ca = m_top.path() + QStringLiteral("/the ca");
    COMPARE_STATUS(
        cli(m_ca,
            { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/C=GB/O=Home/CN=Trust Test Root") }),
        0);
    COMPARE_STATUS(cli(m_ca,
                       { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
                         QStringLiteral("--cn"), QStringLiteral("localhost"), QStringLiteral("--san"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--out-dir"), m_top.path() }),
                   0);
    // These names are the ones the `new` command is expected to write into --out-dir for CN
    // localhost.
    m_serverCertificate = m_top.path() + QStringLiteral("/localhost.pem");
    m_serverKey = m_top.path() + QStringLiteral("/localhost.key");
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    // The NSS database is created, with an empty password, only when certutil exists. The tests
    // that need it skip without certutil.
    if (!certutil.isEmpty()) {
        QDir().mkpath(nssDatabase());
        int status = -1;
        QString said;
        runProgram(certutil,
                   { QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + nssDatabase(),
                     QStringLiteral("--empty-password") },
                   {}, &status, {}, &said);
        // The text runProgram collected is shown if certutil fails.
        QVERIFY2(status == 0, qPrintable(said));
    }
}

void TestCliTrust::exportCa_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("form");
    // The form is also the value given to openssl -inform and part of the file name, giving "ca
    // PEM.crt" and "ca DER.crt".
    QTest::newRow("PEM") << QStringList {} << "PEM";
    QTest::newRow("DER for Android") << QStringList { QStringLiteral("--der") } << "DER";
}

void TestCliTrust::exportCa()
{
    QFETCH(QStringList, options);
    QFETCH(QString, form);
    const QString target = m_top.path() + QStringLiteral("/export/ca ") + form + QStringLiteral(".crt");
    QDir().mkpath(m_top.path() + QStringLiteral("/export"));
    const CliRun run
        = cli(m_ca, QStringList { QStringLiteral("export-ca"), QStringLiteral("--out"), target } + options);
    COMPARE_STATUS(run, 0);
    // The path alone goes to standard output; the human message goes to standard error.
    QCOMPARE(run.output, (target + QLatin1Char('\n')).toUtf8());
    QCOMPARE(run.errors, QStringLiteral("The CA certificate has been written to %1.\n").arg(target));
    // Others may read the exported certificate but not write it.
    QCOMPARE(QFile(target).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);
    // openssl reads it in that form alone, as the CA certificate itself.
    const QStringList fingerprint { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                                    QStringLiteral("-sha256"), QStringLiteral("-in") };
    int status = -1;
    const QByteArray exported = runProgram(
        systemOpenSsl(), fingerprint + QStringList { target, QStringLiteral("-inform"), form }, {}, &status);
    QCOMPARE(status, 0);
    // Equal SHA-256 fingerprints show that the file, read in the named form, holds the same
    // certificate as the CA's cacert.pem. A DER row passes only if the file parses as DER.
    QCOMPARE(exported, runProgram(systemOpenSsl(), fingerprint + QStringList { m_ca + QStringLiteral("/cacert.pem") }));
    if (form == QLatin1String("PEM"))
        QVERIFY(fileContent(target).startsWith("-----BEGIN CERTIFICATE-----\n"));
}

void TestCliTrust::refusals_data()
{
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The folder is named before this.
    const QString noCa = QStringLiteral(" holds no Tessaro CA: make one with 'tessaro-cli init', or name the CA's "
                                        "folder with --workdir.");
    // Status 2 is for a malformed command line, and 3 for a folder with no CA. The first three
    // rows use the real CA, so only the arguments are at fault.
    QTest::newRow("trust without action")
        << true << QStringList { QStringLiteral("trust") } << 2 << "Missing install|uninstall|status.";
    QTest::newRow("unknown action") << true << QStringList { QStringLiteral("trust"), QStringLiteral("add") } << 2
                                    << "Unknown action 'add': use install, uninstall or status.";
    QTest::newRow("export without --out")
        << true << QStringList { QStringLiteral("export-ca") } << 2 << "Missing --out FILE: the file to write.";
    // The folder is empty, so nothing is ever written to ca.crt.
    QTest::newRow("trust without a CA") << false << QStringList { QStringLiteral("trust"), QStringLiteral("install") }
                                        << 3 << noCa;
    QTest::newRow("export without a CA") << false
                                         << QStringList { QStringLiteral("export-ca"), QStringLiteral("--out"),
                                                          QStringLiteral("ca.crt") }
                                         << 3 << noCa;
}

void TestCliTrust::refusals()
{
    QFETCH(bool, withCa);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Gives the rows without a CA a folder of the test's own to name with --workdir.
    const TestFolder empty(TestFolder::Content::Supplied);
    const CliRun run = cli(withCa ? m_ca : empty.root(), arguments);
    COMPARE_STATUS(run, status);
    // Only the first line of standard error is checked, and only its end, so the path the CLI puts
    // before the message does not matter.
    QVERIFY2(run.errors.section(QLatin1Char('\n'), 0, 0).endsWith(message), qPrintable(run.errors));
    QVERIFY(run.output.isEmpty());
}

void TestCliTrust::curlAndJavaWithTheSystemStores()
{
    // The system store is touched only when private copies of it could be set up; otherwise the
    // reason is reported in the skip message.
    if (!m_privateStores->problem().isEmpty())
        QSKIP(qPrintable(QStringLiteral("the system store is proved in private copies only: ")
                         + m_privateStores->problem()));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    if (curl.isEmpty() || java.isEmpty())
        QSKIP("curl or java is not installed (tools/install-deps.sh installs them)");
    const TlsServer server(m_serverCertificate, m_serverKey);
    QVERIFY2(server.started(), "openssl s_server did not start");
    // -sS hides the progress output but keeps curl's error text, and the page itself goes to
    // /dev/null, so only the exit status and the errors matter.
    const auto curlStatus = [&] {
        return runClient(curl,
                         { QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), server.url() });
    };
    const auto javaRun = [&] { return runClient(java, { QStringLiteral(TESSARO_TRUST_CLIENT), server.url() }); };
    // The local certificate folder and the bundle are recorded now, to prove at the end that
    // uninstall leaves both as they were.
    const QString local = QStringLiteral("/usr/local/share/ca-certificates");
    const QString bundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    const QStringList localBefore = QDir(local).entryList(QDir::Files);
    const QByteArray bundleBefore = fileContent(bundle);

    ClientRun curlRun = curlStatus();
    QCOMPARE(curlRun.status, 60); // the peer's certificate is not trusted
    ClientRun javaClient = javaRun();
    // A status of 2 is what the Java client gives before install and after uninstall. Its output
    // is shown if the status differs.
    QVERIFY2(javaClient.status == 2, javaClient.output + javaClient.errors);

    const CliRun install = trust({ QStringLiteral("install"), QStringLiteral("--system"), QStringLiteral("--java") });
    COMPARE_STATUS(install, 0);
    const QString installed = install.errors;
    // The first line of standard error must name the local folder and a file named tessaro-
    // followed by 16 lowercase hex digits. That name is captured and must then appear as the Java
    // alias and in the uninstall messages.
    const QRegularExpressionMatch entry
        = QRegularExpression(
              QStringLiteral("^Installed in the system store \\(%1\\) as (tessaro-[0-9a-f]{16})\\.crt\\.\n")
                  .arg(QRegularExpression::escape(local)))
              .match(installed);
    QVERIFY2(entry.hasMatch(), qPrintable(installed));
    const QString name = entry.captured(1);
    // Debian's JDKs share one store; the system's update has not changed it here (its hooks are off).
    QVERIFY2(installed.contains(
                 QRegularExpression(QStringLiteral("\nInstalled in the Java trust store \\S+ as %1\\.\n").arg(name))),
             qPrintable(installed));
    // Exactly one file, the captured name with .crt, is added to the local folder.
    QCOMPARE(QDir(local).entryList(QDir::Files), QStringList(localBefore) << name + QStringLiteral(".crt"));
    const CliRun status = cli(
        m_ca,
        { QStringLiteral("trust"), QStringLiteral("status"), QStringLiteral("--system"), QStringLiteral("--java") });
    COMPARE_STATUS(status, 0);
    // Status prints one tab-separated line per store: one system line and one or more java lines,
    // each marked installed.
    QVERIFY2(QRegularExpression(QStringLiteral("^system\t%1\tinstalled\n(java\t\\S+\tinstalled\n)+$").arg(local))
                 .match(QString::fromUtf8(status.output))
                 .hasMatch(),
             status.output.constData());

    curlRun = curlStatus();
    QVERIFY2(curlRun.status == 0, curlRun.errors.constData());
    javaClient = javaRun();
    QVERIFY2(javaClient.status == 0, javaClient.output + javaClient.errors);

    // Uninstall is given no store option, yet the checks below expect it to remove the entry from
    // both the system store and the Java store.
    const CliRun uninstall = trust({ QStringLiteral("uninstall") });
    COMPARE_STATUS(uninstall, 0);
    const QString removed = uninstall.errors;
    QVERIFY2(removed.startsWith(QStringLiteral("Removed %1.crt from the system store (%2).\n").arg(name, local)),
             qPrintable(removed));
    QVERIFY2(removed.contains(
                 QRegularExpression(QStringLiteral("\nRemoved %1 from the Java trust store \\S+\\.\n").arg(name))),
             qPrintable(removed));
    curlRun = curlStatus();
    QCOMPARE(curlRun.status, 60);
    javaClient = javaRun();
    QVERIFY2(javaClient.status == 2, javaClient.output + javaClient.errors);
    // Nothing else was touched.
    QCOMPARE(QDir(local).entryList(QDir::Files), localBefore);
    QCOMPARE(fileContent(bundle), bundleBefore);
}

void TestCliTrust::anotherUserIsToldWhatRootRuns()
{
    // The other user is simulated by root dropping to uid and gid 65534 with no supplementary
    // groups, which needs both root and setpriv.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("another user is played by root through setpriv");
    // What that user may read of the working folder: what tessaro-cli opens for trust.
    for (const QString& path :
         { m_top.path(), m_ca, m_ca + QStringLiteral("/configurations"), m_ca + QStringLiteral("/images") })
        QFile(path).setPermissions(QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther);
    for (const QString& file : { QStringLiteral("cacert.pem"), QStringLiteral("configurations/openssl.conf"),
                                 QStringLiteral("images/logotessaro.gif") })
        QFile(m_ca + QLatin1Char('/') + file)
            .setPermissions(QFile::permissions(m_ca + QLatin1Char('/') + file) | QFile::ReadOther);
    const QStringList localBefore = QDir(QStringLiteral("/usr/local/share/ca-certificates")).entryList(QDir::Files);
    int reachable = -1;
    // `test -x` run as that user shows whether it can reach the CLI at all. If it cannot, the
    // refusal below would not be the one under test.
    runProgram(QStringLiteral("setpriv"),
               { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), QStringLiteral("test"), QStringLiteral("-x"), QStringLiteral(TESSARO_CLI) },
               {}, &reachable);
    if (reachable != 0)
        QSKIP("the build lies in a folder closed to other users (a home folder of mode 700)");

    int status = -1;
    QString errors;
    runProgram(QStringLiteral("setpriv"),
               { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), QStringLiteral(TESSARO_CLI), QStringLiteral("--workdir"), m_ca,
                 QStringLiteral("trust"), QStringLiteral("install"), QStringLiteral("--system") },
               {}, &status, {}, &errors);
    // Status 3 and the message, which quotes the folder in single quotes because its name holds a
    // space, tell the user the exact command to run as root.
    QCOMPARE(status, 3);
    QCOMPARE(errors,
             QStringLiteral("Only root can change the system store (/usr/local/share/ca-certificates): nothing was "
                            "changed there.\nRun as root:\n  sudo %1 --workdir '%2' trust install --system\n")
                 .arg(QStringLiteral(TESSARO_CLI), m_ca));
    // The refused install left the local certificate folder unchanged.
    QCOMPARE(QDir(QStringLiteral("/usr/local/share/ca-certificates")).entryList(QDir::Files), localBefore);
}

void TestCliTrust::chromiumWithTheUsersNssDatabase()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (chromium.isEmpty() || certutil.isEmpty())
        QSKIP("chromium or certutil is not installed (tools/install-deps.sh installs them)");
    const TlsServer server(m_serverCertificate, m_serverKey);
    QVERIFY2(server.started(), "openssl s_server did not start");
    // Counts the page loads so each load gets a new profile folder, chromium-1, chromium-2 and so
    // on, and nothing carries over from one load to the next.
    int profiles = 0;
    // The page as Chromium loads it, empty when it refuses the server; nothing when Chromium cannot run here.
    const auto page = [&]() -> std::optional<QByteArray> {
        const QString profile = m_home.path() + QStringLiteral("/chromium-%1").arg(++profiles);
        const ClientRun run
            = runClient(chromium,
                        { QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--dump-dom"), server.url() });
        // Chromium prints the page with --dump-dom. Empty output together with
        // ERR_CERT_AUTHORITY_INVALID in its errors counts as a refusal and yields an empty page.
        // Any other empty output, or a non-zero exit, yields nothing, which means Chromium cannot
        // run here.
        if (run.status != 0 || (run.output.isEmpty() && !run.errors.contains("ERR_CERT_AUTHORITY_INVALID")))
            return std::nullopt;
        return run.output;
    };
    const std::optional<QByteArray> before = page();
    if (!before)
        QSKIP("chromium cannot load pages here");
    // Before install the server is refused, which gives an empty page.
    QCOMPARE(*before, QByteArray());

    const CliRun install = trust({ QStringLiteral("install"), QStringLiteral("--nss") });
    COMPARE_STATUS(install, 0);
    const QString installed = install.errors;
    // The whole of standard error must be this one line, naming the database under the test's
    // HOME.
    QVERIFY2(QRegularExpression(QStringLiteral("^Installed in the NSS database %1 as tessaro-[0-9a-f]{16}\\.\n$")
                                    .arg(QRegularExpression::escape(nssDatabase())))
                 .match(installed)
                 .hasMatch(),
             qPrintable(installed));
    const CliRun status = cli(m_ca, { QStringLiteral("trust"), QStringLiteral("status"), QStringLiteral("--nss") });
    QCOMPARE(status.output, QStringLiteral("nss\t%1\tinstalled\n").arg(nssDatabase()).toUtf8());
    const std::optional<QByteArray> trusted = page();
    QVERIFY(trusted);
    // This text is part of the page that s_server -www serves, so finding it proves the TLS
    // connection was accepted.
    QVERIFY2(trusted->contains("Ciphers supported in s_server binary"), trusted->constData());

    COMPARE_STATUS(trust({ QStringLiteral("uninstall"), QStringLiteral("--nss") }), 0);
    // After uninstall the server is refused again.
    QCOMPARE(page(), std::optional<QByteArray>(QByteArray()));
    const QString table = QString::fromUtf8(
        runProgram(certutil, { QStringLiteral("-L"), QStringLiteral("-d"), QStringLiteral("sql:") + nssDatabase() }));
    // The database listing must show no tessaro- nickname, so uninstall removed the entry and did
    // not just mark it distrusted.
    QVERIFY2(!table.contains(QLatin1String("tessaro-")), qPrintable(table));
}

void TestCliTrust::subordinateTrustsItsRoot()
{
    if (QStandardPaths::findExecutable(QStringLiteral("certutil")).isEmpty())
        QSKIP("certutil is not installed (tools/install-deps.sh installs it)");
    // A CA under this test's root CA.
    const QString subordinate = m_top.path() + QStringLiteral("/subordinate");
    const QString request = m_top.path() + QStringLiteral("/subordinate.csr");
    // The subordinate CA writes a signing request. The root issues a subca certificate from it and
    // prints only the serial, and that serial locates the issued file under the root's
    // certificates folder.
    COMPARE_STATUS(cli(subordinate,
                       { QStringLiteral("init"), QStringLiteral("--subordinate"), QStringLiteral("--subject"),
                         QStringLiteral("/C=GB/CN=Trust Test Issuing CA"), QStringLiteral("--request-out"), request }),
                   0);
    const CliRun issued = cli(m_ca,
                              { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("subca"),
                                QStringLiteral("--csr"), request, QStringLiteral("--days"), QStringLiteral("365") });
    COMPARE_STATUS(issued, 0);
    const QString serial = QString::fromUtf8(issued.output).trimmed();
    // The subordinate takes its certificate, with the root's certificate as its chain.
    COMPARE_STATUS(cli(subordinate,
                       { QStringLiteral("install-ca"), QStringLiteral("--cert"),
                         m_ca + QStringLiteral("/certificates/") + serial + QStringLiteral(".pem"),
                         QStringLiteral("--chain"), m_ca + QStringLiteral("/cacert.pem") }),
                   0);

    // Its export and its NSS entry are the root's certificate, under a name of its own.
    const QString exported = m_top.path() + QStringLiteral("/subordinate-root.pem");
    const CliRun exportRun = cli(subordinate, { QStringLiteral("export-ca"), QStringLiteral("--out"), exported });
    COMPARE_STATUS(exportRun, 0);
    QCOMPARE(exportRun.errors,
             QStringLiteral("The root certificate above this CA has been written to %1.\n").arg(exported));
    // Both files are converted to DER, so the comparison is of the certificates and not of their
    // PEM text.
    const auto der = [](const QString& file) {
        return runProgram(
            systemOpenSsl(),
            { QStringLiteral("x509"), QStringLiteral("-in"), file, QStringLiteral("-outform"), QStringLiteral("DER") });
    };
    QCOMPARE(der(exported), der(m_ca + QStringLiteral("/cacert.pem")));

    const CliRun installed
        = cli(subordinate, { QStringLiteral("trust"), QStringLiteral("install"), QStringLiteral("--nss") });
    COMPARE_STATUS(installed, 0);
    // The name is the text after the last " as ", minus the final period and newline. For example
    // "... as tessaro-0123456789abcdef.\n" gives "tessaro-0123456789abcdef".
    const QString name = installed.errors.section(QStringLiteral(" as "), -1).chopped(2);
    const QByteArray entry
        = runProgram(QStringLiteral("certutil"),
                     { QStringLiteral("-L"), QStringLiteral("-d"), QStringLiteral("sql:") + nssDatabase(),
                       QStringLiteral("-n"), name, QStringLiteral("-a") });
    // certutil -a prints the entry as PEM. Carriage returns are removed and both sides are trimmed
    // before comparing.
    QCOMPARE(QByteArray(entry).replace('\r', "").trimmed(), fileContent(exported).trimmed());
    // The root CA's own Tessaro sees its certificate there, put by another.
    const CliRun rootStatus = cli(m_ca, { QStringLiteral("trust"), QStringLiteral("status"), QStringLiteral("--nss") });
    // The root sees its certificate in the database, and status calls it present rather than
    // installed.
    QCOMPARE(rootStatus.output, QStringLiteral("nss\t%1\tpresent\n").arg(nssDatabase()).toUtf8());
    // The subordinate removes its entry, so it does not stay in the shared NSS database.
    COMPARE_STATUS(cli(subordinate, { QStringLiteral("trust"), QStringLiteral("uninstall"), QStringLiteral("--nss") }),
                   0);
}

// Runs the tests with a core application and no GUI, which is all the child processes and file
// checks need.
QTEST_GUILESS_MAIN(TestCliTrust)
#include "tst_clitrust.moc"
