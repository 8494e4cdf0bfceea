// The key type boxes of the two data windows, and the main window's chain and compatible PKCS#12
// exports, through the windows with the real openssl.
#include "support/Controls.h"
#include "core/config/KeyTypes.h"
#include "core/config/SettingsFile.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Both paths are relative to the test folder. The CA data window saves to caConf and the
// certificate data window to baseConf, and the caWindow column picks which one a row checks.
const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
// Both key type boxes must list exactly these labels. The whole list is compared in order, so a
// kind that is added, dropped or moved fails the test.
const QStringList offeredLabels
    = { "RSA 2048", "RSA 3072", "RSA 4096", "ECDSA P-256", "ECDSA P-384", "Ed25519" };

// Reads each item's text from index 0 to count()-1, so an empty box gives an empty list.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// What openssl says of a key or certificate's public key algorithm, in a few words.
QString algorithmOf(const TestFolder& folder, const QString& file, const QByteArray& keyPassword = {})
{
    // An empty password reads the file as a certificate through x509. Any other password reads it
    // as a private key through pkey, with the password sent on stdin. That is why callers pass "-"
    // for a key they need read through pkey.
    const QStringList command = keyPassword.isEmpty()
        ? QStringList { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-text"), QStringLiteral("-in"), file }
        : QStringList { QStringLiteral("pkey"), QStringLiteral("-noout"), QStringLiteral("-text"), QStringLiteral("-passin"),
              QStringLiteral("stdin"), QStringLiteral("-in"), file };
    // openssl reads "-passin stdin" as one line, so the password ends with a newline. For x509 the
    // input is the newline alone.
    const QByteArray text = runProgram(systemOpenSsl(), command, folder.root(), nullptr, keyPassword + '\n');
    // Only P-384 and Ed25519 are recognised. Anything else returns the first 200 bytes of
    // openssl's output, so a failed QCOMPARE shows what openssl actually printed.
    if (text.contains("P-384"))
        return QStringLiteral("P-384");
    if (text.contains("ED25519"))
        return QStringLiteral("ED25519");
    return QString::fromLatin1(text.left(200));
}

// The compatibility question the PKCS#12 export must ask. It is compared whole, spacing included.
const QString olderSystemsQuestion = QStringLiteral("Must the PKCS#12 file open on older systems (Windows Server "
                                                    "2016, older Android, macOS keychain, Java 8) ?");

} // namespace

class TestKeyTypeWindows : public QObject {
    Q_OBJECT

private slots:
    void boxesOfferTheKindsAndShowTheSavedOne_data();
    void boxesOfferTheKindsAndShowTheSavedOne();
    void savedKindIsUsedForTheCaKeyAndTheRequest();
    void chainExport();
    void compatiblePkcs12Export();
};

void TestKeyTypeWindows::boxesOfferTheKindsAndShowTheSavedOne_data()
{
    QTest::addColumn<bool>("caWindow");
    QTest::newRow("CA data") << true;
    QTest::newRow("certificate data") << false;
}

void TestKeyTypeWindows::boxesOfferTheKindsAndShowTheSavedOne()
{
    // Each row gets a fresh GuiFixture, so the saved key type of one row cannot leak into the
    // other.
    QFETCH(bool, caWindow);
    GuiFixture f;
    TestCa::chooseData(f.folder);
    f.main.start();
    const QString conf = caWindow ? caConf : baseConf;
    // Opens the chosen window in Configure mode. It is called again after close() to check that
    // the saved kind is read back from the file.
    auto open = [&]() -> QWidget* {
        if (caWindow)
            return f.main.openCaDataDialog(CaDataDialog::Opening::Configure);
        return f.main.openCertificateDataDialog(CertificateDataDialog::Opening::Configure);
    };
    QWidget* window = open();
    QVERIFY(window);
    auto* label = window->findChild<QLabel*>(QStringLiteral("keyTypeLabel"));
    auto* box = window->findChild<QComboBox*>(QStringLiteral("keyTypeBox"));
    QVERIFY(label && box);
    QCOMPARE(label->text(), QStringLiteral("Key type:"));
    QCOMPARE(itemsOf(box), offeredLabels);
    // No key_type is saved yet, so the box shows RSA 2048, the first kind offered.
    QCOMPARE(box->currentText(), QStringLiteral("RSA 2048"));

    // Saving the kind an old file already makes leaves the file as it was.
    auto* save = window->findChild<QPushButton*>(QStringLiteral("saveButton"));
    // Saving with the default kind must write no key_type line, so a file written before the key
    // type existed stays unchanged.
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("Configuration saved !"));
    QVERIFY(!f.folder.read(conf).contains("key_type"));

    box->setCurrentText(QStringLiteral("Ed25519"));
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("Configuration saved !"));
    // The file stores the lower-case name "ed25519", not the box label "Ed25519", so saving maps
    // the label to its stored name.
    QCOMPARE(SettingsFile::value(f.folder.path(conf), QStringLiteral("key_type")), QStringLiteral("ed25519"));
    window->close();
    window = open();
    // The box is looked up again in the newly opened window rather than reused from the closed
    // one.
    box = window->findChild<QComboBox*>(QStringLiteral("keyTypeBox"));
    QCOMPARE(box->currentText(), QStringLiteral("Ed25519"));
    // A subject refused saves no key type either.
    box->setCurrentText(QStringLiteral("RSA 4096"));
    // An empty common name makes the save fail with the required-fields message. The key_type
    // saved before must survive, even though the box now reads RSA 4096.
    window->findChild<QLineEdit*>(QStringLiteral("commonNameBox"))->clear();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("Please insert all the required fields !"));
    QCOMPARE(SettingsFile::value(f.folder.path(conf), QStringLiteral("key_type")), QStringLiteral("ed25519"));
    window->close();
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestKeyTypeWindows::savedKindIsUsedForTheCaKeyAndTheRequest()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    f.main.start();
    // The kinds are written straight through KeyTypes, bypassing the windows. The two files get
    // different kinds, so each window is checked against its own file. Dereferencing fromName
    // relies on both names being known.
    KeyTypes::save(f.folder.path(caConf), *KeyTypes::fromName(QStringLiteral("ec-p384")));
    KeyTypes::save(f.folder.path(baseConf), *KeyTypes::fromName(QStringLiteral("ed25519")));
    // The CA key is created under this password, and algorithmOf later opens private/cakey.pem
    // with the same one.
    f.session.caPassword = QStringLiteral("ca secret");

    // The CA creation window shows the kind, read-only, and makes the CA key of it.
    CaDataDialog* creation = f.main.openCaDataDialog(CaDataDialog::Opening::CreateCa);
    QVERIFY(creation);
    QCOMPARE(control<QComboBox>(creation, "keyTypeBox")->currentText(), QStringLiteral("ECDSA P-384"));
    // In CreateCa mode the box shows the saved kind but is disabled, so the kind can only be
    // changed through Configure.
    QVERIFY(!control<QComboBox>(creation, "keyTypeBox")->isEnabled());
    QTest::mouseClick(control<QPushButton>(creation, "issueButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new key pair for the CA has been created."));
    QCOMPARE(algorithmOf(f.folder, QStringLiteral("private/cakey.pem"), "ca secret"), QStringLiteral("P-384"));
    creation->close();

    CertificateDataDialog* request = f.main.openCertificateDataDialog(CertificateDataDialog::Opening::NewRequest);
    QVERIFY(request);
    QCOMPARE(control<QComboBox>(request, "keyTypeBox")->currentText(), QStringLiteral("Ed25519"));
    QVERIFY(!control<QComboBox>(request, "keyTypeBox")->isEnabled());
    QTest::mouseClick(control<QPushButton>(request, "createRequestButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new request has been created."));
    // "-" is non-empty, which makes algorithmOf read temporary/key.pem as a key through pkey
    // rather than as a certificate.
    QCOMPARE(algorithmOf(f.folder, QStringLiteral("temporary/key.pem"), "-"), QStringLiteral("ED25519"));
    request->close();
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestKeyTypeWindows::chainExport()
{
    GuiFixture f;
    TestCa::create(f.folder);
    // The certificate is issued for "www example", and commonName_default is set to the same name.
    // The chain file is named after it, with the space turned into an underscore:
    // chain_www_example.pem.
    TestCa::issue(f.folder, QStringLiteral("www example"));
    SettingsFile::setValue(
        f.folder.path(baseConf), QStringLiteral("commonName_default"), QStringLiteral("www example"));
    f.startWithPassword();
    QCOMPARE(control<QPushButton>(f.main, "chainButton")->text(), QStringLiteral("Save the certificate chain >>"));
    QVERIFY(control<QPushButton>(f.main, "chainButton")->isEnabled());

    // Scripted answers are queued before the click. Cancel on the notice box must abort with no
    // file written.
    f.toolkit.answerButton(MsgBox::Cancel);
    QTest::mouseClick(control<QPushButton>(f.main, "chainButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        (QStringList { "A file named 'chain_www_example.pem' will \r\nbe created in the temporary directory.",
            "Action aborted." }));
    QVERIFY(!f.folder.exists(QStringLiteral("temporary/chain_www_example.pem")));

    // The boxes from the cancelled attempt are cleared, so texts() holds only this attempt's two
    // boxes.
    f.toolkit.clearShown();
    f.toolkit.answerButton(MsgBox::Ok);
    QTest::mouseClick(control<QPushButton>(f.main, "chainButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        (QStringList { "A file named 'chain_www_example.pem' will \r\nbe created in the temporary directory.",
            "The file 'chain_www_example.pem' has been created in the temporary directory." }));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    // The chain file must be created with mode 0644.
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/chain_www_example.pem")), 0644);
    int exitCode = -1;
    // openssl verify exits 0 only if the chain file's certificate checks out against cacert.pem in
    // the folder root.
    runProgram(systemOpenSsl(),
        { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"),
            QStringLiteral("temporary/chain_www_example.pem") },
        f.folder.root(), &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestKeyTypeWindows::compatiblePkcs12Export()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("Mario Rossi"));
    SettingsFile::setValue(
        f.folder.path(baseConf), QStringLiteral("commonName_default"), QStringLiteral("Mario Rossi"));
    f.startWithPassword();
    // The PKCS#12 button is enabled only for the E-mail type, so the type is switched first.
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    // The answers are used in order: Ok for the notice, Yes to the compatibility question, then
    // the same password twice.
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::Yes);
    f.toolkit.answerPassword(QStringLiteral("pw"));
    f.toolkit.answerPassword(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
    // Index 1 is the second box shown, after the notice. It must be the compatibility question,
    // titled "PKCS#12 format".
    QCOMPARE(f.toolkit.shown().at(1).text, olderSystemsQuestion);
    QCOMPARE(f.toolkit.shown().at(1).title, QStringLiteral("PKCS#12 format"));
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The file 'email_keys_Mario_Rossi.p12' has been created in the temporary directory."));
    QString info;
    int exitCode = -1;
    // The export password "pw" goes to openssl on stdin, and pkcs12 -info writes its description
    // into info for the checks below.
    runProgram(systemOpenSsl(),
        { QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-in"), QStringLiteral("temporary/email_keys_Mario_Rossi.p12") },
        f.folder.root(), &exitCode, "pw\n", &info);
    QCOMPARE(exitCode, 0);
    // Answering Yes must produce a SHA-1 MAC and a triple-DES shrouded key bag. On failure,
    // QVERIFY2 prints the whole info.
    QVERIFY2(info.contains(QStringLiteral("MAC: sha1")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC")), qPrintable(info));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestKeyTypeWindows)
#include "tst_keytypewindows.moc"
