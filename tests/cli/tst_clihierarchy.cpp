// tessaro-cli in a CA hierarchy: Sub-CA certificates for other CAs' requests, and Tessaro as a CA under
// an easy-rsa root, its chain proved by openssl and by Go's TLS client.
#include "support/CliRun.h"
#include "support/EasyRsa.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString caPassword = QStringLiteral("ca secret");

using Run = CliRun;

// Starts the CLI with the folder as its working directory and `--password-stdin` ahead of the
// caller's arguments, so subcommands always follow the global options. It writes the CA password
// and a newline to standard input, which lets the CLI unlock keys made by `TestCa::create` with
// the same `caPassword`.
Run cli(const TestFolder& folder, const QStringList& arguments)
{
    return runCli(
        QStringList { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin") } + arguments,
        caPassword.toUtf8() + '\n');
}

// Another CA's request, made with openssl alone; its path.
QString caRequest(const TestFolder& folder)
{
    // The request goes into the test folder beside an unencrypted (`-nodes`) P-256 key, so openssl
    // never asks for a passphrase; only the request's path reaches the caller.
    const QString path = folder.path(QStringLiteral("other.csr"));
    runProgram(systemOpenSsl(),
               { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=Other CA"), QStringLiteral("-keyout"),
                 folder.path(QStringLiteral("other.key")), QStringLiteral("-out"), path });
    return path;
}

} // namespace

class TestCliHierarchy : public QObject
{
    Q_OBJECT

private slots:
    void subCa_data();
    void subCa();
    void underAnEasyRsaRoot();
};

// Each row gives the options appended to `issue --type subca --csr <request>`, the exit status
// expected and a piece of standard error that must appear. In these rows a bad option value or
// combination gives 2, and a request the CA refuses gives 3.
void TestCliHierarchy::subCa_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // A DNS name and an IP range share one `--permit` value, separated by a space; the
    // nameConstraints text checked in subCa shows both of them as permitted.
    QTest::newRow("issued") << QStringList { "--path-length",          "0",         "--permit",
                                             "example.org 10.0.0.0/8", "--exclude", "bad.example.org" }
                            << 0 << "A new certificate has been created (serial n. 01).\n";
    // 5000 days runs past the CA certificate's end. Only the start of the message is matched,
    // because the CA's end date follows it.
    QTest::newRow("outlives the CA") << QStringList { "--days", "5000" } << 3 << "after the CA certificate ends on";
    QTest::newRow("path length no number") << QStringList { "--path-length", "x" } << 2
                                           << "Invalid --path-length 'x': give a whole number from 0 to 99.\n";
    QTest::newRow("constraints that are none")
        << QStringList { "--exclude", "10.0.0.1/8" } << 3 << "\"10.0.0.1/8\" is not a name constraint.";
    QTest::newRow("not for a server") << QStringList { "--type", "server", "--permit", "example.org" } << 2
                                      << "--permit goes with --type subca.\n";
    // This row does not add `new` to the issue command; subCa swaps in a whole `new --type subca`
    // command line instead.
    QTest::newRow("new makes no Sub-CA") << QStringList { "new" } << 2
                                         << "A Sub-CA is issued for its own CA's request: use issue --type subca.\n";
}

void TestCliHierarchy::subCa()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestFolder folder;
    // Each row gets a fresh CA, so a successful issue always gets serial 01 and a failed one can
    // be checked against the untouched serial file.
    TestCa::create(folder, caPassword);
    QStringList arguments { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("subca"),
                            QStringLiteral("--csr"), caRequest(folder) };
    // `caRequest` has already run at this point, so the request exists even for the `new` row; it
    // just does not appear on that command line.
    if (options == QStringList { QStringLiteral("new") })
        arguments = { QStringLiteral("new"),  QStringLiteral("--type"), QStringLiteral("subca"),
                      QStringLiteral("--cn"), QStringLiteral("x"),      QStringLiteral("--out-dir"),
                      folder.root() };
    else
        arguments += options;
    const Run run = cli(folder, arguments);
    COMPARE_STATUS(run, status);
    // This check runs for every row, including success. For the issued row the serial message is
    // on standard error, while standard output holds only the serial.
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    if (status == 0) {
        QCOMPARE(run.output, QByteArray("01\n"));
        // `TestCa::verify` returns openssl verify's status, so 0 means the Sub-CA certificate
        // chains to this CA under `-x509_strict`.
        QCOMPARE(TestCa::verify(folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-x509_strict") }), 0);
        const QByteArray text = runProgram(systemOpenSsl(),
                                           { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"),
                                             folder.path(QStringLiteral("certificates/01.pem")), QStringLiteral("-ext"),
                                             QStringLiteral("nameConstraints") });
        QCOMPARE(text,
                 QByteArray("X509v3 Name Constraints: critical\n    Permitted:\n      DNS:example.org\n"
                            "      IP:10.0.0.0/255.0.0.0\n    Excluded:\n      DNS:bad.example.org\n"));
    } else {
        // After any refusal the serial file still holds 01 with its CRLF ending, which shows that
        // a refused request uses up no serial number.
        QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    }
}

// `openssl verify -x509_strict` of the first certificate of `chain` through the others, `root` alone trusted.
int verifyChain(const QString& root, const QString& chain, QString* said)
{
    // `chain` is passed both as `-untrusted` intermediates and as the file to verify, and only
    // `root` is trusted. The return value is openssl's exit status, so 0 means the path reached
    // the root.
    int status = -1;
    *said
        = QString::fromUtf8(runProgram(systemOpenSsl(),
                                       { QStringLiteral("verify"), QStringLiteral("-x509_strict"),
                                         QStringLiteral("-CAfile"), root, QStringLiteral("-untrusted"), chain, chain },
                                       {}, &status, {}, said));
    return status;
}

void TestCliHierarchy::underAnEasyRsaRoot()
{
    // The test is skipped rather than failed when easy-rsa is absent, because it needs easy-rsa to
    // act as the parent CA.
    if (!EasyRsa::installed())
        QSKIP("easy-rsa is not installed (tools/install-deps.sh installs it)");
    TestFolder folder;
    TestCa::chooseData(folder, "GB"); // the certificate data in the CA's country
    // A temporary directory apart from the CA folder holds the request, the easy-rsa root and the
    // server files; the CLI must write into it through `--request-out` and `--out-dir`.
    QTemporaryDir outside;
    const QString request = outside.filePath(QStringLiteral("tessaro.req"));

    // The key pair and the request; nothing is issued until the certificate is installed.
    const Run made = cli(folder,
                         { QStringLiteral("init"), QStringLiteral("--subordinate"), QStringLiteral("--request-out"),
                           request, QStringLiteral("--key-type"), QStringLiteral("ec-p256") });
    COMPARE_STATUS(made, 0);
    // For a subordinate init, standard output is just the request path and a newline. The exported
    // request must be byte-identical to `carequest.pem` kept in the folder.
    QCOMPARE(made.output, request.toUtf8() + '\n');
    QFile requestFile(request);
    QVERIFY(requestFile.open(QIODevice::ReadOnly));
    QCOMPARE(requestFile.readAll(), folder.read(QStringLiteral("carequest.pem")));
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
    // The CA key is written at once with mode 0600, owner read and write only, even though no
    // certificate exists yet.
    QCOMPARE(folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    const QString awaited = QStringLiteral("The CA certificate is awaited: have the CA request (carequest.pem) "
                                           "certified by the parent CA and install the certificate first.\n");
    // While the CA certificate is awaited, both a CRL and a new server certificate are refused
    // with status 3 and exactly the same message.
    for (const QStringList& arguments :
         { QStringList { QStringLiteral("crl") },
           QStringList { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
                         QStringLiteral("--cn"), QStringLiteral("www.example.org"), QStringLiteral("--out-dir"),
                         outside.path() } }) {
        const Run refused = cli(folder, arguments);
        COMPARE_STATUS(refused, 3);
        QCOMPARE(refused.errors, awaited);
    }

    // easy-rsa's root signs the request as a CA.
    EasyRsa root(outside.path(), QStringLiteral("Easy Root CA"));
    // `nopass` builds the root without a passphrase, so `sign-req` later runs without prompting.
    // `run` reports success and `said()` gives the output to show on failure.
    QVERIFY2(root.run({ QStringLiteral("build-ca"), QStringLiteral("nopass") }), qPrintable(root.said()));
    QVERIFY2(root.run({ QStringLiteral("import-req"), request, QStringLiteral("tessaro") }), qPrintable(root.said()));
    QVERIFY2(root.run({ QStringLiteral("sign-req"), QStringLiteral("ca"), QStringLiteral("tessaro") }),
             qPrintable(root.said()));
    // easy-rsa files the signed certificate under the name given to `import-req`, here `tessaro`.
    const QString issued = root.path(QStringLiteral("issued/tessaro.crt"));
    const QString rootCertificate = root.path(QStringLiteral("ca.crt"));

    // Refused with nothing written: the root's own certificate is not for the CA key, a chain
    // without the root leads nowhere.
    const Run wrongKey = cli(folder,
                             { QStringLiteral("install-ca"), QStringLiteral("--cert"), rootCertificate,
                               QStringLiteral("--chain"), rootCertificate });
    COMPARE_STATUS(wrongKey, 3);
    QCOMPARE(wrongKey.errors,
             QStringLiteral("The certificate in %1 is not for the CA key: it certifies another key. Nothing was "
                            "installed.\n")
                 .arg(rootCertificate));
    // The correct certificate given as its own chain is still refused, because no self-signed root
    // is reached.
    const Run noRoot = cli(
        folder, { QStringLiteral("install-ca"), QStringLiteral("--cert"), issued, QStringLiteral("--chain"), issued });
    COMPARE_STATUS(noRoot, 3);
    QVERIFY2(noRoot.errors.contains(QStringLiteral("does not lead up to a self-signed root")),
             qPrintable(noRoot.errors));
    // Neither refused install left `cacert.pem` or `cachain.pem` behind.
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
    QVERIFY(!folder.exists(QStringLiteral("cachain.pem")));

    // With the root as the chain the path is complete. A successful install removes
    // `carequest.pem`, as the next check shows.
    const Run installed = cli(
        folder,
        { QStringLiteral("install-ca"), QStringLiteral("--cert"), issued, QStringLiteral("--chain"), rootCertificate });
    COMPARE_STATUS(installed, 0);
    QCOMPARE(installed.errors,
             QStringLiteral("The CA certificate has been installed: the CA can issue certificates now.\n"));
    QVERIFY(!folder.exists(QStringLiteral("carequest.pem")));

    // A server certificate with its chain: the certificate, Tessaro's, the root's.
    const QString exportPassword = outside.filePath(QStringLiteral("export-pass"));
    QFile passwordFile(exportPassword);
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    // The export password file ends in a newline, like the password given on standard input.
    passwordFile.write("export secret\n");
    passwordFile.close();
    const Run server = cli(folder,
                           { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
                             QStringLiteral("--cn"), QStringLiteral("www.example.org"), QStringLiteral("--out-dir"),
                             outside.path(), QStringLiteral("--days"), QStringLiteral("365"), QStringLiteral("--chain"),
                             QStringLiteral("--p12"), outside.filePath(QStringLiteral("www.p12")),
                             QStringLiteral("--export-password-file"), exportPassword });
    COMPARE_STATUS(server, 0);
    // The PKCS#12 file holds the whole chain too.
    const QByteArray inPkcs12 = runProgram(systemOpenSsl(),
                                           { QStringLiteral("pkcs12"), QStringLiteral("-in"),
                                             outside.filePath(QStringLiteral("www.p12")), QStringLiteral("-nokeys"),
                                             QStringLiteral("-passin"), QStringLiteral("file:") + exportPassword });
    // Three certificates in the bundle are the server's, the CA's and the easy-rsa root's.
    QCOMPARE(inPkcs12.count("-----BEGIN CERTIFICATE-----"), 3);
    // The viewer shows the certificates above the CA.
    const Run shown = cli(folder, { QStringLiteral("show"), QStringLiteral("ca") });
    COMPARE_STATUS(shown, 0);
    QVERIFY2(shown.output.contains("Above it: 1 certificate(s) up to the root (cachain.pem)"),
             shown.output.constData());
    QVERIFY(shown.output.contains("Subject: CN=Easy Root CA"));
    const QString chain = outside.filePath(QStringLiteral("www.example.org.chain.pem"));
    QFile chainFile(chain);
    QVERIFY(chainFile.open(QIODevice::ReadOnly));
    const QByteArray chainText = chainFile.readAll();
    QCOMPARE(chainText.count("-----BEGIN CERTIFICATE-----"), 3);
    // The chain file ends with the contents of `cachain.pem`, so the root comes last, after the
    // server and CA certificates.
    QVERIFY(chainText.endsWith(folder.read(QStringLiteral("cachain.pem"))));
    QString said;
    QCOMPARE(verifyChain(rootCertificate, chain, &said), 0);

    // Go's TLS client, trusting the easy-rsa root alone, accepts a server that sends the chain.
    QProcess go;
    // `GOCACHE` and `GOPATH` both sit under `TESSARO_GO_CACHE`, and `GO111MODULE=off` makes `go
    // run` work in GOPATH mode.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GOCACHE"), QStringLiteral(TESSARO_GO_CACHE));
    environment.insert(QStringLiteral("GOPATH"), QStringLiteral(TESSARO_GO_CACHE) + QStringLiteral("/path"));
    environment.insert(QStringLiteral("GOFLAGS"), QStringLiteral("-mod=mod"));
    environment.insert(QStringLiteral("GO111MODULE"), QStringLiteral("off"));
    go.setProcessEnvironment(environment);
    // The Go program receives the chain, the server key, the root it alone trusts and the server
    // name to check.
    go.start(QStandardPaths::findExecutable(QStringLiteral("go")),
             { QStringLiteral("run"), QStringLiteral(TESSARO_TLS_CHAIN), chain,
               outside.filePath(QStringLiteral("www.example.org.key")), rootCertificate,
               QStringLiteral("www.example.org") });
    // The 300000 ms limit (five minutes) leaves time for Go to build the program before running
    // it.
    QVERIFY(go.waitForFinished(300000));
    QVERIFY2(go.exitCode() == 0, go.readAllStandardError().constData());
    QCOMPARE(go.readAllStandardOutput(), QByteArray("3 3\n"));

    // The CA certificate renewed by the parent: a new request for the same key, the answer installed.
    const QByteArray firstCertificate = folder.read(QStringLiteral("cacert.pem"));
    const QString again = outside.filePath(QStringLiteral("again.req"));
    // `renew-ca` makes a new request for the existing CA key; the parent then signs it under a
    // second easy-rsa name, `again`.
    const Run renewal = cli(folder, { QStringLiteral("renew-ca"), QStringLiteral("--request-out"), again });
    COMPARE_STATUS(renewal, 0);
    QVERIFY2(root.run({ QStringLiteral("import-req"), again, QStringLiteral("again") }), qPrintable(root.said()));
    QVERIFY2(root.run({ QStringLiteral("sign-req"), QStringLiteral("ca"), QStringLiteral("again") }),
             qPrintable(root.said()));
    const Run reinstalled
        = cli(folder,
              { QStringLiteral("install-ca"), QStringLiteral("--cert"), root.path(QStringLiteral("issued/again.crt")),
                QStringLiteral("--chain"), rootCertificate });
    COMPARE_STATUS(reinstalled, 0);
    // The renewed certificate replaces `cacert.pem`. Exactly one copy of the first certificate is
    // archived under `revocations/cacert_*.pem`.
    QVERIFY(folder.read(QStringLiteral("cacert.pem")) != firstCertificate);
    const QStringList archived
        = QDir(folder.path(QStringLiteral("revocations"))).entryList({ QStringLiteral("cacert_*.pem") }, QDir::Files);
    QCOMPARE(archived.size(), 1);
    QCOMPARE(folder.read(QStringLiteral("revocations/") + archived.constFirst()), firstCertificate);
    // The server certificate issued before verifies under the new CA certificate.
    const QString renewedChain = outside.filePath(QStringLiteral("renewed.pem"));
    // The server certificate comes first, followed by the renewed CA certificate, so verifyChain
    // checks the old leaf against the new CA certificate for the same CA key.
    concatenate({ outside.filePath(QStringLiteral("www.example.org.pem")), folder.path(QStringLiteral("cacert.pem")) },
                renewedChain);
    QCOMPARE(verifyChain(rootCertificate, renewedChain, &said), 0);

    // A root has no parent to ask.
    TestFolder rootFolder;
    // A CA made by `TestCa::create` is self-signed. `renew-ca` on it fails with status 3, and only
    // the status is checked.
    TestCa::create(rootFolder, caPassword);
    const Run ofRoot = cli(rootFolder, { QStringLiteral("renew-ca"), QStringLiteral("--request-out"), again });
    COMPARE_STATUS(ofRoot, 3);
}

QTEST_GUILESS_MAIN(TestCliHierarchy)
#include "tst_clihierarchy.moc"
