// tessaro-cli from nothing: a CA set up without the window (its subject and name constraints given on
// the command line), certificates written where the user asks, the name constraints held at every
// issuance and proved by real clients (openssl verify, Go, Chromium), and the CA certificate renewed
// with its key.
#include "core/WorkFolderSetup.h"
#include "support/CliRun.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace
{

// The tests drive tessaro-cli through cli, which always puts --workdir and --password-stdin before
// the command and pipes the CA password in. The results are then judged by independent tools:
// openssl for subjects, fields, extensions and strict verification; a Go program built from
// verify_chain.go; and Chromium with certutil for a real TLS page load. The openssl helpers run
// the system binary through runProgram and return its stdout. requestFor makes keys and requests
// without tessaro-cli, so issue is also exercised on requests made elsewhere. Most tests begin
// from a path that does not exist yet, so init must create the whole CA folder itself.
const QString caPassword = QStringLiteral("ca secret");

using Run = CliRun;

// Every call sends the password with one trailing newline on stdin and places the global options
// before the command's arguments.
Run cli(const QString& folder, const QStringList& arguments)
{
    return runCli(QStringList { QStringLiteral("--workdir"), folder, QStringLiteral("--password-stdin") } + arguments,
                  caPassword.toUtf8() + '\n');
}

// Arguments are passed on to runProgram in its order: folder, then status, then input before
// errors.
QByteArray openssl(const QString& folder, const QStringList& arguments, int* status = nullptr,
                   QString* errors = nullptr, const QByteArray& input = {})
{
    return runProgram(systemOpenSsl(), arguments, folder, status, input, errors);
}

// `openssl verify -x509_strict` of a certificate against `root` alone: "" when it verifies, else its words.
QString verified(const QString& root, const QString& certificate)
{
    int status = -1;
    QString errors;
    // -no-CApath and -no-CAstore keep the system trust stores out, so only root can anchor the
    // chain, and -x509_strict adds OpenSSL's stricter certificate checks.
    const QByteArray said
        = openssl({},
                  { QStringLiteral("verify"), QStringLiteral("-x509_strict"), QStringLiteral("-no-CApath"),
                    QStringLiteral("-no-CAstore"), QStringLiteral("-CAfile"), root, certificate },
                  &status, &errors);
    // On failure, stdout and stderr are joined, so a QCOMPARE against an empty QString shows the
    // full reason.
    return status == 0 ? QString() : QString::fromUtf8(said) + errors;
}

// -nameopt oneline,-esc_msb prints "subject=C = DE, O = ..." with bytes above 127 left unescaped,
// so a UTF-8 name like Zoë comes back readable.
QString subjectOf(const QString& certificate)
{
    return QString::fromUtf8(
               openssl({},
                       { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"),
                         QStringLiteral("-subject"), QStringLiteral("-nameopt"), QStringLiteral("oneline,-esc_msb") }))
        .trimmed();
}

// Prints one field: "serial" gives, for example, "serial=03", and "enddate" gives "notAfter=...";
// callers strip those prefixes with mid(7) and mid(9).
QString fieldOf(const QString& certificate, const QString& field)
{
    return QString::fromUtf8(openssl({},
                                     { QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                                       QStringLiteral("-noout"), QStringLiteral("-") + field }))
        .trimmed();
}

// The modes of every file and folder below `root`, by relative path.
QMap<QString, int> modesBelow(const QString& root)
{
    QMap<QString, int> modes;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Zero-initialised, so a failed stat records mode 0 rather than leftover stack bytes.
        struct stat info {
        };
        ::stat(QFile::encodeName(path).constData(), &info);
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        modes.insert(QDir(root).relativeFilePath(path), int(info.st_mode & 07777));
    }
    return modes;
}

// A key pair and request made with openssl alone; the request's path.
QString requestFor(const QString& folder, const QString& name, const QString& extra = {})
{
    const QString request = folder + QLatin1Char('/') + name + QStringLiteral(".csr");
    int status = -1;
    QString errors;
    QStringList arguments { QStringLiteral("req"),
                            QStringLiteral("-new"),
                            QStringLiteral("-newkey"),
                            QStringLiteral("ec"),
                            QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:P-256"),
                            QStringLiteral("-nodes"),
                            QStringLiteral("-subj"),
                            QStringLiteral("/C=GB/CN=%1").arg(name),
                            QStringLiteral("-keyout"),
                            folder + QLatin1Char('/') + name + QStringLiteral(".key"),
                            QStringLiteral("-out"),
                            request };
    if (!extra.isEmpty())
        arguments << QStringLiteral("-addext") << extra;
    openssl(folder, arguments, &status, &errors);
    if (status != 0)
        qFatal("openssl req failed: %s", qPrintable(errors));
    return request;
}

// Go's crypto/x509 as its TLS clients use it, built once per run into the build folder.
QString goVerifier()
{
    // The path is cached in a static, so a successful build happens once. An empty result means go
    // is not on PATH or the build failed, and a failed build is tried again on the next call.
    static QString built;
    if (!built.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("go")).isEmpty())
        return built;
    QProcess go;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // GOCACHE points at TESSARO_GO_CACHE, the same folder the built binary is written to.
    environment.insert(QStringLiteral("GOCACHE"), QStringLiteral(TESSARO_GO_CACHE));
    go.setProcessEnvironment(environment);
    const QString program = QStringLiteral(TESSARO_GO_CACHE "/verify_chain");
    go.start(
        QStringLiteral("go"),
        { QStringLiteral("build"), QStringLiteral("-o"), program, QStringLiteral(TESSARO_SUPPORT "/verify_chain.go") });
    // The build may take up to two minutes; a timeout counts as failure and only logs a warning.
    if (go.waitForFinished(120000) && go.exitCode() == 0)
        built = program;
    else
        qWarning("go build failed: %s", go.readAllStandardError().constData());
    return built;
}

} // namespace

class TestCliHeadless : public QObject
{
    Q_OBJECT
private slots:
    void initFromNothing();
    void subjectRefused_data();
    void subjectRefused();
    void certificateWrittenOut();
    void nameConstraints();
    void chromiumLoadsACertificateInside();
    void renewCa();
};

void TestCliHeadless::initFromNothing()
{
    // The umask of both programs: the window's first start lays out a folder for comparison.
    const mode_t umaskBefore = ::umask(077);
    QTemporaryDir top;
    // The path contains a space and two levels that do not exist yet, so init must create them
    // all.
    const QString folder = top.path() + QStringLiteral("/new folder/ca");
    const QString window = top.path() + QStringLiteral("/window");
    WorkFolderSetup::layOut(QStringLiteral(TESSARO_SOURCE_DATA), window);
    ::umask(umaskBefore);

    const Run init = cli(folder,
                         { QStringLiteral("init"), QStringLiteral("--subject"),
                           QStringLiteral("/C=DE/O=Zoë \\/ Söhne/OU=Root/CN=Home Root CA") });
    COMPARE_STATUS(init, 0);
    // stdout must be exactly the new CA certificate's path and a newline.
    QCOMPARE(init.output, (folder + QStringLiteral("/cacert.pem\n")).toUtf8());
    const QString caCert = folder + QStringLiteral("/cacert.pem");
    QCOMPARE(subjectOf(caCert), QStringLiteral("subject=C = DE, O = Zoë / Söhne, OU = Root, CN = Home Root CA"));
    // 3650 days when --days is not given.
    const QDateTime end = QDateTime::fromString(fieldOf(caCert, QStringLiteral("enddate")).mid(9).simplified(),
                                                QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    // Seconds until the end date divided by 86400 and rounded, so a run lasting seconds or minutes
    // still gives 3650.
    QCOMPARE(qRound(QDateTime::currentDateTimeUtc().secsTo(end) / 86400.0), 3650);
    // The supplied files laid out as the window's first start lays them out, mode for mode.
    const QMap<QString, int> laidOut = modesBelow(window);
    const QMap<QString, int> made = modesBelow(folder);
    // The loop covers only the window's entries: each path must exist in the CLI folder with the
    // same mode, and extra CLI files are allowed. Path and octal mode are printed together, so a
    // mismatch reads as, for example, "<path> 644" against "<path> 600"; a missing path shows mode
    // 0.
    for (auto it = laidOut.cbegin(); it != laidOut.cend(); ++it)
        QCOMPARE(QStringLiteral("%1 %2").arg(it.key()).arg(made.value(it.key()), 0, 8),
                 QStringLiteral("%1 %2").arg(it.key()).arg(it.value(), 0, 8));
    // The CA data hold the subject as the CA data window shows it; the certificate data got its country,
    // so a certificate is issued at once.
    QFile caConf(folder + QStringLiteral("/configurations/openssl_ca.conf"));
    QVERIFY(caConf.open(QIODevice::ReadOnly));
    const QByteArray conf = caConf.readAll();
    // The configuration stores the organisation with the slash unescaped and uses \r\n line ends.
    // emailAddress_default is present but empty, since the subject gives no email address.
    QVERIFY2(conf.contains("organizationName_default = Zoë / Söhne\r\n"), conf.constData());
    QVERIFY2(conf.contains("emailAddress_default = \r\n"), conf.constData());
    // Issuing straight after init, with no further step, shows that the certificate data are ready
    // to use.
    const Run issued
        = cli(folder,
              { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
                QStringLiteral("www.example.org"), QStringLiteral("--out-dir"), top.path() });
    COMPARE_STATUS(issued, 0);
    QCOMPARE(verified(caCert, top.path() + QStringLiteral("/www.example.org.pem")), QString());
}

void TestCliHeadless::subjectRefused_data()
{
    // Each row holds the --subject value, the exit status, and the expected first line of stderr;
    // an empty message skips the text check.
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no slash") << "C=GB/CN=x" << 2
                              << "Invalid --subject: The subject \"C=GB/CN=x\" does not start with \"/\". Give it as "
                                 "/C=GB/O=Home/CN=Home Root CA.";
    QTest::newRow("other attribute") << "/C=GB/ST=Kent/CN=x" << 2
                                     << "Invalid --subject: The subject holds \"ST\": the CA's subject takes C, O, OU, "
                                        "CN and emailAddress.";
    QTest::newRow("no common name") << "/C=GB/O=Home" << 2
                                    << "Invalid --subject: The subject needs a common name (CN=), the CA's name. Give "
                                       "it as /C=GB/O=Home/CN=Home Root CA.";
    // A 65-character CN fails with status 3 rather than 2, and its message is not checked.
    QTest::newRow("long name") << QStringLiteral("/C=GB/CN=") + QString(65, QLatin1Char('x')) << 3 << "";
}

void TestCliHeadless::subjectRefused()
{
    QFETCH(QString, subject);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The supplied files are present, so the check is that a refused subject leaves
    // openssl_ca.conf byte for byte as it was and writes no cacert.pem.
    const TestFolder folder(TestFolder::Content::Supplied);
    const QByteArray before = folder.read(QStringLiteral("configurations/openssl_ca.conf"));
    const Run run = cli(folder.root(), { QStringLiteral("init"), QStringLiteral("--subject"), subject });
    COMPARE_STATUS(run, status);
    if (!message.isEmpty())
        QCOMPARE(run.errors.section(QLatin1Char('\n'), 0, 0), message);
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
    QCOMPARE(folder.read(QStringLiteral("configurations/openssl_ca.conf")), before);
}

void TestCliHeadless::certificateWrittenOut()
{
    QTemporaryDir top;
    const QString folder = top.path() + QStringLiteral("/ca");
    COMPARE_STATUS(
        cli(folder, { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/C=GB/CN=Root") }), 0);
    // The request is made by openssl alone, in the parent folder, outside the CA folder.
    const QString request = requestFor(top.path(), QStringLiteral("web.example.org"));
    const QString plain = top.path() + QStringLiteral("/plain.pem");
    const QString chain = top.path() + QStringLiteral("/chain.pem");
    const QString renewed = top.path() + QStringLiteral("/renewed.pem");
    const Run issued = cli(folder,
                           { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"),
                             QStringLiteral("--csr"), request, QStringLiteral("--out"), plain });
    COMPARE_STATUS(issued, 0);
    // issue prints only the new serial, and the first issue in a fresh CA is 01.
    QCOMPARE(issued.output, QByteArray("01\n"));
    // The certificate people are handed: its PEM block alone, without OpenSSL's text before it.
    QFile one(folder + QStringLiteral("/certificates/01.pem"));
    QFile plainFile(plain);
    QVERIFY(one.open(QIODevice::ReadOnly) && plainFile.open(QIODevice::ReadOnly));
    const QByteArray stored = one.readAll();
    // The --out copy must equal certificates/01.pem from its BEGIN line on: the stored file may
    // carry text before the block, the copy may not.
    QCOMPARE(plainFile.readAll(), stored.mid(stored.indexOf("-----BEGIN CERTIFICATE-----")));
    // The second issue, serial 02, writes a chain.
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"),
                         QStringLiteral("--csr"), request, QStringLiteral("--out"), chain, QStringLiteral("--chain") }),
                   0);
    // Renewing 01 produces serial 03, which is checked below.
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("renew"), QStringLiteral("01"), QStringLiteral("--out"), renewed,
                         QStringLiteral("--chain") }),
                   0);
    QFile caFile(folder + QStringLiteral("/cacert.pem"));
    QVERIFY(caFile.open(QIODevice::ReadOnly));
    const QByteArray caPem = caFile.readAll();
    // Each chained file must hold exactly two blocks and end with the CA's block, taken from
    // cacert.pem's first BEGIN line on. That makes the order leaf then CA, and each file must also
    // verify.
    for (const QString& file : { chain, renewed }) {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray content = written.readAll();
        QCOMPARE(content.count("-----BEGIN CERTIFICATE-----"), 2);
        QVERIFY(content.endsWith(caPem.mid(caPem.indexOf("-----BEGIN"))));
        QCOMPARE(verified(folder + QStringLiteral("/cacert.pem"), file), QString());
    }
    QCOMPARE(fieldOf(renewed, QStringLiteral("serial")), QStringLiteral("serial=03"));
    const Run alone = cli(folder,
                          { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"),
                            QStringLiteral("--csr"), request, QStringLiteral("--chain") });
    // --chain without --out is a usage error, status 2, with a one-line reason.
    COMPARE_STATUS(alone, 2);
    QCOMPARE(alone.errors.section(QLatin1Char('\n'), 0, 0), QStringLiteral("--chain goes with --out FILE."));
}

void TestCliHeadless::nameConstraints()
{
    QTemporaryDir top;
    const QString folder = top.path() + QStringLiteral("/ca");
    // --permit and --exclude each take a DNS name, here the permitted subtree and an excluded part
    // of it.
    const Run init = cli(folder,
                         { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/C=GB/CN=Home Root"),
                           QStringLiteral("--permit"), QStringLiteral("example.org"), QStringLiteral("--exclude"),
                           QStringLiteral("secret.example.org") });
    COMPARE_STATUS(init, 0);
    const QString caCert = folder + QStringLiteral("/cacert.pem");
    const QByteArray extension
        = openssl({},
                  { QStringLiteral("x509"), QStringLiteral("-in"), caCert, QStringLiteral("-noout"),
                    QStringLiteral("-ext"), QStringLiteral("nameConstraints") });
    // The extension must be critical, and besides the two DNS names it excludes every IPv4 and
    // every IPv6 address, since an all-zero address with an all-zero mask matches any address.
    QCOMPARE(extension,
             QByteArray(
                 "X509v3 Name Constraints: critical\n    Permitted:\n      DNS:example.org\n    Excluded:\n"
                 "      DNS:secret.example.org\n      IP:0.0.0.0/0.0.0.0\n      IP:0:0:0:0:0:0:0:0/0:0:0:0:0:0:0:0\n"));

    // Inside: issued, and every client takes it.
    const Run inside
        = cli(folder,
              { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
                QStringLiteral("www.example.org"), QStringLiteral("--out-dir"), top.path() });
    COMPARE_STATUS(inside, 0);
    const QString insideFile = top.path() + QStringLiteral("/www.example.org.pem");
    QCOMPARE(verified(caCert, insideFile), QString());
    const QString go = goVerifier();
    // An empty path, meaning go is missing or the build failed, fails the test instead of skipping
    // it.
    QVERIFY2(!go.isEmpty(), "Go is needed: run tools/install-deps.sh");
    int status = -1;
    QString said;
    // The Go program takes the root, the leaf and the host name, and the test expects exit status
    // 0 for a name inside the constraints.
    runProgram(go, { caCert, insideFile, QStringLiteral("www.example.org") }, {}, &status, {}, &said);
    QVERIFY2(status == 0, qPrintable(said));

    // Outside: refused before OpenSSL runs, from every command, whatever the client rules say.
    const QString other = requestFor(top.path(), QStringLiteral("www.example.net"));
    const QString excludedRequest = requestFor(top.path(), QStringLiteral("x.secret.example.org"));
    const QList<QPair<QStringList, QString>> refusals {
        { { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
            QStringLiteral("www.example.net"), QStringLiteral("--out-dir"), top.path() },
          QStringLiteral("The CA's name constraints do not permit DNS:www.example.net (permitted: DNS:example.org). "
                         "No certificate was issued.") },
        { { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"), other,
            QStringLiteral("--ignore-client-rules") },
          QStringLiteral("The CA's name constraints do not permit DNS:www.example.net (permitted: DNS:example.org). "
                         "No certificate was issued.") },
        { { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
            excludedRequest },
          QStringLiteral("The CA's name constraints exclude DNS:x.secret.example.org (excluded: "
                         "DNS:secret.example.org). No certificate was issued.") },
        { { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
            QStringLiteral("www.example.org"), QStringLiteral("--san"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--out-dir"), top.path() },
          QStringLiteral("The CA's name constraints exclude IP Address:127.0.0.1 (excluded: IP:0.0.0.0/0). No "
                         "certificate was issued.") },
    };
    // index.txt is read before the refusals and again after them, so no refusal may add a database
    // entry.
    QFile database(folder + QStringLiteral("/index.txt"));
    QVERIFY(database.open(QIODevice::ReadOnly));
    const QByteArray databaseBefore = database.readAll();
    database.close();
    for (const auto& [arguments, message] : refusals) {
        const Run refused = cli(folder, arguments);
        COMPARE_STATUS(refused, 3);
        QCOMPARE(refused.errors.section(QLatin1Char('\n'), 0, 0), message);
    }
    QVERIFY(database.open(QIODevice::ReadOnly));
    QCOMPARE(database.readAll(), databaseBefore);

    // The same request certified by openssl ca with the CA key directly: the clients refuse it.
    const QString outside = top.path() + QStringLiteral("/outside.pem");
    QFile extensions(top.path() + QStringLiteral("/outside.cnf"));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    extensions.write("basicConstraints = CA:FALSE\nkeyUsage = digitalSignature\nextendedKeyUsage = serverAuth\n"
                     "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n"
                     "subjectAltName = DNS:www.example.net\n");
    extensions.close();
    QString errors;
    openssl(folder,
            { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
              QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-passin"), QStringLiteral("stdin"),
              QStringLiteral("-in"), other, QStringLiteral("-out"), outside, QStringLiteral("-extfile"),
              extensions.fileName(), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-notext") },
            &status, &errors, caPassword.toUtf8() + '\n');
    QVERIFY2(status == 0, qPrintable(errors));
    // openssl verify must fail with a permitted subtree violation. verified runs a second time
    // only to build the failure message.
    QVERIFY2(verified(caCert, outside).contains(QLatin1String("permitted subtree violation")),
             qPrintable(verified(caCert, outside)));
    said.clear();
    runProgram(go, { caCert, outside, QStringLiteral("www.example.net") }, {}, &status, {}, &said);
    // The Go check must exit 1 and name the constraint failure.
    QCOMPARE(status, 1);
    QVERIFY2(said.contains(QLatin1String("is not permitted by any constraint")), qPrintable(said));
}

void TestCliHeadless::chromiumLoadsACertificateInside()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    // The test is skipped, not failed, when chromium or certutil is not installed.
    if (chromium.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("certutil")).isEmpty())
        QSKIP("chromium or certutil is not installed (tools/install-deps.sh installs them)");
    QTemporaryDir top;
    const QString folder = top.path() + QStringLiteral("/ca");
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/C=GB/CN=Home Root"),
                         QStringLiteral("--permit"), QStringLiteral("example.org") }),
                   0);
    COMPARE_STATUS(
        cli(folder,
            { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
              QStringLiteral("www.example.org"), QStringLiteral("--out-dir"), top.path() }),
        0);
    // The root alone in the browser's NSS store.
    const QString home = top.path() + QStringLiteral("/home");
    // The sql: prefix selects NSS's SQLite database format. HOME is pointed at home below, so
    // Chromium finds this store under .pki/nssdb.
    const QString store = QStringLiteral("sql:") + home + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(home + QStringLiteral("/.pki/nssdb"));
    int status = -1;
    QString said;
    // -N creates the database, and --empty-password leaves it without a password.
    runProgram(QStringLiteral("certutil"),
               { QStringLiteral("-d"), store, QStringLiteral("-N"), QStringLiteral("--empty-password") }, {}, &status,
               {}, &said);
    QVERIFY2(status == 0, qPrintable(said));
    // The trust flags C,, trust the root as a CA for TLS servers only, under the nickname Home
    // Root.
    runProgram(QStringLiteral("certutil"),
               { QStringLiteral("-d"), store, QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("C,,"),
                 QStringLiteral("-n"), QStringLiteral("Home Root"), QStringLiteral("-i"),
                 folder + QStringLiteral("/cacert.pem") },
               {}, &status, {}, &said);
    QVERIFY2(status == 0, qPrintable(said));

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system choose a free port, and s_server reports it in an ACCEPT line.
    server.start(systemOpenSsl(),
                 { QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                   QStringLiteral("-cert"), top.path() + QStringLiteral("/www.example.org.pem"), QStringLiteral("-key"),
                   top.path() + QStringLiteral("/www.example.org.key"), QStringLiteral("-www") });
    QString port;
    while (port.isEmpty() && server.waitForReadyRead(10000)) {
        while (server.canReadLine()) {
            const QString line = QString::fromLatin1(server.readLine()).trimmed();
            if (line.startsWith(QLatin1String("ACCEPT ")))
                port = line.section(QLatin1Char(':'), -1);
        }
    }
    QVERIFY2(!port.isEmpty(), "openssl s_server did not start");

    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    browser.setProcessEnvironment(environment);
    browser.start(chromium,
                  { QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--user-data-dir=") + home + QStringLiteral("/profile"),
                    QStringLiteral("--host-resolver-rules=MAP www.example.org 127.0.0.1"), QStringLiteral("--dump-dom"),
                    QStringLiteral("https://www.example.org:%1/").arg(port) });
    if (!browser.waitForStarted(10000))
        QSKIP("chromium cannot start here");
    // The browser gets up to a minute; the server is killed either way before the output is read.
    const bool ended = browser.waitForFinished(60000);
    server.kill();
    server.waitForFinished();
    const QByteArray page = browser.readAllStandardOutput();
    const QByteArray errors = browser.readAllStandardError();
    // A timeout, or no page and no ERR_CERT in stderr, means the browser could not run here, so
    // the test skips. A certificate error with no page goes on to the check below and fails.
    if (!ended || (page.isEmpty() && !errors.contains("ERR_CERT")))
        QSKIP(
            qPrintable(QStringLiteral("chromium did not load the page: %1").arg(QString::fromUtf8(errors.right(400)))));
    // s_server -www answers with a page listing its ciphers, so this text shows the handshake and
    // the page load succeeded.
    QVERIFY2(page.contains("Ciphers supported in s_server binary"), errors.right(600).constData());
}

void TestCliHeadless::renewCa()
{
    QTemporaryDir top;
    const QString folder = top.path() + QStringLiteral("/ca");
    // A CA valid for 400 days and a leaf valid for 300 days, so the leaf ends within the old CA
    // certificate's validity.
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/C=GB/CN=Home Root"),
                         QStringLiteral("--permit"), QStringLiteral("example.org"), QStringLiteral("--days"),
                         QStringLiteral("400") }),
                   0);
    const QString caCert = folder + QStringLiteral("/cacert.pem");
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
                         QStringLiteral("--cn"), QStringLiteral("www.example.org"), QStringLiteral("--out-dir"),
                         top.path(), QStringLiteral("--days"), QStringLiteral("300") }),
                   0);
    const QString leaf = top.path() + QStringLiteral("/www.example.org.pem");
    // mid(7) removes "serial=", leaving the serial as openssl prints it, for use in the archive
    // name.
    const QString oldSerial = fieldOf(caCert, QStringLiteral("serial")).mid(7);
    // The subject and these extensions must come through renewal unchanged, and each is printed
    // with -ext in one block for comparison.
    const QStringList kept {
        QStringLiteral("-subject"), QStringLiteral("-ext"),
        QStringLiteral("subjectKeyIdentifier,authorityKeyIdentifier,basicConstraints,keyUsage,nameConstraints,"
                       "extendedKeyUsage,crlDistributionPoints")
    };
    const QByteArray before = openssl(
        {}, QStringList { QStringLiteral("x509"), QStringLiteral("-in"), caCert, QStringLiteral("-noout") } + kept);

    const Run renewed = cli(folder, { QStringLiteral("renew-ca"), QStringLiteral("--days"), QStringLiteral("7300") });
    COMPARE_STATUS(renewed, 0);
    // The old certificate is archived under revocations, with its serial in the file name.
    const QString archive = folder + QStringLiteral("/revocations/cacert_%1.pem").arg(oldSerial);
    QCOMPARE(renewed.output, (archive + QLatin1Char('\n')).toUtf8());
    // stdout carries only the archive path; stderr carries only the sentence.
    QCOMPARE(renewed.errors,
             QStringLiteral("The CA certificate has been renewed; the old one is kept as revocations/cacert_%1.pem.\n")
                 .arg(oldSerial));
    QCOMPARE(fieldOf(archive, QStringLiteral("serial")).mid(7), oldSerial);
    QVERIFY(fieldOf(caCert, QStringLiteral("serial")).mid(7) != oldSerial);
    // Same subject and same extensions, including the key identifiers and name constraints, while
    // the serial differs.
    QCOMPARE(
        openssl({},
                QStringList { QStringLiteral("x509"), QStringLiteral("-in"), caCert, QStringLiteral("-noout") } + kept),
        before);
    const QDateTime end = QDateTime::fromString(fieldOf(caCert, QStringLiteral("enddate")).mid(9).simplified(),
                                                QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    // 7300 days from now, using the same rounding as in initFromNothing.
    QCOMPARE(qRound(QDateTime::currentDateTimeUtc().secsTo(end) / 86400.0), 7300);
    // The certificate issued before verifies against the new CA certificate alone, and the CA issues on.
    QCOMPARE(verified(caCert, leaf), QString());
    // The new CA certificate verifies against itself alone, so it is self-signed.
    QCOMPARE(verified(caCert, caCert), QString());
    COMPARE_STATUS(
        cli(folder,
            { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
              QStringLiteral("two.example.org"), QStringLiteral("--out-dir"), top.path() }),
        0);
    // A leaf issued after renewal also verifies against the archived old certificate, which has
    // the same subject and key identifiers.
    QCOMPARE(verified(archive, top.path() + QStringLiteral("/two.example.org.pem")), QString());

    // A CA certificate issued by another CA is renewed by that CA: refused, nothing changed.
    QFile ca(caCert);
    QVERIFY(ca.open(QIODevice::ReadOnly));
    const QByteArray current = ca.readAll();
    ca.close();
    QFile::remove(caCert);
    // cacert.pem is replaced by the leaf, which the CA issued and which is therefore not
    // self-signed.
    QVERIFY(QFile::copy(leaf, caCert));
    const Run subordinate = cli(folder, { QStringLiteral("renew-ca") });
    COMPARE_STATUS(subordinate, 3);
    QCOMPARE(subordinate.errors.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral(
                 "The CA certificate is not self-signed: a certificate issued by another CA is renewed by that CA. "
                 "Nothing was changed."));
    QFile after(caCert);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The file must not have been changed back to the CA certificate read before the swap.
    QVERIFY(after.readAll() != current);
    // Still one archived file, the one from the earlier renewal, so the refused run archived
    // nothing.
    QCOMPARE(QDir(folder + QStringLiteral("/revocations")).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestCliHeadless)
#include "tst_cliheadless.moc"
