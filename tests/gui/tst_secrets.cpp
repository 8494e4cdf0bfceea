// Secrets: the CA key password and the PKCS#12 export password reach OpenSSL by its standard input
// only, never an argument, the environment, a message or a file; key files and the folders that hold
// them are the owner's alone, whatever the umask and whatever files stood at their names before.
#include "support/Controls.h"
#include "gui/PasswordDialog.h"
#include "core/WorkFolderSetup.h"
#include "core/config/SettingsFile.h"
#include "gui/RevokeDialog.h"
#include "support/GuiFixture.h"
#include "support/OpenSslStub.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

// Passwords no file, argument or message would hold by chance.
const QString caCanary = QStringLiteral("canary CA 7f3e9c1d");
const QString exportCanary = QStringLiteral("canary export 52b8e0a4");

// Every message Qt logs while a test runs.
QStringList loggedMessages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) { loggedMessages.append(message); }

// Every file below `root` (hidden ones included), relative to it, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(root).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

// The files below `root` whose bytes hold `secret`.
QStringList filesHolding(const QString& root, const QString& secret)
{
    QStringList holding;
    const QMap<QString, QByteArray> files = filesBelow(root);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value().contains(secret.toUtf8()))
            holding.append(it.key());
    }
    return holding;
}

int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the process umask for the scope, then puts the old one back.
class Umask {
public:
    explicit Umask(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

void writeDecoy(const TestFolder& folder, const QString& relative)
{
    folder.write(relative, "a decoy readable by all\n");
    folder.setMode(relative, 0644);
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void stubRecordsAndPassesOn();
    void passwordsReachOpenSslByStandardInputOnly();
    void newFoldersAreOwnerOnly();
    void existingFoldersBecomeOwnerOnly();
    void exportedKeysAreOwnerOnly();
};

// The stub records what a child gets and runs the real openssl with the same arguments and input,
// so the searches below look where a leaked password would be.
void TestSecrets::stubRecordsAndPassesOn()
{
    OpenSslStub stub;
    TestFolder folder(TestFolder::Content::Empty);
    int exitCode = -1;
    runProgram(stub.program(),
        { QStringLiteral("enc"), QStringLiteral("-base64"), QStringLiteral("-A"),
            QStringLiteral("an argument's blank") },
        folder.root(), &exitCode, "hello");
    QVERIFY(exitCode != 0); // enc refuses the extra word, after the stub recorded it
    const QByteArray output = runProgram(stub.program(),
        { QStringLiteral("enc"), QStringLiteral("-base64"), QStringLiteral("-A") }, folder.root(), &exitCode, "hello");
    QCOMPARE(exitCode, 0);
    QCOMPARE(output, QByteArray("aGVsbG8="));

    const QList<OpenSslStub::Call> calls = stub.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).arguments,
        (QStringList { QStringLiteral("enc"), QStringLiteral("-base64"), QStringLiteral("-A"),
            QStringLiteral("an argument's blank") }));
    QCOMPARE(calls.at(1).arguments,
        (QStringList { QStringLiteral("enc"), QStringLiteral("-base64"), QStringLiteral("-A") }));
    QCOMPARE(calls.at(0).workingDirectory, QDir(folder.root()).canonicalPath());
    QVERIFY(calls.at(0).environment.contains("PATH=" + qgetenv("PATH")));
    QVERIFY(stub.records().contains("an argument's blank"));
    QVERIFY(!stub.records().contains("hello")); // standard input is not recorded
}

void TestSecrets::passwordsReachOpenSslByStandardInputOnly()
{
    loggedMessages.clear();
    const QtMessageHandler previousHandler = qInstallMessageHandler(recordMessage);
    OpenSslStub stub;
    GuiFixture f;
    TestCa::create(f.folder, caCanary);
    TestCa::issue(f.folder, QStringLiteral("revoked.example.com"), caCanary);
    TestCa::issue(f.folder, QStringLiteral("Mario Rossi"), caCanary); // its key and certificate go to PKCS#12
    SettingsFile::setValue(f.folder.path(QStringLiteral("configurations/openssl.conf")), QStringLiteral("openssl_root"),
        stub.root());
    SettingsFile::setValue(f.folder.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("commonName_default"), QStringLiteral("Mario Rossi"));

    // Start-up finds the CA key and asks for its password.
    f.main.start();
    QCOMPARE(f.session.openSslProgram, stub.program());
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), caCanary);
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QCOMPARE(f.session.caPassword, caCanary);

    f.clickRow(0);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(shownWindow<RevokeDialog>(), "revokeButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    f.toolkit.answerPassword(exportCanary);
    f.toolkit.answerPassword(exportCanary);
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        (QStringList { QStringLiteral("Certificate n. 01 revoked."), QStringLiteral("A new CRL has been created."),
            QStringLiteral("A new CRL has been created."),
            QStringLiteral("A file named 'email_keys_Mario_Rossi.p12' will \r\nbe created in the temporary directory."),
            QStringLiteral("Must the PKCS#12 file open on older systems (Windows Server 2016, older Android, macOS keychain, Java 8) ?"),
            QStringLiteral("Password that will protect the PKCS#12 file:"),
            QStringLiteral("Type the same password again:"),
            QStringLiteral("The file 'email_keys_Mario_Rossi.p12' has been created in the temporary directory.") }));
    QVERIFY(f.toolkit.unscripted().isEmpty());
    qInstallMessageHandler(previousHandler);

    // Every run went through the stub, each password on standard input.
    const QList<OpenSslStub::Call> calls = stub.calls();
    QCOMPARE(calls.size(), 6);
    // The password window tries the password on the CA key; revocation and the two lists read it; the
    // export writes its own password, and the check that follows reads the file with it.
    const QStringList passwordOptions = { QStringLiteral("-passin"), QStringLiteral("-passin"),
        QStringLiteral("-passin"), QStringLiteral("-passin"), QStringLiteral("-passout"), QStringLiteral("-passin") };
    int seen = 0;
    for (int i = 0; i < calls.size(); ++i) {
        const OpenSslStub::Call& call = calls.at(i);
        if (passwordOptions.at(i).isEmpty()) {
            QVERIFY2(!call.arguments.contains(QStringLiteral("-passin")),
                qPrintable(call.arguments.join(QLatin1Char(' '))));
        } else {
            const qsizetype option = call.arguments.indexOf(passwordOptions.at(i));
            QVERIFY2(option >= 0 && call.arguments.value(option + 1) == QLatin1String("stdin"),
                qPrintable(call.arguments.join(QLatin1Char(' '))));
        }
        QCOMPARE(call.workingDirectory, QDir(f.folder.root()).canonicalPath());
        for (const QString& secret : { caCanary, exportCanary }) {
            for (const QString& argument : call.arguments)
                seen += argument.contains(secret);
            for (const QByteArray& variable : call.environment)
                seen += variable.contains(secret.toUtf8());
        }
    }
    qInfo("canary passwords seen in the arguments and environments of %d OpenSSL runs: %d", int(calls.size()), seen);
    QCOMPARE(seen, 0);
    QVERIFY(!stub.records().contains(caCanary.toUtf8()));
    QVERIFY(!stub.records().contains(exportCanary.toUtf8()));

    // Nothing in the working folder, in what the user was shown or in Qt's log holds either password.
    for (const QString& secret : { caCanary, exportCanary }) {
        QCOMPARE(filesHolding(f.folder.root(), secret), QStringList());
        for (const ScriptedToolkit::Box& box : f.toolkit.shown()) {
            QVERIFY(!box.text.contains(secret));
            QVERIFY(!box.details.contains(secret));
        }
        for (const QString& message : loggedMessages)
            QVERIFY2(!message.contains(secret), qPrintable(message));
    }
    // The runs did their work: the password went where OpenSSL reads it.
    QVERIFY(f.folder.read(QStringLiteral("index.txt")).startsWith("R\t"));
    QVERIFY(f.folder.exists(QStringLiteral("revocationslist.crl")));
    int exitCode = -1;
    runProgram(systemOpenSsl(),
        { QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-in"), QStringLiteral("temporary/email_keys_Mario_Rossi.p12") },
        f.folder.root(), &exitCode, exportCanary.toUtf8() + '\n');
    QCOMPARE(exitCode, 0);
}

void TestSecrets::newFoldersAreOwnerOnly()
{
    const Umask open(0);
    TestFolder folder(TestFolder::Content::Empty);
    const QString work = folder.path(QStringLiteral("ca"));
    WorkFolderSetup::layOut(QStringLiteral(TESSARO_SOURCE_DATA), work);
    QCOMPARE(modeOf(work + QStringLiteral("/private")), 0700);
    QCOMPARE(modeOf(work + QStringLiteral("/temporary")), 0700);

    // Start-up on a folder without them makes them owner-only too.
    GuiFixture f;
    f.folder.remove(QStringLiteral("private"));
    f.main.start();
    QCOMPARE(f.folder.mode(QStringLiteral("private")), 0700);
    QCOMPARE(f.folder.mode(QStringLiteral("temporary")), 0700);
}

void TestSecrets::existingFoldersBecomeOwnerOnly()
{
    const Umask open(0);
    GuiFixture f;
    for (const char* folder : { "private", "temporary" }) {
        QDir().mkpath(f.folder.path(QLatin1String(folder)));
        f.folder.setMode(QLatin1String(folder), 0755);
    }
    f.main.start();
    QCOMPARE(f.folder.mode(QStringLiteral("private")), 0700);
    QCOMPARE(f.folder.mode(QStringLiteral("temporary")), 0700);
}

void TestSecrets::exportedKeysAreOwnerOnly()
{
    const Umask open(0);
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("Sales Office"));
    SettingsFile::setValue(f.folder.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("commonName_default"), QStringLiteral("Sales Office"));
    for (const char* decoy : { "temporary/private_key_Sales_Office.pem", "temporary/request_Sales_Office.pem",
             "temporary/email_keys_Sales_Office.p12" })
        writeDecoy(f.folder, QLatin1String(decoy));
    f.startWithPassword();
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerButton(MsgBox::Ok);
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    f.toolkit.answerPassword(QStringLiteral("pw"));
    f.toolkit.answerPassword(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The file 'email_keys_Sales_Office.p12' has been created in the temporary directory."));

    // Every file in the temporary folder that holds a private key is the owner's alone.
    int notOwnerOnly = 0;
    for (const QString& file : { QStringLiteral("temporary/private_key_Sales_Office.pem"),
             QStringLiteral("temporary/email_keys_Sales_Office.p12") }) {
        QVERIFY(!f.folder.read(file).contains("decoy"));
        notOwnerOnly += f.folder.mode(file) != 0600;
    }
    qInfo("key files not 0600 under umask 000 with 0644 files at their names: %d", notOwnerOnly);
    QCOMPARE(notOwnerOnly, 0);
    QCOMPARE(f.folder.read(QStringLiteral("temporary/private_key_Sales_Office.pem")),
        f.folder.read(QStringLiteral("temporary/key.pem")));
    // The request is no secret: it keeps the mode of its source.
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/request_Sales_Office.pem")),
        f.folder.mode(QStringLiteral("temporary/req.pem")));
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
