// The CA's publication over plain HTTP on a real CA made by openssl: the database followed as OpenSSL
// changes it, OCSP answers asked by `openssl ocsp`, gnutls' ocsptool and curl (POST and the GET form),
// the CRL and CA certificate fetched by curl with their types and tags, and hostile requests refused.
// Every client talks to the service in this process on 127.0.0.1.
#include "acme/CertificateStatusIndex.h"
#include "acme/OcspResponder.h"
#include "acme/PublicationService.h"
#include "core/trust/CaShortName.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <cstdio>
#include <openssl/ocsp.h>

namespace
{

// Passphrase of the CA key in every folder made here; each openssl call that needs the key reads
// it from standard input ("-passin stdin"), so callers pass it followed by a newline.
const QString caPassword = QStringLiteral("ca secret");
// Both paths are relative to a folder's root; openssl runs with the root as its working directory,
// and responderFiles turns them into full paths for the responder.
const QString responderCertificate = QStringLiteral("ocsp-responder.pem");
const QString responderKey = QStringLiteral("private/ocsp-responder-key.pem");

// Result of a client run; exitCode stays -1 when the process did not exit normally, as after the
// kill on timeout below.
struct Run {
    int exitCode = -1;
    QString output; // standard output and error
};

// Runs a client while the event loop goes on, so that the service in this process answers it.
Run runClient(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Merged channels put the client's error messages into output as well, so failure messages and
    // the text checks see both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Closing standard input at once gives any client that reads it an end of file instead of a
    // wait.
    process.closeWriteChannel();
    // qWaitFor keeps the event loop turning while it waits, which is what lets the
    // PublicationService in this process accept and answer the client; a blocking wait would leave
    // its sockets unserved. The bound is 120000 ms, two minutes.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000)) {
        // On timeout the client is killed and reaped; its exit status is then not NormalExit, so
        // exitCode reads -1.
        process.kill();
        process.waitForFinished();
    }
    // Read after the process has finished, so output holds everything it wrote on both channels.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromLocal8Bit(process.readAll()) };
}

// Runs openssl in the folder's root and fails the test when it exits non-zero. A failed QVERIFY2
// returns from this helper only: the test is marked failed, but the caller's next steps still run.
void openssl(const TestFolder& folder, const QStringList& arguments, const QByteArray& input = {})
{
    int status = -1;
    QString errors;
    runProgram(systemOpenSsl(), arguments, folder.root(), &status, input, &errors);
    // The message holds the whole command line and what openssl wrote as errors.
    QVERIFY2(status == 0, qPrintable(arguments.join(QLatin1Char(' ')) + QLatin1Char('\n') + errors));
}

// A delegated responder certificate, as the CA issues it: OCSPSigning, id-pkix-ocsp-nocheck, its own
// P-256 key unencrypted and the owner's alone; `purpose` replaces the extended key usage, and it ends
// `days` from now (0: at once).
void makeResponder(const TestFolder& folder, const QString& purpose = QStringLiteral("OCSPSigning"), int days = 30)
{
    // The extension file makes the responder certificate: `purpose` is written as the extended key
    // usage, "noCheck" adds id-pkix-ocsp-nocheck, and the authority key identifier ties it to the
    // CA's key.
    folder.write(QStringLiteral("temporary/ocsp.ext"),
                 "keyUsage = critical, digitalSignature\nextendedKeyUsage = " + purpose.toLatin1()
                     + "\nnoCheck = ignored\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    // A new P-256 key, unencrypted because of -nodes, goes to responderKey, and its signing
    // request to temporary/ocsp.csr.
    openssl(folder,
            { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
              QStringLiteral("-subj"), QStringLiteral("/CN=Example Root CA OCSP responder"), QStringLiteral("-keyout"),
              responderKey, QStringLiteral("-out"), QStringLiteral("temporary/ocsp.csr") });
    folder.setMode(responderKey, 0600);
    // The CA signs the request with its own key, whose passphrase comes on standard input; -days 0
    // makes a certificate that ends at once, the "ended" case of responderRefusesUnfitSigner.
    openssl(folder,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
              QStringLiteral("temporary/ocsp.csr"), QStringLiteral("-CA"), QStringLiteral("cacert.pem"),
              QStringLiteral("-CAkey"), QStringLiteral("private/cakey.pem"), QStringLiteral("-passin"),
              QStringLiteral("stdin"), QStringLiteral("-set_serial"), QStringLiteral("0x7F000001"),
              QStringLiteral("-days"), QString::number(days), QStringLiteral("-extfile"),
              QStringLiteral("temporary/ocsp.ext"), QStringLiteral("-out"), responderCertificate },
            caPassword.toUtf8() + '\n');
}

// Revokes through openssl ca, which rewrites the CA database with an R line, the revocation time
// and `reason`; the certificate is found by its serial under certificates/.
void revoke(const TestFolder& folder, const QString& serial, const QString& reason)
{
    openssl(folder,
            { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-passin"), QStringLiteral("stdin"),
              QStringLiteral("-config"), QStringLiteral("configurations/openssl_ca.conf"), QStringLiteral("-revoke"),
              QStringLiteral("certificates/%1.pem").arg(serial), QStringLiteral("-crl_reason"), reason },
            caPassword.toUtf8() + '\n');
}

// Full paths in the order the responder takes them: the CA certificate, the responder certificate,
// then its key.
OcspResponder::Files responderFiles(const TestFolder& folder)
{
    return { folder.path(QStringLiteral("cacert.pem")), folder.path(responderCertificate), folder.path(responderKey) };
}

// The responseStatus of a DER OCSPResponse; -1 when it is not one.
int responseStatus(const QByteArray& der)
{
    // d2i_OCSP_RESPONSE moves `read` forward, so a copy of the data pointer is given to it; an
    // empty or unparsable body gives a null response and so -1.
    const unsigned char* read = reinterpret_cast<const unsigned char*>(der.constData());
    OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &read, long(der.size()));
    // The value is the OCSPResponseStatus of RFC 6960: 0 successful, 1 malformedRequest, 3
    // tryLater, 6 unauthorized.
    const int status = response ? OCSP_response_status(response) : -1;
    // Freeing a null response is a no-op in OpenSSL, so the failed parse needs no separate branch.
    OCSP_RESPONSE_free(response);
    return status;
}

} // namespace

// QtTest runs the private slots in the order they are declared here. The slots after initTestCase
// share one CA folder and one service, and issue and revoke keep changing that CA, so a test may
// see certificates left by those before it. chainHoldsTheCertificatesAbove changes the CA for
// whatever follows, which is why it is declared last.
class TestPublication : public QObject
{
    Q_OBJECT

private slots:
    // Builds the shared CA, its responder certificate and CRL, and starts the service before any
    // other slot.
    void initTestCase();

    void shortNameIsTheKeyIdentifier();
    void statusOfDatabaseLines_data();
    void statusOfDatabaseLines();
    void statusFollowsChangedLines_data();
    void statusFollowsChangedLines();
    void indexFollowsRevocation();
    void responderRefusesUnfitSigner_data();
    void responderRefusesUnfitSigner();

    void opensslOcspSeesGoodRevokedUnknown();
    void otherIssuerIsUnauthorized();
    void getFormAnswersCacheably();
    void gnutlsOcsptoolAsks();
    void filesServedWithTypesAndTags_data();
    void filesServedWithTypesAndTags();
    void newListIsServed();
    void hostileRequestsRefused_data();
    void hostileRequestsRefused();
    void closesWhenAsked();
    void chainHoldsTheCertificatesAbove();

private:
    // A certificate issued by the CA; its serial (e.g. "02").
    QString issue(const QString& commonName);
    // Address of a path, which must start with '/', on the service in this process at the port it
    // chose.
    QString url(const QString& path) const;
    // Runs curl quietly against the service and returns its merged output and exit code.
    Run curl(const QStringList& arguments);

    // The shared CA folder; it must outlive m_service, which serves files out of it.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<PublicationService> m_service;
    // The CA's short name, which the service uses in /crl/NAME.crl and /ca/NAME.crt.
    QString m_name;
    QString m_curl;
};

void TestPublication::initTestCase()
{
    m_folder = std::make_unique<TestFolder>();
    // The order matters: the responder is signed by the CA's key and the CRL is made from the CA's
    // database, so the CA must exist first.
    TestCa::create(*m_folder, caPassword);
    makeResponder(*m_folder);
    TestCa::makeCrl(*m_folder, QStringLiteral("revocationslist.crl"), caPassword);
    m_name = CaShortName::ofFile(m_folder->path(QStringLiteral("cacert.pem")));
    PublicationService::Settings settings { m_folder->root(), m_name, responderFiles(*m_folder) };
    // The service is given the folder, the CA's name and the responder files; what it serves in
    // the tests comes from the folder as it is at each request.
    m_service = std::make_unique<PublicationService>(settings);
    // Port 0 lets the system choose a free port; url() reads back the port that was bound.
    QVERIFY(m_service->listen(QHostAddress::LocalHost, 0));
    // An empty signerProblem means the responder took its certificate and key as fit to sign;
    // checked here so that later OCSP failures are not caused by the signer.
    QVERIFY2(m_service->responder().signerProblem().isEmpty(), qPrintable(m_service->responder().signerProblem()));
    m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QVERIFY2(!m_curl.isEmpty(), "curl is not installed (tools/install-deps.sh installs it with the test tools)");
}

QString TestPublication::issue(const QString& commonName)
{
    return TestCa::issue(*m_folder, commonName, caPassword);
}

QString TestPublication::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_service->port()).arg(path);
}

Run TestPublication::curl(const QStringList& arguments)
{
    // -sS hides the progress meter but keeps error messages; the 60 s limit makes curl give up and
    // report it before runClient's two-minute kill.
    return runClient(
        m_curl, QStringList { QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("60") } + arguments,
        m_folder->root());
}

void TestPublication::shortNameIsTheKeyIdentifier()
{
    // As OpenSSL shows the extension: "X509v3 Subject Key Identifier: \n    AB:CD:..."
    const QByteArray shown
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-ext"),
                       QStringLiteral("subjectKeyIdentifier"), QStringLiteral("-in"), QStringLiteral("cacert.pem") },
                     m_folder->root());
    // The identifier is on the second line of the output; e.g. "AB:CD:EF:01:..." becomes
    // "abcdef01...". value(1) yields an empty array when there is no second line, and the size
    // check then fails.
    const QByteArray identifier = shown.split('\n').value(1).trimmed().replace(":", "").toLower();
    QVERIFY(identifier.size() >= 16);
    // The short name must be the first 16 hexadecimal digits, 8 bytes, of the CA's subject key
    // identifier.
    QCOMPARE(m_name, QString::fromLatin1(identifier.left(16)));
    // A certificate of the same key without the extension has the name OpenSSL's hash would give it.
    openssl(*m_folder,
            { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"), QStringLiteral("-key"),
              QStringLiteral("private/cakey.pem"), QStringLiteral("-passin"), QStringLiteral("stdin"),
              QStringLiteral("-subj"), QStringLiteral("/CN=No identifier"), QStringLiteral("-addext"),
              QStringLiteral("subjectKeyIdentifier=none"), QStringLiteral("-addext"),
              QStringLiteral("authorityKeyIdentifier=none"), QStringLiteral("-out"),
              QStringLiteral("temporary/without-identifier.pem") },
            caPassword.toUtf8() + '\n');
    // Confirms that the certificate without an identifier was written, so an empty name cannot
    // pass the next comparison by accident.
    QVERIFY(!m_folder->read(QStringLiteral("temporary/without-identifier.pem")).isEmpty());
    // With no identifier in the certificate, the name must come out of the same key and equal the
    // CA's name.
    QCOMPARE(CaShortName::ofFile(m_folder->path(QStringLiteral("temporary/without-identifier.pem"))), m_name);
    // Input that is not a certificate gives an empty name rather than an error.
    QCOMPARE(CaShortName::of("not a certificate"), QString());
}

void TestPublication::statusOfDatabaseLines_data()
{
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<QByteArray>("serial"); // hexadecimal
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("revokedAt"); // ISO, UTC
    QTest::addColumn<int>("reason");

    const int good = int(CertificateStatusIndex::State::Good);
    const int revoked = int(CertificateStatusIndex::State::Revoked);
    const int unknown = int(CertificateStatusIndex::State::Unknown);
    // Lines are in OpenSSL's database form, split by tabs: state letter, expiry, revocation time
    // with an optional reason, hexadecimal serial, file name and subject.
    const QByteArray valid = "V\t361231235959Z\t\t0A\tunknown\t/CN=a\n";
    QTest::newRow("valid") << valid << QByteArray("0A") << good << QString() << -1;
    // "000A" decodes to the bytes 00 00 0A; the index must drop leading zero bytes and find the
    // line of serial 0A.
    QTest::newRow("leading zeros do not count") << valid << QByteArray("000A") << good << QString() << -1;
    QTest::newRow("never issued") << valid << QByteArray("0B") << unknown << QString() << -1;
    // An expired line (E) still answers good: expiry does not change the revocation status.
    QTest::newRow("expired is good") << QByteArray("E\t200101000000Z\t\t0C\tunknown\t/CN=c\n") << QByteArray("0C")
                                     << good << QString() << -1;
    // "250102030405Z" is a UTCTime, 2025-01-02 03:04:05 UTC; the CR before the LF must not spoil
    // the line, and with no reason the reason is -1.
    QTest::newRow("revoked, CR LF, no reason")
        << QByteArray("R\t361231235959Z\t250102030405Z\t10\tunknown\t/CN=d\r\n") << QByteArray("10") << revoked
        << QStringLiteral("2025-01-02T03:04:05Z") << -1;
    // keyCompromise maps to reason code 1 of RFC 5280.
    QTest::newRow("revoked with reason") << QByteArray(
        "R\t361231235959Z\t250102030405Z,keyCompromise\t11\tunknown\t/CN=e\n")
                                         << QByteArray("11") << revoked << QStringLiteral("2025-01-02T03:04:05Z") << 1;
    // A four-digit year, a GeneralizedTime past 2050, must be read as well, and the reason name is
    // matched regardless of case: SUPERSEDED gives 4.
    QTest::newRow("reason of another case, after 2050")
        << QByteArray("R\t20601231235959Z\t20510102030405Z,SUPERSEDED\t12\tunknown\t/CN=f\n") << QByteArray("12")
        << revoked << QStringLiteral("2051-01-02T03:04:05Z") << 4;
    // A hold carries a third field, its instruction; the reason is certificateHold, 6.
    QTest::newRow("hold with its instruction")
        << QByteArray("R\t361231235959Z\t250102030405Z,holdInstruction,holdInstructionReject\t13\tunknown\t/CN=g\n")
        << QByteArray("13") << revoked << QStringLiteral("2025-01-02T03:04:05Z") << 6;
    // The database writes serial 123 with an odd number of digits; asked as the bytes 01 23, it
    // must still be found, although its line lacks a final LF.
    QTest::newRow("odd digits, last line without LF") << QByteArray(valid + "V\t361231235959Z\t\t123\tunknown\t/CN=h")
                                                      << QByteArray("0123") << good << QString() << -1;
    // When a serial has both a revoked and a valid line, the revoked line decides the answer,
    // whichever order they come in.
    QTest::newRow("revocation outweighs a second line")
        << QByteArray("R\t361231235959Z\t250102030405Z,superseded\t14\tunknown\t/CN=i\n"
                      "V\t361231235959Z\t\t14\tunknown\t/CN=i\n")
        << QByteArray("14") << revoked << QStringLiteral("2025-01-02T03:04:05Z") << 4;
    // The first line has an unknown state letter and the second uses spaces instead of tabs;
    // neither may name a certificate, so 15 is unknown.
    QTest::newRow("a line that does not read names nothing")
        << QByteArray("X\t361231235959Z\t\t15\tunknown\t/CN=j\nV 361231235959Z 16\n") << QByteArray("15") << unknown
        << QString() << -1;
    QTest::newRow("a serial that is not hexadecimal")
        << QByteArray("V\t361231235959Z\t\t1G\tunknown\t/CN=k\n") << QByteArray("1G") << unknown << QString() << -1;
}

void TestPublication::statusOfDatabaseLines()
{
    QFETCH(QByteArray, database);
    QFETCH(QByteArray, serial);
    QFETCH(int, state);
    QFETCH(QString, revokedAt);
    QFETCH(int, reason);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), database);
    CertificateStatusIndex index(folder.root());
    // An odd number of digits gets a leading '0' before decoding, e.g. "123" to "0123", the bytes
    // 01 23.
    const CertificateStatusIndex::Status status
        = index.statusOf(QByteArray::fromHex(serial.size() % 2 ? '0' + serial : serial));
    QCOMPARE(int(status.state), state);
    // The time is checked only for revoked rows; revokedAt is in seconds since the epoch and is
    // shown in ISO form in UTC.
    if (!revokedAt.isEmpty())
        QCOMPARE(QDateTime::fromSecsSinceEpoch(status.revokedAt, Qt::UTC).toString(Qt::ISODate), revokedAt);
    // The reason is compared for every row, so good and unknown answers must report -1 as well.
    QCOMPARE(status.reason, reason);
}

void TestPublication::statusFollowsChangedLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("statuses"); // "SERIAL good|revoked|unknown" after the change
    QTest::addColumn<int>("size");

    // A database of serials 01, 02, ... with their letters ('-': no line), each line ended by `end` but
    // the last, ended by `last`.
    const auto database = [](const char* letters, const char* end = "\n", const char* last = "\n") {
        QByteArray lines;
        const int count = int(qstrlen(letters));
        for (int i = 0; i < count; ++i) {
            if (letters[i] == '-')
                continue;
            // Serials are two upper-case hexadecimal digits: i = 9 gives "0A".
            const QByteArray serial = QByteArray::number(i + 1, 16).rightJustified(2, '0').toUpper();
            lines += QByteArray(1, letters[i]) + "\t361231235959Z\t"
                + (letters[i] == 'R' ? "250102030405Z,keyCompromise" : "") + "\t" + serial + "\tunknown\t/CN=" + serial
                + (i + 1 == count ? last : end);
        }
        return lines;
    };
    const QByteArray eight = database("VVVVVVVV");
    // Each row checks the changed line and a neighbour left as it was; size is the number of lines
    // the changed file holds.
    QTest::newRow("a line added") << eight << database("VVVVVVVVV")
                                  << QStringList { QStringLiteral("09 good"), QStringLiteral("01 good") } << 9;
    QTest::newRow("a line revoked in the middle")
        << eight << database("VVVRVVVV")
        << QStringList { QStringLiteral("03 good"), QStringLiteral("04 revoked"), QStringLiteral("05 good") } << 8;
    QTest::newRow("the first line revoked")
        << eight << database("RVVVVVVV") << QStringList { QStringLiteral("01 revoked"), QStringLiteral("02 good") }
        << 8;
    QTest::newRow("the last line taken out")
        << eight << database("VVVVVVV-") << QStringList { QStringLiteral("08 unknown"), QStringLiteral("07 good") }
        << 7;
    QTest::newRow("a line taken out of the middle")
        << eight << database("VV-VVVVV") << QStringList { QStringLiteral("03 unknown"), QStringLiteral("04 good") }
        << 7;
    QTest::newRow("CR LF, the last line without one revoked")
        << database("VVVVVVVV", "\r\n", "") << database("VVVVVVVR", "\r\n", "")
        << QStringList { QStringLiteral("08 revoked"), QStringLiteral("07 good") } << 8;
    // Writing the same content again must change nothing, including the count.
    QTest::newRow("written again the same") << eight << eight << QStringList { QStringLiteral("08 good") } << 8;
    QTest::newRow("most lines changed") << eight << database("RRRRRRR-")
                                        << QStringList { QStringLiteral("02 revoked"), QStringLiteral("08 unknown") }
                                        << 7;
}

void TestPublication::statusFollowsChangedLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, statuses);
    QFETCH(int, size);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), before);
    // The index is built on the old content before the file is replaced, so it must notice the
    // change itself.
    CertificateStatusIndex index(folder.root());
    // As OpenSSL writes it: a new file renamed over the old one.
    folder.write(QStringLiteral("index.txt.new"), after);
    // rename puts a new file in the old one's place, which an index that only watches the old file
    // for changes would miss.
    QVERIFY(::rename(QFile::encodeName(folder.path(QStringLiteral("index.txt.new"))).constData(),
                     QFile::encodeName(folder.path(QStringLiteral("index.txt"))).constData())
            == 0);
    // A state indexes this list, so its order must match the numeric values of State.
    const QStringList words { QStringLiteral("good"), QStringLiteral("revoked"), QStringLiteral("unknown") };
    for (const QString& expected : statuses) {
        const QStringList parts = expected.split(QLatin1Char(' '));
        const CertificateStatusIndex::Status status = index.statusOf(QByteArray::fromHex(parts.at(0).toLatin1()));
        // The serial and the word are compared as one string so a failure message names the
        // serial.
        QCOMPARE(parts.at(0) + QLatin1Char(' ') + words.at(int(status.state)), expected);
    }
    // No wait comes between the rename and these queries, so the first statusOf after it must
    // already answer from the new content.
    QCOMPARE(index.size(), size);
}

void TestPublication::indexFollowsRevocation()
{
    // The new certificate is issued on the shared CA, so its serial differs from those of earlier
    // tests.
    const QString serial = issue(QStringLiteral("followed.example"));
    CertificateStatusIndex index(m_folder->root());
    QCOMPARE(index.statusOf(QByteArray::fromHex(serial.toLatin1())).state, CertificateStatusIndex::State::Good);
    // The spy is set up before the revocation so that the reload it causes is counted.
    QSignalSpy reloaded(&index, &CertificateStatusIndex::reloaded);
    // The seconds before and after the revocation bound the time openssl writes into the database.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    revoke(*m_folder, serial, QStringLiteral("cessationOfOperation"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // Seen by the watcher alone, before anyone asks.
    QTRY_VERIFY_WITH_TIMEOUT(reloaded.count() > 0, 1000);
    const CertificateStatusIndex::Status status = index.statusOf(QByteArray::fromHex(serial.toLatin1()));
    QCOMPARE(status.state, CertificateStatusIndex::State::Revoked);
    // 5 is the RFC 5280 code of cessationOfOperation.
    QCOMPARE(status.reason, 5);
    // The database keeps whole seconds, like currentSecsSinceEpoch, so the revocation time falls
    // within the bracket.
    QVERIFY(status.revokedAt >= before && status.revokedAt <= after);
}

void TestPublication::responderRefusesUnfitSigner_data()
{
    // Each row makes a fresh CA whose signer is missing, has the wrong purpose or has already
    // ended.
    QTest::addColumn<QString>("purpose"); // of the responder certificate; "" for none at all
    QTest::addColumn<int>("days");
    QTest::newRow("no responder certificate") << QString() << 30;
    QTest::newRow("not made for OCSP signing") << QStringLiteral("serverAuth") << 30;
    QTest::newRow("ended") << QStringLiteral("OCSPSigning") << 0;
}

void TestPublication::responderRefusesUnfitSigner()
{
    QFETCH(QString, purpose);
    QFETCH(int, days);
    // A folder of its own, so the shared CA and its responder stay untouched.
    TestFolder folder;
    TestCa::create(folder, caPassword);
    if (!purpose.isEmpty())
        makeResponder(folder, purpose, days);
    CertificateStatusIndex index(folder.root());
    // The responder is built directly, without the service, on the folder's index and signer
    // files.
    OcspResponder responder(index, responderFiles(folder));
    QVERIFY(!responder.signerProblem().isEmpty());
    // -reqout writes the request for serial 1 to a file instead of sending it, so no service is
    // needed.
    openssl(folder,
            { QStringLiteral("ocsp"), QStringLiteral("-issuer"), QStringLiteral("cacert.pem"),
              QStringLiteral("-serial"), QStringLiteral("1"), QStringLiteral("-reqout"),
              QStringLiteral("temporary/request.der") });
    const OcspResponder::Answer answer = responder.answer(folder.read(QStringLiteral("temporary/request.der")));
    QVERIFY(!answer.successful);
    // Without a fit signer, the answer is an unsigned tryLater and is not marked successful.
    QCOMPARE(responseStatus(answer.der), 3); // tryLater
}

void TestPublication::opensslOcspSeesGoodRevokedUnknown()
{
    const QString serial = issue(QStringLiteral("asked.example"));
    const QString certificate = QStringLiteral("certificates/%1.pem").arg(serial);
    // -resp_text prints the response so the checks below can read its hash algorithm, nonce and
    // reason.
    const QStringList ask { QStringLiteral("ocsp"),       QStringLiteral("-issuer"),    QStringLiteral("cacert.pem"),
                            QStringLiteral("-CAfile"),    QStringLiteral("cacert.pem"), QStringLiteral("-url"),
                            url(QStringLiteral("/ocsp")), QStringLiteral("-resp_text") };

    Run run = runClient(systemOpenSsl(), ask + QStringList { QStringLiteral("-cert"), certificate }, m_folder->root());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Response verify OK")), qPrintable(run.output));
    // openssl prints each status as "<certificate file>: good", "revoked" or "unknown".
    QVERIFY2(run.output.contains(certificate + QStringLiteral(": good")), qPrintable(run.output));
    // openssl sends a nonce and checks the one echoed; it warns when there is none.
    QVERIFY2(run.output.contains(QStringLiteral("OCSP Nonce")), qPrintable(run.output));
    QVERIFY2(!run.output.contains(QStringLiteral("WARNING")), qPrintable(run.output));
    // The CA's hashes named with SHA-256 instead of SHA-1.
    run = runClient(systemOpenSsl(),
                    ask + QStringList { QStringLiteral("-sha256"), QStringLiteral("-cert"), certificate },
                    m_folder->root());
    QVERIFY2(run.output.contains(QStringLiteral("Hash Algorithm: sha256")), qPrintable(run.output));
    QVERIFY2(run.output.contains(certificate + QStringLiteral(": good")), qPrintable(run.output));

    // The service, left running, must answer revoked after openssl rewrites the database, without
    // any restart.
    revoke(*m_folder, serial, QStringLiteral("keyCompromise"));
    run = runClient(systemOpenSsl(), ask + QStringList { QStringLiteral("-cert"), certificate }, m_folder->root());
    QVERIFY2(run.output.contains(QStringLiteral("Response verify OK")), qPrintable(run.output));
    QVERIFY2(run.output.contains(certificate + QStringLiteral(": revoked")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Reason: keyCompromise")), qPrintable(run.output));

    // Posted to the responder's address with a slash at its end (the last -url counts).
    run = runClient(systemOpenSsl(),
                    ask
                        + QStringList { QStringLiteral("-url"), url(QStringLiteral("/ocsp/")),
                                        QStringLiteral("-serial"), QStringLiteral("0x7777") },
                    m_folder->root());
    // Serial 0x7777 was never issued, so the answer is a signed unknown that still verifies.
    QVERIFY2(run.output.contains(QStringLiteral("0x7777: unknown")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Response verify OK")), qPrintable(run.output));
}

void TestPublication::otherIssuerIsUnauthorized()
{
    // A certificate named as issued by the responder's certificate: its name and key hashes are not the CA's.
    const Run run = runClient(systemOpenSsl(),
                              { QStringLiteral("ocsp"), QStringLiteral("-issuer"), responderCertificate,
                                QStringLiteral("-serial"), QStringLiteral("1"), QStringLiteral("-url"),
                                url(QStringLiteral("/ocsp")) },
                              m_folder->root());
    // openssl reports the responseStatus; 6 is unauthorized, with no signed body.
    QVERIFY2(run.output.contains(QStringLiteral("Responder Error: unauthorized (6)")), qPrintable(run.output));
}

void TestPublication::getFormAnswersCacheably()
{
    const QString serial = issue(QStringLiteral("fetched.example"));
    const QString certificate = QStringLiteral("certificates/%1.pem").arg(serial);
    // -no_nonce leaves the nonce out of the request, so the response read back later is checked
    // without one.
    openssl(*m_folder,
            { QStringLiteral("ocsp"), QStringLiteral("-issuer"), QStringLiteral("cacert.pem"), QStringLiteral("-cert"),
              certificate, QStringLiteral("-no_nonce"), QStringLiteral("-reqout"),
              QStringLiteral("temporary/get-request.der") });
    // URL-encoded base64 (appendix A of RFC 6960): '/', '+' and '=' percent-encoded.
    const QByteArray encoded
        = m_folder->read(QStringLiteral("temporary/get-request.der")).toBase64().toPercentEncoding();
    // -D - sends the response headers to standard output, where output catches them, and -o writes
    // the body to a file for openssl.
    const Run fetched = curl({ QStringLiteral("-D"), QStringLiteral("-"), QStringLiteral("-o"),
                               QStringLiteral("temporary/get-response.der"),
                               url(QStringLiteral("/ocsp/") + QString::fromLatin1(encoded)) });
    QVERIFY2(fetched.exitCode == 0, qPrintable(fetched.output));
    // Header names are matched without regard to case, since HTTP does not fix their case.
    QVERIFY2(fetched.output.contains(QStringLiteral("Content-Type: application/ocsp-response"), Qt::CaseInsensitive),
             qPrintable(fetched.output));
    QVERIFY2(fetched.output.contains(QStringLiteral("Cache-Control: max-age="), Qt::CaseInsensitive),
             qPrintable(fetched.output));
    QVERIFY2(fetched.output.contains(QStringLiteral("Expires: "), Qt::CaseInsensitive), qPrintable(fetched.output));
    // -respin reads the saved response instead of asking; it must verify against the CA and report
    // good.
    const Run read
        = runClient(systemOpenSsl(),
                    { QStringLiteral("ocsp"), QStringLiteral("-respin"), QStringLiteral("temporary/get-response.der"),
                      QStringLiteral("-issuer"), QStringLiteral("cacert.pem"), QStringLiteral("-cert"), certificate,
                      QStringLiteral("-no_nonce"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem") },
                    m_folder->root());
    QVERIFY2(read.exitCode == 0, qPrintable(read.output));
    QVERIFY2(read.output.contains(QStringLiteral("Response verify OK")), qPrintable(read.output));
    QVERIFY2(read.output.contains(certificate + QStringLiteral(": good")), qPrintable(read.output));
}

void TestPublication::gnutlsOcsptoolAsks()
{
    // ocsptool is optional; without it the test is skipped, not failed.
    const QString ocsptool = QStandardPaths::findExecutable(QStringLiteral("ocsptool"));
    if (ocsptool.isEmpty())
        QSKIP("gnutls' ocsptool is not installed");
    const QString serial = issue(QStringLiteral("gnutls.example"));
    const QString certificate = QStringLiteral("certificates/%1.pem").arg(serial);
    // --nonce makes ocsptool send a nonce; its checks then need the same nonce in the answer.
    const QStringList ask { QStringLiteral("--ask=") + url(QStringLiteral("/ocsp")),
                            QStringLiteral("--load-issuer"),
                            QStringLiteral("cacert.pem"),
                            QStringLiteral("--load-cert"),
                            certificate,
                            QStringLiteral("--load-trust"),
                            QStringLiteral("cacert.pem"),
                            QStringLiteral("--nonce") };
    Run run = runClient(ocsptool, ask, m_folder->root());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Certificate Status: good")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Verifying OCSP Response: Success")), qPrintable(run.output));
    // The same command asked again after revocation must report revoked with a response that still
    // verifies.
    revoke(*m_folder, serial, QStringLiteral("superseded"));
    run = runClient(ocsptool, ask, m_folder->root());
    QVERIFY2(run.output.contains(QStringLiteral("Certificate Status: revoked")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Verifying OCSP Response: Success")), qPrintable(run.output));
}

void TestPublication::filesServedWithTypesAndTags_data()
{
    QTest::addColumn<QString>("suffix"); // of /crl/NAME or /ca/NAME
    QTest::addColumn<QString>("contentType");
    // The served body must equal what this openssl command writes: the CRL or CA certificate in
    // DER, or the CA certificate in PEM.
    QTest::addColumn<QStringList>("sameAs"); // the openssl command whose output the body must be
    QTest::newRow("CRL") << QStringLiteral("/crl/%1.crl") << QStringLiteral("application/pkix-crl")
                         << QStringList { QStringLiteral("crl"), QStringLiteral("-in"),
                                          QStringLiteral("revocationslist.crl"), QStringLiteral("-outform"),
                                          QStringLiteral("DER") };
    QTest::newRow("CA certificate") << QStringLiteral("/ca/%1.crt") << QStringLiteral("application/pkix-cert")
                                    << QStringList { QStringLiteral("x509"), QStringLiteral("-in"),
                                                     QStringLiteral("cacert.pem"), QStringLiteral("-outform"),
                                                     QStringLiteral("DER") };
    QTest::newRow("CA chain") << QStringLiteral("/ca/%1.pem") << QStringLiteral("application/pem-certificate-chain")
                              << QStringList { QStringLiteral("x509"), QStringLiteral("-in"),
                                               QStringLiteral("cacert.pem") };
}

void TestPublication::filesServedWithTypesAndTags()
{
    QFETCH(QString, suffix);
    QFETCH(QString, contentType);
    QFETCH(QStringList, sameAs);
    // %1 takes the CA's name, e.g. "/crl/%1.crl" becomes "/crl/<name>.crl".
    const QString address = url(suffix.arg(m_name));
    // -D saves the headers and -o the body, so standard output holds only the -w line, "<status>
    // <type>".
    const Run fetched = curl({ QStringLiteral("-D"), QStringLiteral("temporary/headers.txt"), QStringLiteral("-o"),
                               QStringLiteral("temporary/fetched"), QStringLiteral("-w"),
                               QStringLiteral("%{http_code} %{content_type}"), address });
    QCOMPARE(fetched.output, QStringLiteral("200 ") + contentType);
    QCOMPARE(m_folder->read(QStringLiteral("temporary/fetched")),
             runProgram(systemOpenSsl(), sameAs, m_folder->root()));
    const QByteArray headers = m_folder->read(QStringLiteral("temporary/headers.txt"));
    QVERIFY2(headers.contains("Last-Modified: ") && headers.contains("Cache-Control: max-age="), headers.constData());
    const qsizetype tagAt = headers.indexOf("ETag: ");
    QVERIFY2(tagAt >= 0, headers.constData());
    // The tag runs from after the 6 characters of "ETag: " to the CR ending the line, quotes
    // included: "ETag: \"abc\"\r\n" gives "\"abc\"".
    const QString tag = QString::fromLatin1(headers.mid(tagAt + 6, headers.indexOf('\r', tagAt) - tagAt - 6));

    // Sending back the tag it was given must yield 304 with an empty body, a size_download of 0.
    const Run again = curl({ QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                             QStringLiteral("%{http_code} %{size_download}"), QStringLiteral("-H"),
                             QStringLiteral("If-None-Match: ") + tag, address });
    QCOMPARE(again.output, QStringLiteral("304 0"));
    // A tag that does not match must get the full answer.
    const Run other = curl({ QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                             QStringLiteral("%{http_code}"), QStringLiteral("-H"),
                             QStringLiteral("If-None-Match: \"another\""), address });
    QCOMPARE(other.output, QStringLiteral("200"));
    // -I sends HEAD; the status line and content type must be those of GET.
    const Run head = curl({ QStringLiteral("-I"), address });
    QVERIFY2(head.output.startsWith(QStringLiteral("HTTP/1.1 200")), qPrintable(head.output));
    QVERIFY2(head.output.contains(QStringLiteral("Content-Type: ") + contentType), qPrintable(head.output));
}

void TestPublication::newListIsServed()
{
    const QString address = url(QStringLiteral("/crl/%1.crl").arg(m_name));
    // A certificate revoked for affiliationChanged, then a new CRL written over the file the
    // service already publishes.
    const QString serial = issue(QStringLiteral("listed.example"));
    revoke(*m_folder, serial, QStringLiteral("affiliationChanged"));
    TestCa::makeCrl(*m_folder, QStringLiteral("revocationslist.crl"), caPassword);
    // The same address must now return the new list; the service is never told of the change.
    const Run fetched = curl({ QStringLiteral("-o"), QStringLiteral("temporary/new.crl"), address });
    QVERIFY2(fetched.exitCode == 0, qPrintable(fetched.output));
    const QByteArray listed
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("crl"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                       QStringLiteral("temporary/new.crl"), QStringLiteral("-noout"), QStringLiteral("-text") },
                     m_folder->root());
    // The text form lists each revoked certificate as "Serial Number: <serial>" with its reason
    // spelled out.
    QVERIFY2(listed.contains("Serial Number: " + serial.toLatin1()), listed.constData());
    QVERIFY2(listed.contains("Affiliation Changed"), listed.constData());
}

void TestPublication::hostileRequestsRefused_data()
{
    // Every row is expected to be refused by HTTP status, or for OCSP bodies by the OCSP status
    // inside a 200 answer.
    QTest::addColumn<QStringList>("request"); // curl's arguments before the URL
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("ocspStatus"); // of the OCSP response body; -1: none looked at

    const QString crl = QStringLiteral("/crl/%1.crl");
    // --path-as-is stops curl from resolving the dot segments itself, so they reach the service as
    // written.
    QTest::newRow("dot segments") << QStringList { QStringLiteral("--path-as-is") } << QStringLiteral("/crl/../x")
                                  << QStringLiteral("404") << -1;
    // Dot segments are refused even when they would resolve to a file the service publishes.
    QTest::newRow("dot segments to the CRL") << QStringList { QStringLiteral("--path-as-is") }
                                             << QStringLiteral("/ca/../crl/%1.crl") << QStringLiteral("404") << -1;
    // Percent-encoded dot segments are sent as they are by curl, so the service must refuse them
    // too.
    QTest::newRow("encoded dot segments")
        << QStringList() << QStringLiteral("/crl/%2e%2e/%2e%2e/index.txt") << QStringLiteral("404") << -1;
    // A well-formed name that is not this CA's is not found.
    QTest::newRow("another CA's name") << QStringList() << QStringLiteral("/ca/0123456789abcdef.crt")
                                       << QStringLiteral("404") << -1;
    QTest::newRow("the working folder's files")
        << QStringList() << QStringLiteral("/index.txt") << QStringLiteral("404") << -1;
    QTest::newRow("PUT") << QStringList { QStringLiteral("-X"), QStringLiteral("PUT") } << crl << QStringLiteral("405")
                         << -1;
    QTest::newRow("DELETE") << QStringList { QStringLiteral("-X"), QStringLiteral("DELETE") } << crl
                            << QStringLiteral("405") << -1;
    QTest::newRow("POST to a file") << QStringList { QStringLiteral("--data"), QStringLiteral("x") } << crl
                                    << QStringLiteral("405") << -1;
    // /ocsp by GET needs an encoded request after the slash.
    QTest::newRow("GET without a request") << QStringList() << QStringLiteral("/ocsp") << QStringLiteral("405") << -1;
    QTest::newRow("another type") << QStringList { QStringLiteral("--data-binary"), QStringLiteral("x"),
                                                   QStringLiteral("-H"), QStringLiteral("Content-Type: text/plain") }
                                  << QStringLiteral("/ocsp") << QStringLiteral("415") << -1;
    // The body is 200 KiB; the empty "Expect:" stops curl from asking for 100-continue first, so
    // the whole body is sent and must be refused as too large.
    QTest::newRow("oversized body") << QStringList { QStringLiteral("--data-binary"),
                                                     QStringLiteral("@temporary/large.bin"),
                                                     QStringLiteral("-H"),
                                                     QStringLiteral("Content-Type: application/ocsp-request"),
                                                     QStringLiteral("-H"),
                                                     QStringLiteral("Expect:") }
                                    << QStringLiteral("/ocsp") << QStringLiteral("413") << -1;
    // Bodies that do not parse still get HTTP 200, with an OCSP response of status 1,
    // malformedRequest.
    QTest::newRow("garbage OCSP request")
        << QStringList { QStringLiteral("--data-binary"), QStringLiteral("@temporary/garbage.bin"),
                         QStringLiteral("-H"), QStringLiteral("Content-Type: application/ocsp-request") }
        << QStringLiteral("/ocsp") << QStringLiteral("200") << 1;
    QTest::newRow("garbage base64") << QStringList() << QStringLiteral("/ocsp/%21%21not-base64")
                                    << QStringLiteral("200") << 1;
    QTest::newRow("base64 of garbage") << QStringList() << QStringLiteral("/ocsp/MAMCAQE%3D") << QStringLiteral("200")
                                       << 1;
}

void TestPublication::hostileRequestsRefused()
{
    QFETCH(QStringList, request);
    QFETCH(QString, path);
    QFETCH(QString, status);
    QFETCH(int, ocspStatus);
    // Both files are written for every row, since only some rows use them.
    m_folder->write(QStringLiteral("temporary/large.bin"), QByteArray(200 * 1024, 'x'));
    m_folder->write(QStringLiteral("temporary/garbage.bin"), QByteArray::fromHex("3082ffff0102030405"));
    const Run run = curl(request
                         + QStringList { QStringLiteral("-o"), QStringLiteral("temporary/refusal"),
                                         QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                         url(path.contains(QStringLiteral("%1")) ? path.arg(m_name) : path) });
    // The body goes to a file, so output is just the three-digit status from -w.
    QCOMPARE(run.output, status);
    if (ocspStatus >= 0)
        QCOMPARE(responseStatus(m_folder->read(QStringLiteral("temporary/refusal"))), ocspStatus);
    // The service answers normally after it.
    const Run after = curl({ QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                             QStringLiteral("%{http_code}"), url(QStringLiteral("/ca/%1.crt").arg(m_name)) });
    QCOMPARE(after.output, QStringLiteral("200"));
}

void TestPublication::closesWhenAsked()
{
    // A client that reads the answer to the end of the stream (HTTP/1.0, gnutls' ocsptool) is not left
    // waiting for the idle bound.
    QTcpSocket socket;
    // A raw socket controls the request line and headers, which curl would rewrite.
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    QTRY_VERIFY(socket.state() == QAbstractSocket::ConnectedState);
    QByteArray answer;
    // The handler collects data while QTRY below keeps the event loop turning.
    connect(&socket, &QIODevice::readyRead, this, [&] { answer += socket.readAll(); });
    socket.write("GET /ca/" + m_name.toLatin1() + ".crt HTTP/1.0\r\nConnection: close\r\n\r\n");
    // The test waits up to 20 s for the service to close the connection; a close near that bound
    // is what the test guards against.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 20000);
    // Data that came in with the close may not have been delivered by readyRead yet.
    answer += socket.readAll();
    // The answer's status line is HTTP/1.1 even though the request was HTTP/1.0.
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
}

// Last: the CA becomes one under another root for the tests that follow.
void TestPublication::chainHoldsTheCertificatesAbove()
{
    // A self-signed root is saved as cachain.pem; whether it really signed the CA is not checked,
    // only that the service appends it.
    openssl(*m_folder,
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), QStringLiteral("temporary/root-key.pem"), QStringLiteral("-subj"),
              QStringLiteral("/CN=Root above"), QStringLiteral("-out"), QStringLiteral("cachain.pem") });
    // With no -o, curl writes the body to standard output, which becomes output.
    const Run fetched = curl({ url(QStringLiteral("/ca/%1.pem").arg(m_name)) });
    const QByteArray own
        = runProgram(systemOpenSsl(), { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem") },
                     m_folder->root());
    const QByteArray above
        = runProgram(systemOpenSsl(), { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cachain.pem") },
                     m_folder->root());
    // openssl x509 writes each certificate in PEM, so the chain must be the CA certificate
    // followed by the one above it.
    QCOMPARE(fetched.output.toLatin1(), own + above);
}

// QTEST_GUILESS_MAIN gives a QCoreApplication, whose event loop the waits above turn to serve the
// clients.
QTEST_GUILESS_MAIN(TestPublication)
#include "tst_publication.moc"
