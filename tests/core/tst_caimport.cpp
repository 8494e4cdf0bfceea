// Import of a CA made elsewhere: its key stored only encrypted under the CA key password, its certificate
// checked, and every refusal leaving the working folder exactly as it was.
#include "core/config/SettingsFile.h"
#include "core/operations/CaImport.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString password = QStringLiteral("ca secret");
const QString oldPassword = QStringLiteral("old pass");

// Every file of the folder, hidden ones too, with its bytes.
QMap<QString, QByteArray> snapshot(const TestFolder& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder.root()).relativeFilePath(path);
        // The journal records every try, a refused one too.
        if (relative.startsWith(QLatin1String("journal.")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(relative, file.readAll());
    }
    return files;
}

// The public key of a certificate, or of a key opened with `keyPassword`.
QByteArray publicKey(const QString& file, const QString& keyPassword = {})
{
    if (file.endsWith(QLatin1String(".crt")) || file.endsWith(QLatin1String("cacert.pem")))
        return runProgram(systemOpenSsl(),
                          { QStringLiteral("x509"), QStringLiteral("-in"), file, QStringLiteral("-noout"),
                            QStringLiteral("-pubkey") });
    return runProgram(systemOpenSsl(),
                      { QStringLiteral("pkey"), QStringLiteral("-in"), file, QStringLiteral("-passin"),
                        QStringLiteral("stdin"), QStringLiteral("-pubout") },
                      {}, nullptr, keyPassword.toUtf8() + '\n');
}

} // namespace

class TestCaImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imported_data();
    void imported();
    void intermediateWithItsChain();
    void openSslCaFolder();
    void refused_data();
    void refused();
    void databaseLines_data();
    void databaseLines();

private:
    void openSsl(const QStringList& arguments);
    QString source(const char* name) const { return m_sources.path() + QLatin1Char('/') + QLatin1String(name); }
    CaImportRequest fromFiles(const char* key, const char* certificate, const QString& keyPassword = {}) const
    {
        CaImportRequest request;
        request.keyFile = source(key);
        request.certificateFile = source(certificate);
        request.keyPassword = keyPassword;
        return request;
    }

    QTemporaryDir m_sources;
};

void TestCaImport::openSsl(const QStringList& arguments)
{
    int status = -1;
    QString errors;
    runProgram(systemOpenSsl(), arguments, m_sources.path(), &status, {}, &errors);
    if (status != 0)
        qFatal("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(errors));
}

// A root with its key encrypted, an intermediate under it, a server certificate, made by openssl alone.
void TestCaImport::initTestCase()
{
    QFile conf(source("fixture.cnf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[ req ]\ndistinguished_name = dn\n[ dn ]\n"
               "[ ca ]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
               "subjectKeyIdentifier = hash\n"
               "[ leaf ]\nbasicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n");
    conf.close();
    const QStringList ec { QStringLiteral("-newkey"),  QStringLiteral("ec"),
                           QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                           QStringLiteral("-config"),  QStringLiteral("fixture.cnf") };
    openSsl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
            + QStringList { QStringLiteral("-keyout"), QStringLiteral("root.key"), QStringLiteral("-passout"),
                            QStringLiteral("pass:") + oldPassword, QStringLiteral("-subj"),
                            QStringLiteral("/C=DE/CN=Old Root"), QStringLiteral("-extensions"), QStringLiteral("ca"),
                            QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-out"),
                            QStringLiteral("root.crt") });
    for (const QString& name : { QStringLiteral("intermediate"), QStringLiteral("leaf") }) {
        openSsl(QStringList { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-noenc") } + ec
                + QStringList { QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-subj"),
                                QStringLiteral("/CN=Old ") + name, QStringLiteral("-out"),
                                name + QStringLiteral(".csr") });
        openSsl({ QStringLiteral("x509"),
                  QStringLiteral("-req"),
                  QStringLiteral("-in"),
                  name + QStringLiteral(".csr"),
                  QStringLiteral("-CA"),
                  QStringLiteral("root.crt"),
                  QStringLiteral("-CAkey"),
                  QStringLiteral("root.key"),
                  QStringLiteral("-passin"),
                  QStringLiteral("pass:") + oldPassword,
                  QStringLiteral("-set_serial"),
                  name == QLatin1String("leaf") ? QStringLiteral("3") : QStringLiteral("2"),
                  QStringLiteral("-extfile"),
                  QStringLiteral("fixture.cnf"),
                  QStringLiteral("-extensions"),
                  name == QLatin1String("leaf") ? QStringLiteral("leaf") : QStringLiteral("ca"),
                  QStringLiteral("-days"),
                  QStringLiteral("1000"),
                  QStringLiteral("-out"),
                  name + QStringLiteral(".crt") });
    }
    openSsl({ QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("root.crt"),
              QStringLiteral("-inkey"), QStringLiteral("root.key"), QStringLiteral("-passin"),
              QStringLiteral("pass:") + oldPassword, QStringLiteral("-passout"), QStringLiteral("pass:p12 pass"),
              QStringLiteral("-out"), QStringLiteral("root.p12") });
}

void TestCaImport::imported_data()
{
    QTest::addColumn<CaImportRequest>("request");
    QTest::newRow("key and certificate") << fromFiles("root.key", "root.crt", oldPassword);
    CaImportRequest pkcs12;
    pkcs12.source = CaImportRequest::Source::Pkcs12;
    pkcs12.pkcs12File = source("root.p12");
    pkcs12.keyPassword = QStringLiteral("p12 pass");
    QTest::newRow("PKCS#12") << pkcs12;
}

void TestCaImport::imported()
{
    QFETCH(CaImportRequest, request);
    TestFolder folder;
    TestCa::create(folder, password);
    TestCa::issue(folder, QStringLiteral("old.example"), password);
    request.replace = true;
    TestAuthority a(folder, password);
    const Outcome outcome = a.ca.importCa(request);
    QVERIFY2(outcome.done(), qPrintable(outcome.message + QLatin1Char('\n') + outcome.details));
    QCOMPARE(outcome.message, QStringLiteral("The CA has been imported."));
    QCOMPARE(outcome.path, folder.path(QStringLiteral("cacert.pem")));

    // Stored only encrypted, owner-only, under Tessaro's password and not the old one.
    const QByteArray key = folder.read(QStringLiteral("private/cakey.pem"));
    QVERIFY(key.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    QCOMPARE(folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    QCOMPARE(publicKey(folder.path(QStringLiteral("private/cakey.pem")), password), publicKey(source("root.crt")));
    QVERIFY(publicKey(folder.path(QStringLiteral("private/cakey.pem")), oldPassword).isEmpty());
    QCOMPARE(publicKey(folder.path(QStringLiteral("cacert.pem"))), publicKey(source("root.crt")));
    // Nothing of the CA it replaced, nor any work file, is left.
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QCOMPARE(QDir(folder.path(QStringLiteral("certificates"))).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(folder.path(QStringLiteral("private"))).entryList(QDir::Files), QStringList { "cakey.pem" });
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem.new")));
    // The certificate data take the CA's country, so the CA's policy lets them through.
    QCOMPARE(SettingsFile::value(folder.path(QStringLiteral("configurations/openssl_base.conf")),
                                 QStringLiteral("countryName_default")),
             QStringLiteral("DE"));
    QVERIFY(a.ca.createRequest().done());
    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("Server"), 30 });
    QVERIFY2(issued.done(), qPrintable(issued.message + QLatin1Char('\n') + issued.details));
    QCOMPARE(TestCa::verify(folder, QStringLiteral("temporary/cert.cer"), { QStringLiteral("-x509_strict") }), 0);
    QVERIFY(a.ca.issueRevocationList().done());
}

void TestCaImport::intermediateWithItsChain()
{
    TestFolder folder;
    TestCa::chooseData(folder);
    TestAuthority a(folder, password);
    CaImportRequest request = fromFiles("intermediate.key", "intermediate.crt");
    request.chainFile = source("root.crt");
    const Outcome outcome = a.ca.importCa(request);
    QVERIFY2(outcome.done(), qPrintable(outcome.message + QLatin1Char('\n') + outcome.details));
    QFile root(source("root.crt"));
    QVERIFY(root.open(QIODevice::ReadOnly));
    QCOMPARE(folder.read(QStringLiteral("cachain.pem")), root.readAll());
    // A CA without a country issues under the policy that asks for none.
    QCOMPARE(
        SettingsFile::value(folder.path(QStringLiteral("configurations/openssl_base.conf")), QStringLiteral("policy")),
        QStringLiteral("policy_anything"));
    QVERIFY(a.ca.createRequest().done());
    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("Server"), 30 });
    QVERIFY2(issued.done(), qPrintable(issued.message + QLatin1Char('\n') + issued.details));
    int status = -1;
    QString said;
    runProgram(systemOpenSsl(),
               { QStringLiteral("verify"), QStringLiteral("-x509_strict"), QStringLiteral("-CAfile"),
                 source("root.crt"), QStringLiteral("-untrusted"), folder.path(QStringLiteral("cacert.pem")),
                 folder.path(QStringLiteral("temporary/cert.cer")) },
               {}, &status, {}, &said);
    QVERIFY2(status == 0, qPrintable(said));
}

// A folder as OpenSSL's ca keeps it: cacert.pem, private/cakey.pem, newcerts/, serial and crlnumber.
void TestCaImport::openSslCaFolder()
{
    QTemporaryDir caFolder;
    auto put = [&caFolder](const QString& name, const QByteArray& content) {
        QDir().mkpath(QFileInfo(caFolder.filePath(name)).absolutePath());
        QFile file(caFolder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    put(QStringLiteral("cacert.pem"), bytesOf(source("root.crt")));
    put(QStringLiteral("private/cakey.pem"), bytesOf(source("root.key")));
    put(QStringLiteral("newcerts/03.pem"), bytesOf(source("leaf.crt")));
    put(QStringLiteral("index.txt"),
        "V\t300101000000Z\t\t03\tunknown\t/CN=Old leaf\nV\t300101000000Z\t\t0A\tunknown\t/CN=Lost\n");
    put(QStringLiteral("serial"), "0B\n");
    put(QStringLiteral("crlnumber"), "05\n");

    TestFolder folder;
    TestAuthority a(folder, password);
    CaImportRequest request;
    request.source = CaImportRequest::Source::Folder;
    request.folder = caFolder.path();
    request.keyPassword = oldPassword;
    const Outcome outcome = a.ca.importCa(request);
    QVERIFY2(outcome.done(), qPrintable(outcome.message + QLatin1Char('\n') + outcome.details));
    QCOMPARE(outcome.message, QStringLiteral("The CA has been imported with 2 certificates, 0 of them revoked."));
    QCOMPARE(outcome.warning,
             QStringLiteral(
                 "No certificate file was found in %1 for these serials, listed in its database all the same: 0A.")
                 .arg(caFolder.path()));
    QCOMPARE(folder.read(QStringLiteral("certificates/03.pem")), bytesOf(source("leaf.crt")));
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("0B\r\n"));
    QCOMPARE(folder.read(QStringLiteral("crlnumber.txt")), QByteArray("05\n"));

    // Tessaro revokes an imported certificate, and its list goes on from the folder's number.
    QVERIFY(a.ca.revoke(QStringLiteral("03"), QStringLiteral("superseded")).done());
    QVERIFY(a.ca.issueRevocationList().done());
    const QByteArray crl
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("crl"), QStringLiteral("-in"), folder.path(QStringLiteral("revocationslist.crl")),
                       QStringLiteral("-noout"), QStringLiteral("-crlnumber") });
    QCOMPARE(crl.trimmed(), QByteArray("crlNumber=0x05"));
    QCOMPARE(folder.read(QStringLiteral("crlnumber.txt")), QByteArray("06\n"));
    QCOMPARE(a.ca.certificates().constFirst().status, 'R');
}

void TestCaImport::refused_data()
{
    QTest::addColumn<CaImportRequest>("request");
    QTest::addColumn<bool>("caThere");
    QTest::addColumn<QString>("message");
    const QString nothing = QStringLiteral(" Nothing was imported.");
    QTest::newRow("wrong key password")
        << fromFiles("root.key", "root.crt", QStringLiteral("wrong")) << false
        << QStringLiteral("The key password is wrong: %1 cannot be decrypted with it.").arg(source("root.key"))
            + nothing;
    QTest::newRow("key of another certificate")
        << fromFiles("leaf.key", "root.crt") << false
        << QStringLiteral("The key %1 does not belong to the certificate %2: their public keys differ.")
                .arg(source("leaf.key"), source("root.crt"))
            + nothing;
    QTest::newRow("no CA") << fromFiles("leaf.key", "leaf.crt") << false
                           << QStringLiteral("The certificate of %1 is not a CA certificate: it must say CA:TRUE and "
                                             "allow certificate signing (keyCertSign).")
                                  .arg(source("leaf.crt"))
            + nothing;
    QTest::newRow("intermediate without its chain")
        << fromFiles("intermediate.key", "intermediate.crt") << false
        << QStringLiteral("The CA certificate of %1 is not a valid self-signed root: for an intermediate CA, give the "
                          "certificates above it up to the root as the chain file.")
                .arg(source("intermediate.crt"))
            + nothing;
    CaImportRequest wrongChain = fromFiles("intermediate.key", "intermediate.crt");
    wrongChain.chainFile = source("leaf.crt");
    QTest::newRow("chain that leads nowhere")
        << wrongChain << false
        << QStringLiteral(
               "The CA certificate of %1 does not verify through the chain file %2 up to a self-signed root.")
                .arg(source("intermediate.crt"), source("leaf.crt"))
            + nothing;
    CaImportRequest pkcs12;
    pkcs12.source = CaImportRequest::Source::Pkcs12;
    pkcs12.pkcs12File = source("root.p12");
    pkcs12.keyPassword = QStringLiteral("wrong");
    QTest::newRow("wrong PKCS#12 password")
        << pkcs12 << false
        << QStringLiteral("The password of the PKCS#12 file is wrong, or %1 is not a PKCS#12 file.")
                .arg(source("root.p12"))
            + nothing;
    QTest::newRow("a CA there") << fromFiles("root.key", "root.crt", oldPassword) << true << QString();
    CaImportRequest folder;
    folder.source = CaImportRequest::Source::Folder;
    folder.folder = source("pki");
    QTest::newRow("database line") << folder << false
                                   << QStringLiteral("The database %1 cannot be imported: line 2 has 5 fields instead "
                                                     "of 6.")
                                          .arg(source("pki/index.txt"));
}

void TestCaImport::refused()
{
    QFETCH(CaImportRequest, request);
    QFETCH(bool, caThere);
    QFETCH(QString, message);
    // A folder whose second database line lost a field.
    QDir().mkpath(source("pki/private"));
    QFile::copy(source("root.crt"), source("pki/ca.crt"));
    QFile::copy(source("root.key"), source("pki/private/ca.key"));
    QFile index(source("pki/index.txt"));
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("V\t300101000000Z\t\t02\tunknown\t/CN=a\nV\t300101000000Z\t03\tunknown\t/CN=b\n");
    index.close();

    TestFolder folder;
    if (caThere) {
        TestCa::create(folder, password);
        TestCa::issue(folder, QStringLiteral("kept.example"), password);
        message = QStringLiteral("A CA already exists in %1: importing a CA replaces it and deletes every certificate "
                                 "it issued, and was not asked to. Nothing was imported.")
                      .arg(folder.root());
    }
    TestAuthority a(folder, password);
    const QMap<QString, QByteArray> before = snapshot(folder);
    const Outcome outcome = a.ca.importCa(request);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.status, Outcome::Status::Refused);
    QCOMPARE(outcome.title, QStringLiteral("Import a CA"));
    QCOMPARE(snapshot(folder), before);
}

void TestCaImport::databaseLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("revoked");
    const QByteArray good = "V\t300101000000Z\t\t0A\tunknown\t/CN=a\n";
    QTest::newRow("good, last line without its end")
        << good + "R\t300101000000Z\t240101000000Z,keyCompromise\t0B\tunknown\t/CN=b" << QString() << 1;
    QTest::newRow("status") << good + "X\t300101000000Z\t\t0B\tunknown\t/CN=b\n"
                            << QStringLiteral("line 2 has no valid status letter") << 0;
    QTest::newRow("end date") << good + good + "V\tsoon\t\t0B\tunknown\t/CN=b\n"
                              << QStringLiteral("line 3 has no valid end date") << 0;
    QTest::newRow("revoked without date") << QByteArray("R\t300101000000Z\t\t0B\tunknown\t/CN=b\n")
                                          << QStringLiteral("line 1 has no valid revocation date") << 0;
    QTest::newRow("valid with a date") << QByteArray("V\t300101000000Z\t240101000000Z\t0B\tunknown\t/CN=b\n")
                                       << QStringLiteral("line 1 has no valid revocation date") << 0;
    QTest::newRow("serial") << good + "V\t300101000000Z\t\tzz\tunknown\t/CN=b\n"
                            << QStringLiteral("line 2 has no valid serial number") << 0;
}

void TestCaImport::databaseLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QFETCH(int, revoked);
    const Result<CaImport::DatabaseReading> reading = CaImport::readDatabase(content);
    QCOMPARE(reading.ok() ? QString() : reading.error().message, problem);
    if (problem.isEmpty()) {
        QCOMPARE(reading->revoked, revoked);
        QCOMPARE(reading->serials, (QList<QByteArray> { "0A", "0B" }));
        QVERIFY(reading->content.endsWith('\n'));
    }
    QCOMPARE(CaImport::higherSerial("FF", "0100"), QByteArray("0100"));
    QCOMPARE(CaImport::higherSerial("0A", "09"), QByteArray("0A"));
}

QTEST_GUILESS_MAIN(TestCaImport)
#include "tst_caimport.moc"
