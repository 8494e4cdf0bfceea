// CA creation from the main window and the CA settings window, and "Destroy CA data": the files left
// behind, the list, the messages, and an old CA kept whole whenever no new one could be made.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "gui/PasswordDialog.h"
#include "support/TestCa.h"

#include "core/database/CertificateListModel.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QTimer>

using namespace LifecycleSteps;

namespace {

const QString creationError = QStringLiteral("An error has occurred, CA key pair not created .");
const QString confirmation
    = QStringLiteral("Attention. All existing certificates issued with Tessaro will be deleted, confirm ?");

// A CA with two certificates, a current and an archived revocation list and a stray list file.
void makeOldCa(GuiFixture& f)
{
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one.example.com"));
    TestCa::issue(f.folder, QStringLiteral("two.example.com"));
    TestCa::makeCrl(f.folder, QStringLiteral("revocationslist.crl"));
    // The archived list here and the stray old.crl below are removed by both creation and
    // destruction, while temporary/kept.crl is written so those tests can show that the folder
    // temporary is left alone.
    f.folder.write(QStringLiteral("revocations/crl_2024-01-01_00_00_00.crl"), "archived");
    f.folder.write(QStringLiteral("old.crl"), "stray");
    f.folder.write(QStringLiteral("temporary/kept.crl"), "elsewhere");
    // The program starts only once every file is written, so the list it loads already holds both
    // issued certificates; the count check below confirms the fixture before any test relies on
    // it.
    f.startWithPassword();
    QCOMPARE(f.main.certificates().count(), 2);
}

// Every file below the working folder with its content.
QMap<QString, QByteArray> snapshot(const TestFolder& folder)
{
    QMap<QString, QByteArray> files;
    // QDir::Files leaves out the folders themselves, so a folder made or removed empty changes
    // nothing here. QDir::Hidden brings in dot files such as the blocking file of
    // noBackupNothingDestroyed.
    QDirIterator it(folder.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Each key is the path relative to the root, so two snapshots of the same folder compare
        // equal. QMap keeps the keys sorted, so the order the iterator walks in does not matter.
        files.insert(
            QDir(folder.root()).relativeFilePath(path), folder.read(QDir(folder.root()).relativeFilePath(path)));
    }
    // The journal records the failed run too (tst_journal).
    files.remove(QStringLiteral("journal.jsonl"));
    // Both journal files are dropped because they change on every run, failed or not. Without
    // this, every "nothing changed" comparison would fail.
    files.remove(QStringLiteral("journal.head"));
    return files;
}

bool isAes256Key(const TestFolder& folder, const QString& key)
{
    // asn1parse lists the algorithm names of the encrypted key. A key with PBES2 and aes-256-cbc
    // gives true. A key that is not encrypted, or uses another cipher, lacks one of them and gives
    // false.
    const QString parsed = openssl(folder, { QStringLiteral("asn1parse"), QStringLiteral("-in"), key }).output;
    return parsed.contains(QLatin1String(":PBES2")) && parsed.contains(QLatin1String(":aes-256-cbc"));
}

} // namespace

// Each slot builds its own GuiFixture, so no folder, window or scripted answer carries over from
// one test to the next.
class TestCaCreation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void createsACaInAnEmptyFolder();
    void caOfTheSuppliedFilesHoldsOnlyWhatWasTyped();
    void replacesAnExistingCa();
    void keySizeComesFromTheConfiguration();
    void creationGoesOnAfterAFailedReset();
    void confirmationAnsweredNo();
    void confirmationAnsweredYesThenExit();
    void noPasswordOpensThePasswordWindow();
    void failedRunKeepsTheOldCa_data();
    void failedRunKeepsTheOldCa();
    void destroyRemovesTheCa();
    void destroyAnsweredNo();
    void destroyTwiceInARow();
    void destroyWithReadOnlySerialFile();
    void nothingStartsWhileOpenSslRuns();
    void noBackupNothingDestroyed();
};

// Every test runs a real openssl, so the whole run stops at once when systemOpenSsl() gives an
// empty path.
void TestCaCreation::initTestCase() { QVERIFY(!systemOpenSsl().isEmpty()); }

void TestCaCreation::createsACaInAnEmptyFolder()
{
    GuiFixture f;
    // chooseData supplies the CA data fields, but no key or certificate is written before
    // creation.
    TestCa::chooseData(f.folder);
    f.main.start();
    QVERIFY(f.main.isVisible());
    // The password is set before creation because noPasswordOpensThePasswordWindow shows that an
    // empty one stops creation before any file is touched.
    f.session.caPassword = QStringLiteral("new secret");
    CaDataDialog* w = createCa(f);
    QVERIFY(w);

    // The list must hold exactly these two messages, in this order: the question, then the success
    // notice, with no warning between them.
    QCOMPARE(f.toolkit.texts(),
        (QStringList { confirmation, QStringLiteral("A new key pair for the CA has been created.") }));
    QCOMPARE(f.toolkit.shown().first().style, int(MsgBox::YesNo | MsgBox::Warning));
    QCOMPARE(f.toolkit.shown().first().title, QStringLiteral("CA initialization"));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // 0600 means only the owner may read or write the new private key.
    QCOMPARE(f.folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    QVERIFY(isAes256Key(f.folder, QStringLiteral("private/cakey.pem")));
    // The subject follows the order of the configured fields: country, company, department, name,
    // then e-mail.
    QCOMPARE(subjectOf(f.folder, QStringLiteral("x509"), QStringLiteral("cacert.pem")),
        QStringLiteral(
            "C=GB,O=Example,OU=Root Certification Authority,CN=Example Root CA,emailAddress=ca@example.com"));
    // The key opens with the password and belongs to the certificate.
    const QString keyModulus = openssl(f.folder,
        { QStringLiteral("rsa"), QStringLiteral("-in"), QStringLiteral("private/cakey.pem"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-noout"), QStringLiteral("-modulus") },
        "new secret\n")
                                   .output;
    // The prefix proves the password really decrypted the key. Without it, two failed commands
    // with equal empty output would pass the comparison below.
    QVERIFY(keyModulus.startsWith(QLatin1String("Modulus=")));
    QCOMPARE(openssl(f.folder,
                 { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem"),
                     QStringLiteral("-noout"), QStringLiteral("-modulus") })
                 .output,
        keyModulus);
    // An empty index and a serial of "01" with a CRLF ending mean a fresh database, whose first
    // certificate will take serial 01.
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QVERIFY(!f.folder.exists(QStringLiteral("private/cakey.pem.new")));
    QVERIFY(!f.folder.exists(QStringLiteral("cacert.pem.new")));
    QCOMPARE(f.main.certificates().count(), 0);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
    // The window stays as it was until "Exit".
    QVERIFY(w->isVisible());
    // After success the window stays in creation mode: Issue is still shown and the fields stay
    // locked. The main window comes back only through Exit, as the next lines check.
    QVERIFY(control<QPushButton>(w, "issueButton")->isVisible());
    QVERIFY(!control<QLineEdit>(w, "commonNameBox")->isEnabled());
    QVERIFY(!f.main.isVisible());
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestCaCreation::caOfTheSuppliedFilesHoldsOnlyWhatWasTyped()
{
    // No chooseData here, so the supplied configuration is used, and it holds no CA name.
    GuiFixture f;
    f.main.start();
    f.session.caPassword = QStringLiteral("new secret");
    // Nothing saved yet: no CA without a name.
    CaDataDialog* w = createCa(f);
    QVERIFY(w);
    // The missing name is reported only after the question was answered, and it is an error
    // message.
    QCOMPARE(f.toolkit.texts(),
        (QStringList { confirmation,
            QStringLiteral("The CA data have no CA name: type one in the CA data window (\"Configure CA certificate "
                           "data >>\") and save it. Nothing was changed.") }));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY(!f.folder.exists(QStringLiteral("cacert.pem")));
    QVERIFY(!f.folder.exists(QStringLiteral("private/cakey.pem")));
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);

    // The CA name typed alone: the CA certificate's subject holds it alone, and no revocation address.
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    w = shownWindow<CaDataDialog>();
    QVERIFY(w);
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("Home Root CA"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(createCa(f));
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new key pair for the CA has been created."));
    // Fields left empty add nothing to the subject, so it holds only CN.
    QCOMPARE(subjectOf(f.folder, QStringLiteral("x509"), QStringLiteral("cacert.pem")), QStringLiteral("CN=Home Root CA"));
    // openssl prints this sentence when none of the three named extensions is present. That proves
    // empty address boxes add neither distribution points nor revocation addresses.
    QCOMPARE(openssl(f.folder,
                 { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem"), QStringLiteral("-noout"),
                     QStringLiteral("-ext"), QStringLiteral("crlDistributionPoints,nsCaRevocationUrl,nsRevocationUrl") })
                 .output.trimmed(),
        QStringLiteral("No extensions in certificate"));
}

void TestCaCreation::replacesAnExistingCa()
{
    GuiFixture f;
    makeOldCa(f);
    // The old key and certificate are read first, so the two inequalities below prove both files
    // were rewritten.
    const QByteArray oldKey = f.folder.read(QStringLiteral("private/cakey.pem"));
    const QByteArray oldCertificate = f.folder.read(QStringLiteral("cacert.pem"));
    QVERIFY(createCa(f));

    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new key pair for the CA has been created."));
    QVERIFY(f.folder.read(QStringLiteral("private/cakey.pem")) != oldKey);
    QVERIFY(f.folder.read(QStringLiteral("cacert.pem")) != oldCertificate);
    // The certificates folder is emptied of the two issued certificates, and the list below counts
    // 0.
    QCOMPARE(QDir(f.folder.path(QStringLiteral("certificates"))).entryList(QDir::Files), QStringList());
    // QVERIFY2 prints the path that was still found.
    for (const char* gone : { "revocationslist.crl", "old.crl", "revocations/crl_2024-01-01_00_00_00.crl" })
        QVERIFY2(!f.folder.exists(QLatin1String(gone)), gone);
    // The folder temporary stays whole: both the hand-written kept.crl and key.pem are still there
    // after the old CA is replaced.
    QVERIFY(f.folder.exists(QStringLiteral("temporary/kept.crl")));
    QVERIFY(f.folder.exists(QStringLiteral("temporary/key.pem")));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QCOMPARE(f.main.certificates().count(), 0);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
    // The password stays: it already is the new key's.
    QCOMPARE(f.session.caPassword, QStringLiteral("ca secret"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestCaCreation::keySizeComesFromTheConfiguration()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
    // If the sample file did not hold "default_bits = 2048", replace would change nothing and the
    // 1024-bit check at the end would fail, so the test guards its own setup.
    f.folder.write(caConf, f.folder.read(caConf).replace("default_bits = 2048", "default_bits = 1024"));
    f.startWithPassword();
    // No CA exists in this folder yet, so the private folder is made before creation.
    QDir().mkpath(f.folder.path(QStringLiteral("private")));
    QVERIFY(createCa(f));
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new key pair for the CA has been created."));
    // pkey with -text_pub prints the key size as "(N bit)". The key must be 1024, taken from the
    // edited configuration rather than the 2048 of the sample.
    const QString text = openssl(f.folder,
        { QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("private/cakey.pem"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-noout"), QStringLiteral("-text_pub") },
        "ca secret\n")
                             .output;
    QVERIFY2(text.contains(QLatin1String("(1024 bit)")), qPrintable(text));
}

void TestCaCreation::creationGoesOnAfterAFailedReset()
{
    GuiFixture f;
    makeOldCa(f);
    // With serial.txt read-only (0444), resetting the database fails on that file. The warning
    // comes between the question and the success message, and creation still goes on.
    f.folder.setMode(QStringLiteral("serial.txt"), 0444);
    const QByteArray serial = f.folder.read(QStringLiteral("serial.txt"));
    QVERIFY(createCa(f));
    QCOMPARE(f.toolkit.texts(),
        (QStringList { confirmation,
            QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(QStringLiteral("serial.txt"))),
            QStringLiteral("A new key pair for the CA has been created.") }));
    QVERIFY(isAes256Key(f.folder, QStringLiteral("private/cakey.pem")));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    // serial.txt keeps its old content, while index.txt is still emptied and the list drops to 0.
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), serial);
    QCOMPARE(f.main.certificates().count(), 0);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
}

void TestCaCreation::confirmationAnsweredNo()
{
    GuiFixture f;
    makeOldCa(f);
    const auto before = snapshot(f.folder);
    // The answer is queued before the click that shows the question.
    f.toolkit.answerButton(MsgBox::No);
    QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { confirmation });
    // Answering No opens no settings window and writes nothing, as the equal snapshots prove.
    QVERIFY(shownWindow<CaDataDialog>() == nullptr);
    QVERIFY(f.main.isVisible());
    QCOMPARE(snapshot(f.folder), before);
}

void TestCaCreation::confirmationAnsweredYesThenExit()
{
    GuiFixture f;
    makeOldCa(f);
    const auto before = snapshot(f.folder);
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
    CaDataDialog* w = shownWindow<CaDataDialog>();
    QVERIFY(w);
    QVERIFY(!f.main.isVisible());
    // Answering Yes only opens the window. Leaving by Exit without Issue shows no further message
    // and leaves every file as it was.
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.toolkit.texts(), QStringList { confirmation });
    QCOMPARE(snapshot(f.folder), before);
}

void TestCaCreation::noPasswordOpensThePasswordWindow()
{
    GuiFixture f;
    makeOldCa(f);
    // An empty password is what sends creation to the password window instead of running openssl.
    f.session.caPassword.clear();
    const auto before = snapshot(f.folder);
    // createCa still returns the window. Right after the notice, that window is gone and the
    // password window is shown in its place.
    CaDataDialog* w = createCa(f);
    QVERIFY(w);
    QCOMPARE(f.toolkit.texts(),
        (QStringList {
            confirmation, QStringLiteral("Please, set the CA key password before issuing CA certificate.") }));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(snapshot(f.folder), before);
    QVERIFY(shownWindow<CaDataDialog>() == nullptr);
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    QVERIFY(!f.main.isVisible());
    // Once a password is given the main window is back, and the user starts again.
    control<QLineEdit>(pass, "passwordBox")->setText(QStringLiteral("typed later"));
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    // OK stores the typed password in the session and brings back the main window. Creation does
    // not resume on its own: the user must start again.
    QCOMPARE(f.session.caPassword, QStringLiteral("typed later"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestCaCreation::failedRunKeepsTheOldCa_data()
{
    QTest::addColumn<QString>("program"); // empty: the system's openssl
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("detail"); // a piece of the detailed text
    // The path points inside the working folder, where nothing exists, so openssl cannot be
    // started. The other two rows use the system program with a bad duration.
    QTest::newRow("OpenSSL missing") << QStringLiteral("missing/bin/openssl") << QStringLiteral("3650")
                                     << QStringLiteral("could not be started");
    // The detail column expects the bad duration in quotes, so an empty one shows as "".
    QTest::newRow("days not a number") << QString() << QStringLiteral("abc") << QStringLiteral("\"abc\"");
    QTest::newRow("days empty") << QString() << QString() << QStringLiteral("\"\"");
}

void TestCaCreation::failedRunKeepsTheOldCa()
{
    QFETCH(QString, program);
    QFETCH(QString, days);
    QFETCH(QString, detail);
    GuiFixture f;
    makeOldCa(f);
    // An empty program column leaves the session's openssl as it is.
    if (!program.isEmpty())
        f.session.openSslProgram = f.folder.path(program);
    const auto before = snapshot(f.folder);
    // The days value is typed into the duration box before Issue is pressed.
    QVERIFY(createCa(f, days));

    // Whatever the cause, the main message is always the same; only the detailed text names the
    // cause.
    QCOMPARE(f.toolkit.texts(), (QStringList { confirmation, creationError }));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY2(f.toolkit.last().details.contains(detail), qPrintable(f.toolkit.last().details));
    // A failed run leaves every file byte for byte as before, and the list still shows both old
    // certificates.
    QCOMPARE(snapshot(f.folder), before);
    QCOMPARE(f.main.certificates().count(), 2);
}

void TestCaCreation::destroyRemovesTheCa()
{
    GuiFixture f;
    makeOldCa(f);
    // The base configuration is read first, to show that destruction does not touch configuration
    // files.
    const QByteArray baseConf = f.folder.read(QStringLiteral("configurations/openssl_base.conf"));
    f.toolkit.answerButton(MsgBox::Yes);
    control<QAction>(f.main, "destroyAction")->trigger();

    // Destruction asks the same question as creation and ends with an information message.
    QCOMPARE(f.toolkit.texts(), (QStringList { confirmation, QStringLiteral("CA data destroyed.") }));
    QCOMPARE(f.toolkit.shown().first().style, int(MsgBox::YesNo | MsgBox::Warning));
    QCOMPARE(f.toolkit.shown().first().title, QStringLiteral("CA initialization"));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    // Destruction removes the certificate, the key, both issued certificates and every revocation
    // list: current, archived and stray.
    for (const char* gone : { "cacert.pem", "private/cakey.pem", "certificates/01.pem", "certificates/02.pem",
             "revocationslist.crl", "old.crl", "revocations/crl_2024-01-01_00_00_00.crl" })
        QVERIFY2(!f.folder.exists(QLatin1String(gone)), gone);
    // Everything in the folder temporary survives, including req.pem.
    for (const char* kept : { "temporary/kept.crl", "temporary/key.pem", "temporary/req.pem" })
        QVERIFY2(f.folder.exists(QLatin1String(kept)), kept);
    QCOMPARE(f.folder.read(QStringLiteral("configurations/openssl_base.conf")), baseConf);
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QCOMPARE(f.main.certificates().count(), 0);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
    // The session password is kept after destruction.
    QCOMPARE(f.session.caPassword, QStringLiteral("ca secret"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestCaCreation::destroyAnsweredNo()
{
    GuiFixture f;
    makeOldCa(f);
    const auto before = snapshot(f.folder);
    f.toolkit.answerButton(MsgBox::No);
    control<QAction>(f.main, "destroyAction")->trigger();
    QCOMPARE(f.toolkit.texts(), QStringList { confirmation });
    QCOMPARE(snapshot(f.folder), before);
    QCOMPARE(f.main.certificates().count(), 2);
}

void TestCaCreation::destroyTwiceInARow()
{
    // An empty folder: there is no CA to destroy, yet both runs must succeed.
    GuiFixture f(TestFolder::Content::Empty);
    f.main.show();
    for (int run = 0; run < 2; ++run) {
        // Each run needs its own queued Yes, because each trigger asks the question again.
        f.toolkit.answerButton(MsgBox::Yes);
        control<QAction>(f.main, "destroyAction")->trigger();
    }
    QCOMPARE(f.toolkit.texts(),
        (QStringList {
            confirmation, QStringLiteral("CA data destroyed."), confirmation, QStringLiteral("CA data destroyed.") }));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    // exists() is checked besides the empty content, so a missing index.txt fails.
    QVERIFY(f.folder.exists(QStringLiteral("index.txt")));
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
}

void TestCaCreation::destroyWithReadOnlySerialFile()
{
    GuiFixture f;
    makeOldCa(f);
    f.folder.setMode(QStringLiteral("serial.txt"), 0444);
    const QByteArray serial = f.folder.read(QStringLiteral("serial.txt"));
    f.toolkit.answerButton(MsgBox::Yes);
    control<QAction>(f.main, "destroyAction")->trigger();

    QCOMPARE(f.toolkit.texts(),
        (QStringList { confirmation,
            QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(QStringLiteral("serial.txt"))),
            QStringLiteral("CA data destroyed.") }));
    // The second message is the read-only warning, shown with a plain OK button and not as an
    // error.
    QCOMPARE(f.toolkit.shown().at(1).style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.shown().at(1).title, QStringLiteral("Tessaro"));
    QVERIFY(!f.folder.exists(QStringLiteral("cacert.pem")));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    // Destruction goes on past the warning: the certificate is removed and the index emptied,
    // while serial.txt keeps its old content.
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), serial);
    // The list shows the emptied database.
    QCOMPARE(f.main.certificates().count(), 0);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
}

// While an operation is pending, no window takes a click that would start another one or change the
// CA's files: no question, no file changed.
void TestCaCreation::nothingStartsWhileOpenSslRuns()
{
    GuiFixture f;
    makeOldCa(f);
    // The creation window is opened directly and the main window shown as well, so both windows
    // are visible when the operation starts.
    CaDataDialog* creation = f.main.openCaDataDialog(CaDataDialog::Opening::CreateCa);
    QVERIFY(creation);
    f.main.show();
    const auto before = snapshot(f.folder);
    // The lambda runs while an operation is pending. Both windows must be disabled, and each click
    // below, on every control that starts work, must do nothing.
    f.whileAnOperationRuns([&] {
        QVERIFY(!f.main.isEnabled() && !creation->isEnabled());
        QTest::mouseClick(control<QPushButton>(creation, "issueButton"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(f.main, "requestButton"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);
        control<QAction>(f.main, "destroyAction")->trigger();
    });
    // No question or message was shown, no file changed, and no request or certificate window
    // opened.
    QCOMPARE(f.toolkit.texts(), QStringList());
    QCOMPARE(snapshot(f.folder), before);
    QCOMPARE(shownWindow<CustomerRequestDialog>(), nullptr);
    QCOMPARE(shownWindow<CertificateDataDialog>(), nullptr);
    // Both windows are enabled again once the operation ends.
    QVERIFY(f.main.isEnabled() && creation->isEnabled());
}

// The CA's files cannot be backed up first (here a file stands at the backup folder's name): neither
// the destruction nor the creation touches them, and neither claims to have done its work.
void TestCaCreation::noBackupNothingDestroyed()
{
    GuiFixture f;
    makeOldCa(f);
    // A plain file stands where the backup folder should be made, so the backup cannot be created.
    f.folder.write(QStringLiteral(".tessaro-backup"), "in the way");
    const auto before = snapshot(f.folder);
    // arg(backup, action) fills %1 with the backup path and %2 with the action, lowest number
    // first. For example, destruction gives "...before the destruction of the CA data: <path> is
    // not a folder...".
    const QString refusal
        = QStringLiteral("Cannot back up the CA's files before the %2: %1 is not a folder. Nothing was changed.");
    const QString backup = f.folder.path(QStringLiteral(".tessaro-backup"));

    f.toolkit.answerButton(MsgBox::Yes);
    control<QAction>(f.main, "destroyAction")->trigger();
    QCOMPARE(f.toolkit.texts(),
        (QStringList { confirmation, refusal.arg(backup, QStringLiteral("destruction of the CA data")) }));
    // Destruction shows the refusal as a plain OK message and never shows "CA data destroyed.".
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(snapshot(f.folder), before);

    // The shown messages are cleared, so the creation half compares only its own messages.
    f.toolkit.clearShown();
    QVERIFY(createCa(f));
    QCOMPARE(f.toolkit.texts(), (QStringList { confirmation, creationError }));
    // Creation shows its generic error, with the same refusal as the detailed text, this time
    // naming "CA creation".
    QCOMPARE(f.toolkit.last().details, refusal.arg(backup, QStringLiteral("CA creation")));
    QCOMPARE(snapshot(f.folder), before);
    QCOMPARE(f.main.certificates().count(), 2);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestCaCreation)
#include "tst_cacreation.moc"
