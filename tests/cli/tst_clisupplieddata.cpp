// tessaro-cli on the configuration files as supplied, which hold no value the user never chose: the CA's
// name asked for or given, a certificate's subject and revocation addresses only what the user gave,
// key usages its key can honour, and a validity its clients accept under its CA; and on the files an
// older Tessaro supplied, whose values stay.
#include "core/config/RevocationAddresses.h"
#include "support/CliRun.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString caPassword = QStringLiteral("ca secret");
const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
// This is the refusal message init gives without a CA name. Runs under script(1) merge both
// streams into output, so the tests look for it in either place.
const QString noCaName
    = QStringLiteral("No CA name: give --subject \"/CN=Home Root CA\", or run init on a terminal to be asked for it.");

CliRun cli(const TestFolder& folder, const QStringList& arguments)
{
    return runCli(QStringList { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin") }
                      + arguments,
                  caPassword.toUtf8() + '\n');
}

// tessaro-cli run on a terminal of its own (script(1) gives it one), `typed` typed on it; the CA key
// password comes from a file. Its standard output and error both land in `output`.
CliRun cliOnTerminal(const TestFolder& folder, const QStringList& arguments, const QByteArray& typed)
{
    // The password comes from a file because standard input is taken by the terminal that `typed`
    // is written to.
    const QString passwordFile = folder.path(QStringLiteral("ca.pass"));
    folder.write(QStringLiteral("ca.pass"), caPassword.toUtf8() + '\n');
    QStringList command { QStringLiteral(TESSARO_CLI), QStringLiteral("--workdir"), folder.root(),
                          QStringLiteral("--password-file"), passwordFile };
    command += arguments;
    // Each word is wrapped in single quotes, and any quote inside is closed, escaped and reopened,
    // so the shell behind `script -c` sees one word. For example, `Jane's` becomes `'Jane'\''s'`.
    for (QString& word : command)
        word = QLatin1Char('\'') + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    CliRun run;
    // `-q` silences script's banner, `-e` returns the child's exit status and `-c` gives the
    // command. The typescript goes to /dev/null so no log file is left behind.
    run.output = runProgram(QStandardPaths::findExecutable(QStringLiteral("script")),
                            { QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null") }, {},
                            &run.status, typed, &run.errors);
    return run;
}

QByteArray openssl(const QStringList& arguments, const QString& folder = {})
{
    // A failed openssl run only logs a warning and still returns its output, possibly empty, so
    // the caller's comparison shows what came out.
    int status = -1;
    QString errors;
    const QByteArray output = runProgram(systemOpenSsl(), arguments, folder, &status, {}, &errors);
    if (status != 0)
        qWarning("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(errors));
    return output;
}

// "CN = www.home.test", as OpenSSL prints a certificate's subject.
QString subjectOf(const QString& certificate)
{
    return QString::fromUtf8(openssl({ QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                                       QStringLiteral("-noout"), QStringLiteral("-subject") }))
        .trimmed()
        .section(QLatin1Char('='), 1)
        .trimmed();
}

// The certificate's key usage as OpenSSL prints it, "critical: " before it when it is critical.
QString keyUsageOf(const QString& certificate)
{
    // OpenSSL prints a header line, ending in `critical` when the extension is critical, and then
    // the usages on the next line. Fewer than two lines means the extension is absent, and the
    // result is empty.
    const QStringList lines
        = QString::fromUtf8(openssl({ QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                                      QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("keyUsage") }))
              .split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return {};
    return (lines.at(0).contains(QLatin1String("critical")) ? QStringLiteral("critical: ") : QString())
        + lines.at(1).trimmed();
}

// The revocation addresses a certificate carries, as OpenSSL prints them ("" for none).
QString revocationAddressesOf(const QString& certificate)
{
    // `simplified` turns OpenSSL's multi-line, indented print into single-spaced text on one line,
    // the form the expected strings below use.
    return QString::fromUtf8(openssl({ QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                                       QStringLiteral("-noout"), QStringLiteral("-ext"),
                                       QStringLiteral("crlDistributionPoints,nsCaRevocationUrl,nsRevocationUrl") }))
        .simplified();
}

QDateTime endOf(const QString& certificate)
{
    const QString line = QString::fromUtf8(
        openssl({ QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"),
                  QStringLiteral("-enddate"), QStringLiteral("-dateopt"), QStringLiteral("iso_8601") }));
    // The format matches the `-dateopt iso_8601` print form. The spec is then set to UTC because
    // the parse yields a local time, which would shift the comparisons with the CA's end.
    QDateTime end
        = QDateTime::fromString(line.section(QLatin1Char('='), 1).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'"));
    end.setTimeSpec(Qt::UTC);
    return end;
}

// A request made elsewhere for `subject` with a key of `algorithm` ("rsa:2048", "ec", "ed25519").
QString requestElsewhere(const QString& folder, const QString& name, const QString& subject,
                         const QString& algorithm = QStringLiteral("rsa:2048"))
{
    const QString request = QDir(folder).filePath(name + QStringLiteral(".csr"));
    QStringList arguments { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), algorithm };
    // `-newkey ec` needs a curve, so every `ec` request here is P-256, including the P-384 row of
    // keyUsagesFollowTheKey.
    if (algorithm == QLatin1String("ec"))
        arguments << QStringLiteral("-pkeyopt") << QStringLiteral("ec_paramgen_curve:P-256");
    arguments << QStringLiteral("-nodes") << QStringLiteral("-keyout")
              << QDir(folder).filePath(name + QStringLiteral(".key")) << QStringLiteral("-subj") << subject
              << QStringLiteral("-out") << request;
    openssl(arguments, folder);
    return request;
}

} // namespace

class TestCliSuppliedData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initAsksForTheCaName_data();
    void initAsksForTheCaName();
    void subjectHoldsOnlyWhatWasGiven();
    void olderFolderKeepsItsValues();
    void countryOfTheCa_data();
    void countryOfTheCa();
    void revocationAddressesOnlyWhenGiven_data();
    void revocationAddressesOnlyWhenGiven();
    void keyUsagesFollowTheKey_data();
    void keyUsagesFollowTheKey();
    void validityWithoutDays_data();
    void validityWithoutDays();
};

void TestCliSuppliedData::initTestCase()
{
    // Both tools are checked once up front, so every test that depends on them fails early with a
    // clear message.
    QVERIFY(!systemOpenSsl().isEmpty());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty(),
             "script(1) gives tessaro-cli a terminal");
}

// `onTerminal` chooses script(1) over a plain pipe, and `typed` is written to the terminal. Exit
// status 2 marks init refused for lack of a name.
void TestCliSuppliedData::initAsksForTheCaName_data()
{
    QTest::addColumn<bool>("onTerminal");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QString>("saved"); // the CA name saved before, "" for none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("subject"); // of the CA certificate made, "" when none is

    QTest::newRow("no terminal to ask on") << false << QByteArray() << QString() << 2 << QString();
    QTest::newRow("asked on a terminal") << true << QByteArray("Home Root CA\n") << QString() << 0
                                         << QStringLiteral("CN = Home Root CA");
    // An empty line typed at the prompt is refused in the same way as having no terminal.
    QTest::newRow("nothing typed") << true << QByteArray("\n") << QString() << 2 << QString();
    QTest::newRow("a name saved before") << false << QByteArray() << QStringLiteral("Saved Root CA") << 0
                                         << QStringLiteral("CN = Saved Root CA");
}

void TestCliSuppliedData::initAsksForTheCaName()
{
    QFETCH(bool, onTerminal);
    QFETCH(QByteArray, typed);
    QFETCH(QString, saved);
    QFETCH(int, status);
    QFETCH(QString, subject);
    const TestFolder folder;
    // The supplied configuration holds an empty `commonName_default =` line with a CRLF ending;
    // this row fills it in as if a name had been saved before.
    if (!saved.isEmpty()) {
        QByteArray conf = folder.read(caConf);
        conf.replace("commonName_default =\r\n", "commonName_default = " + saved.toUtf8() + "\r\n");
        folder.write(caConf, conf);
    }
    const QStringList init { QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("30") };
    // Both paths run init for 30 days. Only the terminal path lets init prompt for the name.
    const CliRun run = onTerminal ? cliOnTerminal(folder, init, typed) : cli(folder, init);
    COMPARE_STATUS(run, status);
    if (status != 0) {
        // On a terminal the message lands in output, and otherwise in errors; either one passes
        // the check.
        QVERIFY2(QString::fromUtf8(run.output).contains(noCaName) || run.errors.contains(noCaName),
                 qPrintable(run.output + run.errors));
        QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
        // A refused init leaves the `commonName_default` line empty, so nothing is saved.
        QVERIFY(folder.read(caConf).contains("\r\ncommonName_default =\r\n"));
        return;
    }
    QCOMPARE(subjectOf(folder.path(QStringLiteral("cacert.pem"))), subject);
    // The name asked for is saved as the CA data window saves it.
    QVERIFY(folder.read(caConf).contains("\r\ncommonName_default = " + subject.mid(5).toUtf8() + "\r\n"));
}

void TestCliSuppliedData::subjectHoldsOnlyWhatWasGiven()
{
    const TestFolder folder;
    COMPARE_STATUS(cli(folder, { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/CN=Home CA") }),
                   0);
    QCOMPARE(subjectOf(folder.path(QStringLiteral("cacert.pem"))), QStringLiteral("CN = Home CA"));
    const QTemporaryDir out;
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("email"),
                         QStringLiteral("--cn"), QStringLiteral("Jane Doe"), QStringLiteral("--out-dir"), out.path() }),
                   0);
    // The output file is named after the common name, with its space turned into an underscore.
    QCOMPARE(subjectOf(out.filePath(QStringLiteral("Jane_Doe.pem"))), QStringLiteral("CN = Jane Doe"));
}

// A folder an older Tessaro laid out holds the sample values it supplied then, as if the user had
// saved them: they stay, and go into every certificate as they did.
void TestCliSuppliedData::olderFolderKeepsItsValues()
{
    const TestFolder folder;
    // The older configuration fixtures overwrite the supplied ones before init runs.
    for (const char* file : { "openssl_ca.conf", "openssl_base.conf" })
        folder.copyFixture(QStringLiteral("older-tessaro/") + QLatin1String(file),
                           QStringLiteral("configurations/") + QLatin1String(file));
    const QByteArray before = folder.read(caConf);
    COMPARE_STATUS(cli(folder, { QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("365") }), 0);
    // Running init leaves the older CA configuration unchanged, byte for byte.
    QCOMPARE(folder.read(caConf), before);
    const QString caCertificate = folder.path(QStringLiteral("cacert.pem"));
    QCOMPARE(
        subjectOf(caCertificate),
        QStringLiteral("C = GB, O = Example, OU = Root Certification Authority, CN = Example Root CA, emailAddress = "
                       "ca@example.com"));
    const QTemporaryDir out;
    COMPARE_STATUS(
        cli(folder,
            { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
              QStringLiteral("www.example.org"), QStringLiteral("--out-dir"), out.path() }),
        0);
    const QString certificate = out.filePath(QStringLiteral("www.example.org.pem"));
    // The certificate data got the CA's country, as init always gave them.
    QCOMPARE(subjectOf(certificate),
             QStringLiteral("CN = www.example.org, O = Company Name, OU = Department Name, C = GB, emailAddress = "
                            "admin@example.com"));
    // The same revocation URL appears in all three extensions, on both the CA certificate and the
    // server certificate.
    const QString addresses = QStringLiteral("Netscape CA Revocation Url: http://www.example.com/rev.crl Netscape "
                                             "Revocation Url: http://www.example.com/rev.crl X509v3 CRL Distribution "
                                             "Points: Full Name: URI:http://www.example.com/rev.crl");
    QCOMPARE(revocationAddressesOf(caCertificate), addresses);
    QCOMPARE(revocationAddressesOf(certificate), addresses);
}

void TestCliSuppliedData::countryOfTheCa_data()
{
    QTest::addColumn<QString>("caSubject");
    QTest::addColumn<QString>("requestSubject");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("issuedSubject");
    // A CA without a country asks none of its certificates.
    QTest::newRow("no country under a CA without") << "/CN=Home CA"
                                                   << "/CN=a.home.test" << 0 << "CN = a.home.test";
    QTest::newRow("a country under a CA without")
        << "/CN=Home CA"
        << "/C=DE/O=Elsewhere/CN=a.home.test" << 0 << "CN = a.home.test, O = Elsewhere, C = DE";
    // A CA with a country keeps OpenSSL's policy: the same country in every certificate.
    QTest::newRow("the CA's country") << "/C=GB/CN=Home CA"
                                      << "/C=GB/CN=a.home.test" << 0 << "CN = a.home.test, C = GB";
    QTest::newRow("no country under a CA with one") << "/C=GB/CN=Home CA"
                                                    << "/CN=a.home.test" << 1 << "";
    QTest::newRow("another country") << "/C=GB/CN=Home CA"
                                     << "/C=DE/CN=a.home.test" << 1 << "";
}

void TestCliSuppliedData::countryOfTheCa()
{
    QFETCH(QString, caSubject);
    QFETCH(QString, requestSubject);
    QFETCH(int, status);
    QFETCH(QString, issuedSubject);
    const TestFolder folder;
    COMPARE_STATUS(cli(folder, { QStringLiteral("init"), QStringLiteral("--subject"), caSubject }), 0);
    const QTemporaryDir elsewhere;
    // The request uses the default RSA 2048 key, so only the subject differs between rows.
    const QString request = requestElsewhere(elsewhere.path(), QStringLiteral("a"), requestSubject);
    const QString certificate = elsewhere.filePath(QStringLiteral("a.pem"));
    const CliRun issued
        = cli(folder,
              { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
                request, QStringLiteral("--days"), QStringLiteral("30"), QStringLiteral("--out"), certificate });
    COMPARE_STATUS(issued, status);
    if (status == 0)
        QCOMPARE(subjectOf(certificate), issuedSubject);
    else
        QVERIFY2(issued.errors.contains(QStringLiteral("the CA country is different from User country")),
                 qPrintable(issued.errors));
}

void TestCliSuppliedData::revocationAddressesOnlyWhenGiven_data()
{
    QTest::addColumn<QString>("address"); // saved as the CA data window saves it; "" for none
    QTest::newRow("none given") << QString();
    QTest::newRow("given") << QStringLiteral("http://ca.home.test/ca.crl");
}

void TestCliSuppliedData::revocationAddressesOnlyWhenGiven()
{
    QFETCH(QString, address);
    const TestFolder folder;
    if (!address.isEmpty()) {
        // `RevocationAddresses::save` takes three addresses. Each is given the same URL, so the
        // expected text repeats it in all three extensions.
        for (const char* file : { "configurations/openssl_ca.conf", "configurations/openssl_base.conf" })
            RevocationAddresses::save(folder.path(QString::fromLatin1(file)), { address, address, address });
    }
    COMPARE_STATUS(cli(folder, { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/CN=Home CA") }),
                   0);
    const QTemporaryDir out;
    COMPARE_STATUS(
        cli(folder,
            { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
              QStringLiteral("www.home.test"), QStringLiteral("--out-dir"), out.path() }),
        0);
    // With no address saved, none of the three extensions appears, and `revocationAddressesOf`
    // returns an empty string.
    const QString expected = address.isEmpty()
        ? QString()
        : QStringLiteral("Netscape CA Revocation Url: %1 Netscape Revocation Url: %1 X509v3 CRL Distribution Points: "
                         "Full Name: URI:%1")
              .arg(address);
    QCOMPARE(revocationAddressesOf(folder.path(QStringLiteral("cacert.pem"))), expected);
    QCOMPARE(revocationAddressesOf(out.filePath(QStringLiteral("www.home.test.pem"))), expected);
}

void TestCliSuppliedData::keyUsagesFollowTheKey_data()
{
    QTest::addColumn<QString>("keyType");
    QTest::addColumn<QString>("requestKey"); // for a Sub-CA's request made elsewhere
    QTest::addColumn<QString>("ca"); // the key usage of the CA certificate, then of each type
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("subCa");
    const QString caSigning = QStringLiteral("critical: Certificate Sign, CRL Sign");
    const QString rsaUsages = QStringLiteral("Digital Signature, Non Repudiation, Key Encipherment, Data Encipherment");
    // Under RSA, application certificates get only the encipherment usages, while server and email
    // certificates also sign.
    QTest::newRow("RSA keeps the profiles")
        << "rsa2048"
        << "rsa:2048" << caSigning << rsaUsages << rsaUsages << "Key Encipherment, Data Encipherment" << caSigning;
    // EC (RFC 5480) and Ed25519 (RFC 8410) keys only sign.
    const QString signingCa = QStringLiteral("critical: Digital Signature, Certificate Sign, CRL Sign");
    const QString signing = QStringLiteral("Digital Signature");
    QTest::newRow("ECDSA P-256") << "ec-p256"
                                 << "ec" << signingCa << signing << signing << signing << signingCa;
    QTest::newRow("ECDSA P-384") << "ec-p384"
                                 << "ec" << signingCa << signing << signing << signing << signingCa;
    QTest::newRow("Ed25519") << "ed25519"
                             << "ed25519" << signingCa << signing << signing << signing << signingCa;
}

void TestCliSuppliedData::keyUsagesFollowTheKey()
{
    QFETCH(QString, keyType);
    QFETCH(QString, requestKey);
    QFETCH(QString, ca);
    QFETCH(QString, server);
    QFETCH(QString, email);
    QFETCH(QString, application);
    QFETCH(QString, subCa);
    const TestFolder folder;
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/CN=Home CA"),
                         QStringLiteral("--key-type"), keyType }),
                   0);
    const QString caCertificate = folder.path(QStringLiteral("cacert.pem"));
    QCOMPARE(keyUsageOf(caCertificate), ca);

    const QTemporaryDir out;
    const QList<QPair<QString, QString>> types = { { QStringLiteral("server"), server },
                                                   { QStringLiteral("email"), email },
                                                   { QStringLiteral("application"), application } };
    // Each type gets its own certificate and key with the CA's key type, named `<type>.home.test`,
    // and is checked for its usage and under strict verification.
    for (const auto& [type, usage] : types) {
        const QString name = type + QStringLiteral(".home.test");
        COMPARE_STATUS(cli(folder,
                           { QStringLiteral("new"), QStringLiteral("--type"), type, QStringLiteral("--cn"), name,
                             QStringLiteral("--key-type"), keyType, QStringLiteral("--days"), QStringLiteral("30"),
                             QStringLiteral("--out-dir"), out.path() }),
                       0);
        const QString certificate = out.filePath(name + QStringLiteral(".pem"));
        QCOMPARE(keyUsageOf(certificate), usage);
        QCOMPARE(TestCa::verify(folder, certificate, { QStringLiteral("-x509_strict") }), 0);
    }

    // A TLS client, the CA certificate its only trust anchor, takes the server certificate.
    int status = -1;
    QString said;
    // A Python script, given the openssl path, the CA certificate, the server certificate, its key
    // and the name, performs the handshake. Trimmed output and errors are joined, so any error
    // text spoils the comparison.
    const QByteArray handshake
        = runProgram(QStandardPaths::findExecutable(QStringLiteral("python3")),
                     { QStringLiteral(TESSARO_TLS_NAMES), systemOpenSsl(), caCertificate,
                       out.filePath(QStringLiteral("server.home.test.pem")),
                       out.filePath(QStringLiteral("server.home.test.key")), QStringLiteral("server.home.test") },
                     {}, &status, {}, &said);
    QCOMPARE(QString::fromUtf8(handshake).trimmed() + said.trimmed(), QStringLiteral("server.home.test accepted"));

    // Another CA's request certified as a Sub-CA.
    const QString request
        = requestElsewhere(out.path(), QStringLiteral("sub"), QStringLiteral("/CN=Sub CA"), requestKey);
    const QString subCertificate = out.filePath(QStringLiteral("sub.pem"));
    COMPARE_STATUS(
        cli(folder,
            { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("subca"), QStringLiteral("--csr"),
              request, QStringLiteral("--days"), QStringLiteral("30"), QStringLiteral("--out"), subCertificate }),
        0);
    QCOMPARE(keyUsageOf(subCertificate), subCa);
}

void TestCliSuppliedData::validityWithoutDays_data()
{
    QTest::addColumn<int>("caDays");
    // 3650 days is longer than 825 and 400 is shorter, so each row takes a different branch for
    // the server certificate in validityWithoutDays.
    QTest::newRow("a ten-year CA") << 3650;
    QTest::newRow("a CA ending sooner") << 400;
}

void TestCliSuppliedData::validityWithoutDays()
{
    QFETCH(int, caDays);
    const TestFolder folder;
    COMPARE_STATUS(cli(folder,
                       { QStringLiteral("init"), QStringLiteral("--subject"), QStringLiteral("/CN=Home CA"),
                         QStringLiteral("--days"), QString::number(caDays) }),
                   0);
    const QDateTime caEnd = endOf(folder.path(QStringLiteral("cacert.pem")));
    const QTemporaryDir out;
    for (const QString& type : { QStringLiteral("server"), QStringLiteral("email"), QStringLiteral("application") }) {
        const QString name = type + QStringLiteral(".home.test");
        // `before` is taken ahead of the run, so `daysTo` counts from no later than the
        // certificate's start.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // Without --days: a validity today's clients accept under this CA, taken without a word.
        COMPARE_STATUS(cli(folder,
                           { QStringLiteral("new"), QStringLiteral("--type"), type, QStringLiteral("--cn"), name,
                             QStringLiteral("--out-dir"), out.path() }),
                       0);
        const QDateTime end = endOf(out.filePath(name + QStringLiteral(".pem")));
        QVERIFY2(end <= caEnd, qPrintable(type));
        // For example, under the 3650-day CA the server certificate ends 825 days on. Under the
        // 400-day CA, and for email and application under both, the certificate runs to within two
        // days (2 × 86400 seconds) of the CA's end.
        if (type == QLatin1String("server") && caDays > 825)
            QCOMPARE(before.daysTo(end), 825);
        else
            QVERIFY2(end.secsTo(caEnd) < 2 * 86400, qPrintable(type)); // the CA's whole time left
    }
}

QTEST_GUILESS_MAIN(TestCliSuppliedData)
#include "tst_clisupplieddata.moc"
