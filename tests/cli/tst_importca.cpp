// tessaro-cli import-ca on a real easy-rsa PKI: its certificates listed with their status, its
// revocation in Tessaro's next list, the serial and the CRL number carried on, its certificates
// verified against Tessaro's CA certificate; and the refusals with their exit statuses.
#include "support/CliRun.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// caPassword is the passphrase of Tessaro's own CA key, which cli() sends on standard input.
// easyRsaPassword guards the easy-rsa CA key and is written to the password files in initTestCase.
const QByteArray caPassword = "tessaro secret";
const QByteArray easyRsaPassword = "easy-rsa secret";

using Run = CliRun;

// Runs the CLI with the test folder's root as its working folder. The Tessaro CA password is sent
// on standard input and ended by a newline, since --password-stdin reads one line. The caller's
// arguments follow the global options.
Run cli(const TestFolder& folder, const QStringList& arguments)
{
    return runCli(
        QStringList { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin") } + arguments,
        caPassword + '\n');
}

// Serial numbers compared as numbers.
bool above(const QString& a, const QString& b)
{
    // Takes upper-case hex serials without leading zeros: the longer string is the larger number,
    // and at equal length ASCII order matches digit order because '0'-'9' sort below 'A'-'F'. For
    // example, "1F" is above "A" by length, and "1F" is above "1a" because "1F" > "1A". Any
    // non-empty serial is above the empty string that fromEasyRsa starts from.
    return a.size() != b.size() ? a.size() > b.size() : a.toUpper() > b.toUpper();
}

} // namespace

// initTestCase builds one easy-rsa PKI in m_dir, and every test reads it. Each test imports into
// its own fresh TestFolder, so imports never see each other's results.
class TestImportCa : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fromEasyRsa();
    void refused_data();
    void refused();

private:
    // Runs the easyrsa script in m_dir with EC prime256v1 keys. A failed or timed-out command
    // aborts the whole run, since later steps need the PKI.
    void easyRsa(const QStringList& arguments);
    // An empty relative path gives the PKI folder itself; anything else gives a path inside it.
    QString pki(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_dir.path() + QStringLiteral("/pki")
                                  : m_dir.path() + QStringLiteral("/pki/") + relative;
    }
    // Paths beside the PKI folder, where the password files live.
    QString file(const char* name) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(name); }

    // Holds both the PKI and the password files, and lives as long as the test object, so every
    // test slot can reach them.
    QTemporaryDir m_dir;
};

void TestImportCa::easyRsa(const QStringList& arguments)
{
    QProcess process;
    // Starts from the system environment so PATH and the rest still reach the script and the
    // openssl it calls.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Batch mode answers easy-rsa's confirmations without asking.
    environment.insert(QStringLiteral("EASYRSA_BATCH"), QStringLiteral("1"));
    environment.insert(QStringLiteral("EASYRSA_PKI"), pki());
    environment.insert(QStringLiteral("EASYRSA_ALGO"), QStringLiteral("ec"));
    environment.insert(QStringLiteral("EASYRSA_CURVE"), QStringLiteral("prime256v1"));
    // Both passwords of build-ca come from one file, a line each; the CA's alone afterwards.
    const bool buildCa = arguments.constFirst() == QLatin1String("build-ca");
    if (buildCa)
        environment.insert(QStringLiteral("EASYRSA_REQ_CN"), QStringLiteral("Easy Root CA"));
    // "file:" is OpenSSL's passphrase-source syntax for reading the passphrase from a file.
    environment.insert(QStringLiteral("EASYRSA_PASSIN"), QStringLiteral("file:") + file(buildCa ? "both" : "password"));
    if (buildCa)
        environment.insert(QStringLiteral("EASYRSA_PASSOUT"), QStringLiteral("file:") + file("both"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("/usr/share/easy-rsa/easyrsa"), arguments);
    // Closing standard input means any prompt that still reads hits end of input at once, instead
    // of hanging until the timeout.
    process.closeWriteChannel();
    // Allows 120 seconds per command. Standard error is read only after the process ends, so the
    // fatal message shows everything easyrsa printed.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qFatal("easyrsa %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
               process.readAllStandardError().constData());
}

// An easy-rsa CA with its key under a passphrase: a server certificate, two client certificates, one
// of them revoked, and a CRL.
void TestImportCa::initTestCase()
{
    // A failure in initTestCase skips every test of the class.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/easy-rsa/easyrsa")))
        QFAIL("easy-rsa is not installed (tools/install-deps.sh installs it)");
    // The three files: "password" holds the easy-rsa key passphrase, "both" holds it twice for
    // build-ca's input and output, and "wrong" is used by the wrong-password row in refused_data.
    for (const auto& [name, content] : { std::pair { "password", easyRsaPassword + '\n' },
                                         std::pair { "both", easyRsaPassword + '\n' + easyRsaPassword + '\n' },
                                         std::pair { "wrong", QByteArray("wrong\n") } }) {
        QFile out(file(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    // The order matters: init-pki makes the folder, and build-ca needs it. The server and client
    // keys are nopass, so only the CA key is encrypted. bob is revoked with keyCompromise before
    // gen-crl, so the CRL lists him.
    easyRsa({ QStringLiteral("init-pki") });
    easyRsa({ QStringLiteral("build-ca") });
    easyRsa({ QStringLiteral("build-server-full"), QStringLiteral("www.example.com"), QStringLiteral("nopass") });
    easyRsa({ QStringLiteral("build-client-full"), QStringLiteral("alice"), QStringLiteral("nopass") });
    easyRsa({ QStringLiteral("build-client-full"), QStringLiteral("bob"), QStringLiteral("nopass") });
    easyRsa({ QStringLiteral("revoke"), QStringLiteral("bob"), QStringLiteral("keyCompromise") });
    easyRsa({ QStringLiteral("gen-crl") });
    // An OpenSSL ca folder keeps its next CRL number beside its serial.
    QFile crlNumber(pki(QStringLiteral("crlnumber")));
    QVERIFY(crlNumber.open(QIODevice::WriteOnly));
    crlNumber.write("1A\n");
}

void TestImportCa::fromEasyRsa()
{
    TestFolder folder;
    const Run imported = cli(folder,
                             { QStringLiteral("import-ca"), QStringLiteral("--from"), pki(),
                               QStringLiteral("--key-password-file"), file("password") });
    // On success the CLI prints the imported CA certificate's path on standard output and the
    // summary on standard error.
    COMPARE_STATUS(imported, 0);
    QCOMPARE(imported.output, folder.path(QStringLiteral("cacert.pem")).toUtf8() + '\n');
    QCOMPARE(imported.errors, QStringLiteral("The CA has been imported with 3 certificates, 1 of them revoked.\n"));

    // Each certificate of easy-rsa's database, with its status.
    QMap<QString, QString> statuses;
    QString highest;
    // An OpenSSL index.txt line has six tab-separated fields: status, expiry, revocation date
    // (empty unless revoked), serial, file name and subject. The empty piece after the last
    // newline has a single field and is skipped.
    for (const QByteArray& line : runProgram(QStringLiteral("cat"), { pki(QStringLiteral("index.txt")) }).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 6) {
            // Only "R" counts as revoked; "V" and any other status is counted as valid.
            statuses.insert(QString::fromLatin1(fields.at(3)), fields.at(0) == "R" ? "revoked" : "valid");
            if (above(QString::fromLatin1(fields.at(3)), highest))
                highest = QString::fromLatin1(fields.at(3));
        }
    }
    // Three certificates: the server, alice and bob.
    QCOMPARE(statuses.size(), 3);
    const Run list = cli(folder, { QStringLiteral("list"), QStringLiteral("--json") });
    COMPARE_STATUS(list, 0);
    QMap<QString, QString> listed;
    // list --json prints an array of objects. Comparing the two maps requires the same set of
    // serials, spelled the same way, each with the same status.
    for (const QJsonValue& entry : QJsonDocument::fromJson(list.output).array())
        listed.insert(entry[QLatin1String("serial")].toString(), entry[QLatin1String("status")].toString());
    QCOMPARE(listed, statuses);

    // The old certificates verify against Tessaro's CA certificate; the revoked one is in Tessaro's
    // list, whose number follows the folder's.
    for (const QString& name : { QStringLiteral("issued/www.example.com.crt"), QStringLiteral("issued/alice.crt") }) {
        int status = -1;
        QString said;
        // status receives openssl's exit status and said its messages, which are shown if
        // verification fails.
        runProgram(systemOpenSsl(),
                   { QStringLiteral("verify"), QStringLiteral("-CAfile"), folder.path(QStringLiteral("cacert.pem")),
                     pki(name) },
                   {}, &status, {}, &said);
        QVERIFY2(status == 0, qPrintable(said));
    }
    // The crl command writes revocationslist.crl in the working folder.
    const Run crlMade = cli(folder, { QStringLiteral("crl") });
    COMPARE_STATUS(crlMade, 0);
    const QByteArray crl
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("crl"), QStringLiteral("-in"), folder.path(QStringLiteral("revocationslist.crl")),
                       QStringLiteral("-noout"), QStringLiteral("-text") });
    // Only bob was revoked, so exactly one serial maps to "revoked".
    const QString revoked = statuses.key(QStringLiteral("revoked"));
    QVERIFY2(crl.contains("Serial Number: " + revoked.toLatin1()), crl.constData());
    QVERIFY2(crl.contains("Key Compromise"), crl.constData());
    // openssl -text prints the CRL number in decimal on the line below its label. 26 is the 0x1A
    // written to crlnumber, and crlnumber.txt then holds 1B, the number after it.
    QVERIFY2(crl.contains("X509v3 CRL Number: \n                26\n"), crl.constData());
    QCOMPARE(folder.read(QStringLiteral("crlnumber.txt")), QByteArray("1B\n"));
    // Every imported certificate has a copy under certificates/<serial>.pem. With -crl_check,
    // verification must fail for the revoked serial and pass for the rest.
    for (const QString& serial : statuses.keys()) {
        int status = -1;
        QString said;
        const QString certificate = folder.path(QStringLiteral("certificates/%1.pem").arg(serial));
        runProgram(systemOpenSsl(),
                   { QStringLiteral("verify"), QStringLiteral("-crl_check"), QStringLiteral("-CAfile"),
                     folder.path(QStringLiteral("cacert.pem")), QStringLiteral("-CRLfile"),
                     folder.path(QStringLiteral("revocationslist.crl")), certificate },
                   {}, &status, {}, &said);
        QCOMPARE(status == 0, serial != revoked);
    }

    // The next certificate gets a serial above every imported one.
    const Run issued
        = cli(folder,
              { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
                QStringLiteral("next.example"), QStringLiteral("--days"), QStringLiteral("30"),
                QStringLiteral("--out-dir"), folder.path(QStringLiteral("temporary")) });
    COMPARE_STATUS(issued, 0);
    const QString next = QString::fromLatin1(issued.output.trimmed());
    // highest is the largest serial in easy-rsa's index, so the new serial must exceed all three
    // imported ones.
    QVERIFY2(above(next, highest), qPrintable(next + QLatin1Char(' ') + highest));
}

void TestImportCa::refused_data()
{
    // caThere says whether a CA is imported before the refused command runs. status is the
    // expected exit status, and message is the first line of standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("caThere");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QStringList from { QStringLiteral("import-ca"), QStringLiteral("--from"), pki() };
    // Exit status 3 marks a refusal about the CA material; the message names the encrypted
    // easy-rsa key.
    QTest::newRow("wrong key password")
        << from + QStringList { QStringLiteral("--key-password-file"), file("wrong") } << false << 3
        << QStringLiteral("The key password is wrong: %1 cannot be decrypted with it. Nothing was imported.")
               .arg(pki(QStringLiteral("private/ca.key")));
    // %1 is filled in by refused() with the folder's root, because the folder exists only there.
    QTest::newRow("a CA there") << from << true << 3
                                << QStringLiteral("A CA already exists in %1: use --replace to replace it and delete "
                                                  "every certificate it issued.");
    // Exit status 2 marks a usage error: the refusal comes from the options alone.
    QTest::newRow("two sources") << from + QStringList { QStringLiteral("--p12"), file("both") } << false << 2
                                 << QStringLiteral("Give exactly one source: --key and --cert, --p12, or --from DIR.");
    QTest::newRow("no source") << QStringList { QStringLiteral("import-ca") } << false << 2
                               << QStringLiteral("Give exactly one source: --key and --cert, --p12, or --from DIR.");
    QTest::newRow("key without certificate")
        << QStringList { QStringLiteral("import-ca"), QStringLiteral("--key"), pki(QStringLiteral("private/ca.key")) }
        << false << 2 << QStringLiteral("--key and --cert go together: give both.");
    QTest::newRow("PKCS#12 without its password")
        << QStringList { QStringLiteral("import-ca"), QStringLiteral("--p12"), file("both") } << false << 2
        << QStringLiteral("Missing --p12-password-file: the PKCS#12 file's password.");
}

void TestImportCa::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, caThere);
    QFETCH(int, status);
    QFETCH(QString, message);
    TestFolder folder;
    // A first, successful import, so that the row's command meets an existing CA.
    if (caThere) {
        const Run first = cli(folder,
                              { QStringLiteral("import-ca"), QStringLiteral("--from"), pki(),
                                QStringLiteral("--key-password-file"), file("password") });
        COMPARE_STATUS(first, 0);
        message = message.arg(folder.root());
    }
    // Read before the refused run and compared after it: a refusal must leave the CA database as
    // it was.
    const QByteArray index = folder.read(QStringLiteral("index.txt"));
    const Run run = cli(folder, arguments);
    COMPARE_STATUS(run, status);
    // Only the first line of standard error is compared.
    QCOMPARE(run.errors.section(QLatin1Char('\n'), 0, 0), message);
    QCOMPARE(folder.read(QStringLiteral("index.txt")), index);
    // The CA key exists only when the first import made it, so a refusal never creates or removes
    // it.
    QCOMPARE(folder.exists(QStringLiteral("private/cakey.pem")), caThere);
}

QTEST_GUILESS_MAIN(TestImportCa)
#include "tst_importca.moc"
