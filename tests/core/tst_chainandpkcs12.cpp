// What a certificate leaves the CA as: the chain file web servers take, PKCS#12 files in today's and
// in the older systems' protection, and server certificates proved by a TLS handshake with a client
// that matches host names only against subjectAltName.
#include "core/config/KeyTypes.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Builds a test CA in a TestFolder, issues a certificate, and checks what the export calls
// produce: the chain file, PKCS#12 bundles in two protection formats, the files
// issueNewCertificate writes to a folder, and a server certificate used in a live TLS handshake.
// Each test first calls createCa, then either createRequest with issueCertificate or
// issueNewCertificate, so that the later exports find an issued certificate. The results are read
// back with the system openssl and, for the handshake, a python3 client. pemCertificates
// normalises PEM blocks so that files written by different tools compare byte for byte. Every test
// opens its TestAuthority with the same CA password.
const QString password = QStringLiteral("ca secret");
// Profile path relative to the folder root; only the handshake test edits it, to add a
// subjectAltName.
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");

// A CA with the key kind named, of the data the tests choose, the certificate data in its country.
void createCa(const TestFolder& folder, TestAuthority& a, const QString& caKey)
{
    // The country data is chosen before createCa runs, so the CA certificate is made from it.
    TestCa::chooseData(folder, "GB");
    const Outcome created = a.ca.createCa(QStringLiteral("365"), KeyTypes::fromName(caKey));
    QVERIFY2(created.done(), qPrintable(created.details));
}

// The PEM certificates of a text, in order, each from BEGIN to END.
QByteArrayList pemCertificates(const QByteArray& text)
{
    QByteArrayList found;
    const QByteArray begin("-----BEGIN CERTIFICATE-----");
    const QByteArray end("-----END CERTIFICATE-----");
    // Each search restarts one byte past the last BEGIN found, so every block is taken in order; a
    // BEGIN with no END after it ends the scan instead of yielding a partial block.
    for (qsizetype from = text.indexOf(begin); from >= 0; from = text.indexOf(begin, from + 1)) {
        const qsizetype to = text.indexOf(end, from);
        if (to < 0)
            break;
        // The block runs from the start of BEGIN through the end of END. Example: BEGIN at offset
        // 10 and END at 600 give 600 + 25 - 10 = 615 bytes. CRLF becomes LF so that blocks from
        // files with Windows line ends equal those from openssl.
        found << text.mid(from, to + end.size() - from).replace("\r\n", "\n");
    }
    return found;
}

// What `openssl pkcs12 -info -noout` says of a file, and what it holds (-nodes, every PEM block).
struct Pkcs12Reading {
    // Comes from the -info run only; the tests expect 0 for the right password and non-zero for a
    // wrong one.
    int exitCode = -1;
    QString info;
    QByteArray content;
};

// Runs openssl twice on the same file: once with -info -noout for the protection details, and once
// with -nodes to dump the certificates and the key unencrypted. The password goes on standard
// input, ended by a newline, through -passin stdin, so it is not in the argument list.
Pkcs12Reading readPkcs12(const QString& file, const QString& filePassword)
{
    Pkcs12Reading reading;
    QString errors;
    runProgram(systemOpenSsl(),
        { QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-in"), file },
        {}, &reading.exitCode, filePassword.toUtf8() + '\n', &errors);
    // pkcs12 -info writes its description on standard error, so the error text becomes info.
    reading.info = errors; // pkcs12 -info writes its description on standard error
    // No exit-code pointer is passed here; the output holds the certificates and the unencrypted
    // key that the tests compare.
    reading.content = runProgram(systemOpenSsl(),
        { QStringLiteral("pkcs12"), QStringLiteral("-nodes"), QStringLiteral("-passin"), QStringLiteral("stdin"),
            QStringLiteral("-in"), file },
        {}, nullptr, filePassword.toUtf8() + '\n');
    return reading;
}

// When no -in argument is given, openssl pkey reads the key from the input passed here.
QByteArray publicKeyOf(const QStringList& arguments, const QByteArray& input = {})
{
    return runProgram(systemOpenSsl(), arguments, {}, nullptr, input);
}

// A client that checks the server's certificate chain and host name and never falls back to the
// common name: Python's ssl. It connects twice, with the host name given and with another one, and
// prints one line for each: "ok TLSv1.3" or "refused REASON".
const char* const tlsClient = R"(
import socket, ssl, sys
port, ca, host = int(sys.argv[1]), sys.argv[2], sys.argv[3]
for name in (host, 'another-name.test'):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.hostname_checks_common_name = False
    context.load_verify_locations(cafile=ca)
    try:
        with socket.create_connection(('127.0.0.1', port), timeout=60) as raw:
            with context.wrap_socket(raw, server_hostname=name) as tls:
                print('ok', tls.version())
    except ssl.SSLCertVerificationError as error:
        print('refused', error.verify_message)
)";

} // namespace

// Each slot that has a _data partner runs once for every row of that table.
class TestChainAndPkcs12 : public QObject {
    Q_OBJECT

private slots:
    void chainFile();
    void pkcs12Formats_data();
    void pkcs12Formats();
    void newCertificateWithChainAndPkcs12();
    void serverCertificateInATlsHandshake_data();
    void serverCertificateInATlsHandshake();
};

// Exports the chain of the certificate just issued. It checks the file's name, place, mode 0644,
// order and exact bytes, and that openssl verify accepts it against cacert.pem. With
// temporary/cert.cer removed, the export must fail and write nothing.
void TestChainAndPkcs12::chainFile()
{
    TestFolder folder;
    TestAuthority a(folder, password);
    createCa(folder, a, QStringLiteral("ec-p256"));
    QVERIFY(a.ca.createRequest().done());
    QVERIFY(a.ca.issueCertificate({ QStringLiteral("Server"), 30 }).done());

    // The odd name shows that the text given is used unchanged after the "chain_" prefix: "_._a_b"
    // gives chain__._a_b.pem.
    const Outcome saved = a.ca.exportChain(QStringLiteral("_._a_b"));
    QVERIFY2(saved.done(), qPrintable(saved.details));
    QCOMPARE(saved.message, QStringLiteral("The file 'chain__._a_b.pem' has been created in the temporary directory."));
    const QString chain = QStringLiteral("temporary/chain__._a_b.pem");
    QCOMPARE(saved.path, folder.path(chain));
    QCOMPARE(folder.mode(chain), 0644);
    // The certificate, then the CA certificate, and nothing else.
    const QByteArray content = folder.read(chain);
    const QByteArrayList certificates = pemCertificates(content);
    QCOMPARE(certificates.size(), 2);
    QCOMPARE(certificates.at(0), pemCertificates(folder.read(QStringLiteral("certificates/01.pem"))).at(0));
    QCOMPARE(certificates.at(1), pemCertificates(folder.read(QStringLiteral("cacert.pem"))).at(0));
    // An exact byte match: the two normalised blocks joined by one newline and ending in a
    // newline. Any other text, blank line or CRLF in the file fails it.
    QCOMPARE(content, certificates.join('\n') + '\n');
    int exitCode = -1;
    // The folder root is the working directory, so the relative cacert.pem and chain paths resolve
    // there; exit code 0 means the chain verifies.
    runProgram(systemOpenSsl(), { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"), chain },
        folder.root(), &exitCode);
    QCOMPARE(exitCode, 0);

    // Without a certificate issued there is no chain.
    folder.remove(QStringLiteral("temporary/cert.cer"));
    // certificates/01.pem is still present, yet the export fails once temporary/cert.cer is gone.
    const Outcome none = a.ca.exportChain(QStringLiteral("other"));
    QCOMPARE(none.status, Outcome::Status::Failed);
    QCOMPARE(none.message, QStringLiteral("An error has occurred, the certificate chain was not saved."));
    QVERIFY(!folder.exists(QStringLiteral("temporary/chain_other.pem")));
}

// Each row pairs a Pkcs12Format, stored as int for the table, with the lines openssl pkcs12 -info
// must print for that format.
void TestChainAndPkcs12::pkcs12Formats_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("protection");
    QTest::newRow("current") << int(Pkcs12Format::Current)
                             << QStringList { "MAC: sha256", "PKCS7 Encrypted data: PBES2, PBKDF2, AES-256-CBC",
                                    "Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC" };
    QTest::newRow("compatible") << int(Pkcs12Format::Compatible)
                                << QStringList { "MAC: sha1", "PKCS7 Encrypted data: pbeWithSHA1And3-KeyTripleDES-CBC",
                                       "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC" };
}

// For each format, checks the file name and mode 0600, the protection lines, that both
// certificates and the matching key are inside, and that a wrong password is refused.
void TestChainAndPkcs12::pkcs12Formats()
{
    QFETCH(int, format);
    QFETCH(QStringList, protection);
    TestFolder folder;
    TestAuthority a(folder, password);
    createCa(folder, a, QStringLiteral("rsa2048"));
    QVERIFY(a.ca.createRequest().done());
    QVERIFY(a.ca.issueCertificate({ QStringLiteral("E-mail"), 30 }).done());

    // For an E-mail certificate, the name given follows the "email_keys_" prefix in the file name.
    const Outcome saved = a.ca.exportPkcs12(QStringLiteral("Mario"), QStringLiteral("export secret"), Pkcs12Format(format));
    QVERIFY2(saved.done(), qPrintable(saved.details));
    QCOMPARE(saved.message, QStringLiteral("The file 'email_keys_Mario.p12' has been created in the temporary directory."));
    QCOMPARE(folder.mode(QStringLiteral("temporary/email_keys_Mario.p12")), 0600);
    const Pkcs12Reading reading = readPkcs12(saved.path, QStringLiteral("export secret"));
    QCOMPARE(reading.exitCode, 0);
    // Each expected line may appear anywhere in the info text; the whole text is printed on
    // failure.
    for (const QString& line : protection)
        QVERIFY2(reading.info.contains(line), qPrintable(reading.info));
    // The certificate with its key, and the CA certificate.
    const QByteArrayList certificates = pemCertificates(reading.content);
    QCOMPARE(certificates.size(), 2);
    // The checks use contains, not positions, so the order of the two certificates inside the
    // bundle does not matter.
    QVERIFY(certificates.contains(pemCertificates(folder.read(QStringLiteral("temporary/cert.cer"))).at(0)));
    QVERIFY(certificates.contains(pemCertificates(folder.read(QStringLiteral("cacert.pem"))).at(0)));
    // The key in the bundle matches temporary/key.pem when openssl derives the same public key
    // from both: one from the -nodes dump on standard input, one from the file by path.
    QCOMPARE(publicKeyOf({ QStringLiteral("pkey"), QStringLiteral("-pubout") }, reading.content),
        publicKeyOf({ QStringLiteral("pkey"), QStringLiteral("-pubout"), QStringLiteral("-in"),
            folder.path(QStringLiteral("temporary/key.pem")) }));
    // A wrong password must make the -info run exit with non-zero.
    QVERIFY(readPkcs12(saved.path, QStringLiteral("another")).exitCode != 0);
}

// issueNewCertificate, given an output folder, a key type and a bundle request, must write exactly
// four files named after the common name. The chain file must hold 01.pem then cacert.pem. The
// bundle must use the compatible format (MAC: sha1) and be unreadable by group and others.
void TestChainAndPkcs12::newCertificateWithChainAndPkcs12()
{
    TestFolder folder;
    TestAuthority a(folder, password);
    createCa(folder, a, QStringLiteral("ec-p384"));
    QTemporaryDir out;
    const QString p12 = out.filePath(QStringLiteral("bundle.p12"));
    CertificateAuthority::NewCertificate request { QStringLiteral("Server"), QStringLiteral("www.example.test"), 30,
        out.path(), KeyTypes::fromName(QStringLiteral("ec-p256")), true, p12, QStringLiteral("p12 secret"),
        Pkcs12Format::Compatible };
    const Outcome issued = a.ca.issueNewCertificate(request);
    QVERIFY2(issued.done(), qPrintable(issued.details));
    // The entry list is sorted by name and compared whole, so any extra file left in the folder
    // fails the test.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
        (QStringList { "bundle.p12", "www.example.test.chain.pem", "www.example.test.key", "www.example.test.pem" }));
    const QByteArray chain = out.filePath(QStringLiteral("www.example.test.chain.pem")).toUtf8();
    QFile chainFile(QString::fromUtf8(chain));
    QVERIFY(chainFile.open(QIODevice::ReadOnly));
    // Comparing lists of normalised blocks ignores line-end differences between the two sources.
    QCOMPARE(pemCertificates(chainFile.readAll()),
        pemCertificates(folder.read(QStringLiteral("certificates/01.pem")) + folder.read(QStringLiteral("cacert.pem"))));
    const Pkcs12Reading reading = readPkcs12(p12, QStringLiteral("p12 secret"));
    QCOMPARE(reading.exitCode, 0);
    QVERIFY2(reading.info.contains(QStringLiteral("MAC: sha1")), qPrintable(reading.info));
    QCOMPARE(pemCertificates(reading.content).size(), 2);
    // Only the group and other read bits are checked; masking with them must leave no flags.
    QCOMPARE(QFileInfo(p12).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestChainAndPkcs12::serverCertificateInATlsHandshake_data()
{
    QTest::addColumn<QString>("caKey");
    QTest::addColumn<QString>("serverKey");
    // Four rows: each CA key kind with each server key kind.
    for (const char* caKey : { "ec-p256", "rsa2048" }) {
        for (const char* serverKey : { "ec-p256", "ed25519" })
            QTest::addRow("%s CA, %s server", caKey, serverKey) << QString::fromLatin1(caKey) << QString::fromLatin1(serverKey);
    }
}

// Issues a localhost server certificate, serves it with openssl s_server and runs the python3
// client, which must accept localhost and refuse the other name.
void TestChainAndPkcs12::serverCertificateInATlsHandshake()
{
    QFETCH(QString, caKey);
    QFETCH(QString, serverKey);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!python.isEmpty(), "python3 is needed (tools/install-deps.sh installs it)");
    TestFolder folder;
    TestAuthority a(folder, password);
    createCa(folder, a, caKey);
    // Clients match the host name against subjectAltName only; the profile is given one here.
    const QString conf = folder.path(baseConf);
    // The search text includes the CRLF line end of the profile; if it does not match exactly, the
    // file is left unchanged and no subjectAltName is added.
    TextFile::replaceContent(conf,
        TextFile::readAll(conf).replace("extendedKeyUsage = serverAuth\r\n",
            "extendedKeyUsage = serverAuth\r\nsubjectAltName = DNS:localhost\r\n"));
    QTemporaryDir out;
    const Outcome issued = a.ca.issueNewCertificate(
        { QStringLiteral("Server"), QStringLiteral("localhost"), 30, out.path(), KeyTypes::fromName(serverKey) });
    QVERIFY2(issued.done(), qPrintable(issued.details));

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port. -naccept 2 ends the server after the client's two
    // connections. -www answers each connection with a status page.
    server.start(systemOpenSsl(),
        { QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"), QStringLiteral("-naccept"),
            QStringLiteral("2"), QStringLiteral("-www"), QStringLiteral("-cert"), out.filePath(QStringLiteral("localhost.pem")),
            QStringLiteral("-key"), out.filePath(QStringLiteral("localhost.key")) });
    QByteArray said;
    // Reads until the output contains ACCEPT and ends in a newline, so the port line is complete.
    // Each wait allows 60 seconds and shows what was read if it runs out.
    while (!said.contains("ACCEPT") || !said.endsWith('\n')) {
        QVERIFY2(server.waitForReadyRead(60000), said.constData());
        said += server.readAll();
    }
    const QByteArray acceptLine = said.mid(said.indexOf("ACCEPT")).split('\n').constFirst();
    const QString port = QString::fromLatin1(acceptLine.mid(acceptLine.lastIndexOf(':') + 1)).trimmed();

    int exitCode = -1;
    QString errors;
    const QByteArray answers = runProgram(python,
        { QStringLiteral("-c"), QString::fromLatin1(tlsClient), port, folder.path(QStringLiteral("cacert.pem")),
            QStringLiteral("localhost") },
        {}, &exitCode, {}, &errors);
    // The server is killed before any check can return early, so the process never outlives the
    // test.
    server.kill();
    server.waitForFinished();
    QVERIFY2(exitCode == 0, qPrintable(errors));
    // Two lines, one for each name the client tries: the first must connect, and the second must
    // fail on the host name.
    const QByteArrayList lines = answers.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("ok TLS"), answers.constData());
    QVERIFY2(lines.at(1).startsWith("refused Hostname mismatch"), answers.constData());
}

QTEST_GUILESS_MAIN(TestChainAndPkcs12)
#include "tst_chainandpkcs12.moc"
