// Key types: where the choice is kept, and every CA key with every certificate key through the whole
// life of a certificate (issued, verified, revoked, listed in a revocation list that verifies).
#include "core/config/KeyTypes.h"
#include "core/config/SettingsFile.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTest>

namespace {

// The CA key is written with this password, which describedKey must pass to read it.
const QString password = QStringLiteral("ca secret");
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
const QString caConf = QStringLiteral("configurations/openssl_ca.conf");

// Unwraps the optional from fromName. It is used only with names that names() lists.
KeyType kind(const char* name) { return *KeyTypes::fromName(QString::fromLatin1(name)); }

// What OpenSSL says of the public key of a certificate or private key file: its algorithm and size or
// curve (the certificate's signature, made by the CA's key, is left out).
QString describedKey(const QString& file, bool certificate, const QString& keyPassword = {})
{
    // A first openssl run extracts the public key: x509 -pubkey for a certificate, pkey -pubout
    // for a key, with the password and a line end fed to -passin stdin. A second run prints that
    // key as text, and markers in the text decide the result. RSA sizes are matched on "(N bit".
    QStringList arguments = certificate
        ? QStringList { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-pubkey") }
        : QStringList { QStringLiteral("pkey"), QStringLiteral("-pubout") };
    if (!keyPassword.isEmpty())
        arguments << QStringLiteral("-passin") << QStringLiteral("stdin");
    const QByteArray publicKey
        = runProgram(systemOpenSsl(), arguments << QStringLiteral("-in") << file, {}, nullptr, keyPassword.toUtf8() + '\n');
    const QString text = QString::fromLatin1(runProgram(systemOpenSsl(),
        { QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-noout"), QStringLiteral("-text") }, {},
        nullptr, publicKey));
    if (text.contains(QStringLiteral("ED25519")))
        return QStringLiteral("Ed25519");
    if (text.contains(QStringLiteral("P-384")))
        return QStringLiteral("ECDSA P-384");
    if (text.contains(QStringLiteral("P-256")))
        return QStringLiteral("ECDSA P-256");
    for (int bits : { 2048, 3072, 4096 }) {
        if (text.contains(QStringLiteral("(%1 bit").arg(bits)))
            return QStringLiteral("RSA %1").arg(bits);
    }
    // No marker matched, so the start of OpenSSL's text is returned for the failing QCOMPARE to
    // show.
    return text.left(400);
}

// Runs openssl in the folder and returns its exit code. That stays −1 unless runProgram sets it.
int openSsl(const TestFolder& folder, const QStringList& arguments)
{
    int exitCode = -1;
    runProgram(systemOpenSsl(), arguments, folder.root(), &exitCode);
    return exitCode;
}

} // namespace

class TestKeyTypes : public QObject {
    Q_OBJECT

private slots:
    void names();
    void storedForm_data();
    void storedForm();
    void savingTheShownKindLeavesAnOldFileAlone();
    void everyCertificateKeyUnderEachCaKey_data();
    void everyCertificateKeyUnderEachCaKey();
    void createRequestMakesTheSavedKind();
};

// Checks the stored names and the labels in the same order. fromName rejects an unoffered size and
// a name in other case.
void TestKeyTypes::names()
{
    QCOMPARE(KeyTypes::names(),
        (QStringList { "rsa2048", "rsa3072", "rsa4096", "ec-p256", "ec-p384", "ed25519" }));
    QStringList labels;
    for (const KeyType& keyType : KeyTypes::offered())
        labels << keyType.label();
    QCOMPARE(labels, (QStringList { "RSA 2048", "RSA 3072", "RSA 4096", "ECDSA P-256", "ECDSA P-384", "Ed25519" }));
    QVERIFY(!KeyTypes::fromName(QStringLiteral("rsa1024")));
    QVERIFY(!KeyTypes::fromName(QStringLiteral("RSA2048")));
}

// The files use CRLF line ends. stored is empty when no offered key_type line is present. shown
// then falls back to the RSA kind of default_bits when that size is offered, and to rsa2048
// otherwise.
void TestKeyTypes::storedForm_data()
{
    QTest::addColumn<QByteArray>("reqSection");
    QTest::addColumn<QString>("stored"); // "" for none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("savedSection"); // the file's lines from [ req ] on, after a save of ec-p384
    const QByteArray other("[ other ]\r\nx = 1\r\n");
    QTest::newRow("as supplied") << QByteArray("[ req ]\r\ndefault_bits = 2048\r\n") << "" << "rsa2048"
                                 << "[ req ]\r\ndefault_bits = 2048\r\nkey_type = ec-p384\r\n" + other;
    QTest::newRow("bits of an offered kind") << QByteArray("[ req ]\r\ndefault_bits = 4096\r\n") << "" << "rsa4096"
                                             << "[ req ]\r\ndefault_bits = 4096\r\nkey_type = ec-p384\r\n" + other;
    QTest::newRow("bits of no offered kind") << QByteArray("[ req ]\r\ndefault_bits = 1024\r\n") << "" << "rsa2048"
                                             << "[ req ]\r\ndefault_bits = 1024\r\nkey_type = ec-p384\r\n" + other;
    // With no default_bits, the save adds a second [ req ] section at the end, after a blank line.
    QTest::newRow("no bits") << QByteArray("[ req ]\r\n") << "" << "rsa2048"
                             << "[ req ]\r\n" + other + "\r\n[ req ]\r\nkey_type = ec-p384\r\n";
    QTest::newRow("key type") << QByteArray("[ req ]\r\nkey_type = ed25519\r\ndefault_bits = 2048\r\n") << "ed25519"
                              << "ed25519"
                              << "[ req ]\r\nkey_type = ec-p384\r\ndefault_bits = 2048\r\n" + other;
    // An unknown key_type is neither stored nor shown, and the save overwrites it in place.
    QTest::newRow("unknown key type")
        << QByteArray("[ req ]\r\ndefault_bits = 3072\r\nkey_type = dsa\r\n") << "" << "rsa3072"
        << "[ req ]\r\ndefault_bits = 3072\r\nkey_type = ec-p384\r\n" + other;
}

// Saves twice in a row. The second save of rsa2048 must replace the line, leaving exactly one
// key_type.
void TestKeyTypes::storedForm()
{
    QFETCH(QByteArray, reqSection);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QByteArray, savedSection);
    TestFolder folder;
    const QByteArray head("[ ca ]\r\ndefault_ca = CA_default\r\n");
    folder.write(baseConf, head + reqSection + "[ other ]\r\nx = 1\r\n");
    const QString file = folder.path(baseConf);
    const std::optional<KeyType> found = KeyTypes::stored(file);
    QCOMPARE(found ? found->name() : QString(), stored);
    QCOMPARE(KeyTypes::shown(file).name(), shown);

    // Saved and read back; the line goes under default_bits, or into a [ req ] section of its own.
    KeyTypes::save(file, kind("ec-p384"));
    QCOMPARE(KeyTypes::stored(file)->name(), QStringLiteral("ec-p384"));
    QCOMPARE(folder.read(baseConf), head + savedSection);
    KeyTypes::save(file, kind("rsa2048"));
    QCOMPARE(KeyTypes::stored(file)->name(), QStringLiteral("rsa2048"));
    QCOMPARE(folder.read(baseConf).count("key_type"), 1);
}

// The folder's own configuration files are read before the save. Saving rsa2048 must leave each
// one byte for byte as it was.
void TestKeyTypes::savingTheShownKindLeavesAnOldFileAlone()
{
    TestFolder folder;
    for (const QString& conf : { baseConf, caConf }) {
        const QByteArray before = folder.read(conf);
        KeyTypes::save(folder.path(conf), kind("rsa2048"));
        QCOMPARE(folder.read(conf), before);
    }
}

// One row per CA key kind. Each row issues a certificate of every offered kind, so 6 × 6 pairs in
// all.
void TestKeyTypes::everyCertificateKeyUnderEachCaKey_data()
{
    QTest::addColumn<QString>("caKey");
    for (const QString& name : KeyTypes::names())
        QTest::newRow(qPrintable(name)) << name;
}

// The CA key and certificate must carry the chosen kind. Each certificate must carry its own kind,
// verify for TLS server use with exit code 0, and then be revoked.
void TestKeyTypes::everyCertificateKeyUnderEachCaKey()
{
    QFETCH(QString, caKey);
    TestFolder folder;
    TestCa::chooseData(folder, "GB"); // the certificate data in the CA's country
    TestAuthority a(folder, password);
    const KeyType caKind = *KeyTypes::fromName(caKey);
    const Outcome created = a.ca.createCa(QStringLiteral("365"), caKind);
    QVERIFY2(created.done(), qPrintable(created.details));
    QCOMPARE(describedKey(folder.path(QStringLiteral("private/cakey.pem")), false, password), caKind.label());
    QCOMPARE(describedKey(folder.path(QStringLiteral("cacert.pem")), true), caKind.label());

    // The certificates' private keys are written here, as <common name>.key.
    QTemporaryDir out;
    QStringList serials;
    for (const KeyType& certificateKind : KeyTypes::offered()) {
        const QString commonName = certificateKind.name() + QStringLiteral(".example.test");
        const Outcome issued
            = a.ca.issueNewCertificate({ QStringLiteral("Server"), commonName, 30, out.path(), certificateKind });
        QVERIFY2(issued.done(), qPrintable(certificateKind.name() + QLatin1Char(' ') + issued.details));
        const QString certificate = folder.path(QStringLiteral("certificates/%1.pem").arg(issued.serial));
        QCOMPARE(describedKey(certificate, true), certificateKind.label());
        QCOMPARE(describedKey(out.filePath(commonName + QStringLiteral(".key")), false), certificateKind.label());
        QCOMPARE(openSsl(folder,
                     { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"),
                         QStringLiteral("-purpose"), QStringLiteral("sslserver"), certificate }),
            0);
        serials << issued.serial;
    }

    for (const QString& serial : std::as_const(serials)) {
        const Outcome revoked = a.ca.revoke(serial, QStringLiteral("superseded"));
        QVERIFY2(revoked.done(), qPrintable(revoked.details));
    }
    const Outcome list = a.ca.issueRevocationList();
    QVERIFY2(list.done(), qPrintable(list.details));
    // The list's signature verifies under the CA certificate, and it names every certificate.
    int exitCode = -1;
    // Passing -CAfile makes openssl check the list's signature, so an exit code of 0 means it
    // verifies under the CA.
    const QByteArray crlText = runProgram(systemOpenSsl(),
        { QStringLiteral("crl"), QStringLiteral("-in"), QStringLiteral("revocationslist.crl"), QStringLiteral("-CAfile"),
            QStringLiteral("cacert.pem"), QStringLiteral("-noout"), QStringLiteral("-text") },
        folder.root(), &exitCode);
    QCOMPARE(exitCode, 0);
    for (const QString& serial : std::as_const(serials)) {
        // The trailing line end keeps one serial from matching as a prefix of a longer one.
        QVERIFY2(crlText.contains("Serial Number: " + serial.toLatin1() + "\n"), qPrintable(serial));
        // With the list checked, each revoked certificate must fail verification with exit code 2.
        QCOMPARE(openSsl(folder,
                     { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"),
                         QStringLiteral("-crl_check"), QStringLiteral("-CRLfile"), QStringLiteral("revocationslist.crl"),
                         QStringLiteral("certificates/%1.pem").arg(serial) }),
            2);
    }
}

// Two kinds are saved in turn, so the second request shows the key is remade with the newly saved
// kind. The key file must be readable and writable by its owner only.
void TestKeyTypes::createRequestMakesTheSavedKind()
{
    TestFolder folder;
    TestCa::chooseData(folder);
    TestAuthority a(folder, password);
    for (const char* name : { "ed25519", "ec-p256" }) {
        KeyTypes::save(folder.path(baseConf), kind(name));
        const Outcome made = a.ca.createRequest();
        QVERIFY2(made.done(), qPrintable(made.details));
        QCOMPARE(describedKey(folder.path(QStringLiteral("temporary/key.pem")), false), kind(name).label());
        QCOMPARE(folder.mode(QStringLiteral("temporary/key.pem")), 0600);
    }
}

QTEST_GUILESS_MAIN(TestKeyTypes)
#include "tst_keytypes.moc"
