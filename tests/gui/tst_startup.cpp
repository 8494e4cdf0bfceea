// Start-up on a working folder: folders, captions, list, type box, OpenSSL program, password.
#include "support/Controls.h"
#include "gui/PasswordDialog.h"
#include "core/operations/CaReset.h"
#include "core/safety/CaTransaction.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {
// Subfolders of the working folder that a complete start creates. suppliedFilesOnly and
// missingIndex check that each one exists as a directory; the logo tests check that some are still
// absent.
const QStringList folders = { QStringLiteral("certificates"), QStringLiteral("configurations"),
    QStringLiteral("private"), QStringLiteral("revocations"), QStringLiteral("temporary"), QStringLiteral("images") };
}

// Each slot builds its own GuiFixture, arranges files in its folder, calls main.start(), then
// checks window controls, session fields and the message boxes the fixture's toolkit recorded. No
// state passes from one slot to another.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void suppliedFilesOnly();
    void existingCaKeyAsksForThePassword();
    void settingsValueFormsTheOpenSslProgram();
    void missingIndex();
    void missingLogo();
    void logoThatIsNoPicture();
    void missingSettings();
    void interruptedDestructionIsUndone();
    void halfRotatedDatabaseIsRepaired();
    void leftoverWorkFilesGo();
};

// With only the fixture's own files, a start builds every folder, shows an empty list with
// "Server" chosen, asks no password and shows no message.
void TestStartup::suppliedFilesOnly()
{
    GuiFixture f;
    f.main.start();
    for (const QString& folder : folders)
        QVERIFY2(QFileInfo(f.folder.path(folder)).isDir(), qPrintable(folder));
    // 0700 is octal: only the owner may read, write or enter the folder holding the CA key;
    // temporary gets the same mode on the next line.
    QCOMPARE(f.folder.mode(QStringLiteral("private")), 0700);
    QCOMPARE(f.folder.mode(QStringLiteral("temporary")), 0700);
    QCOMPARE(control<QLabel>(f.main, "versionLabel")->text(), QStringLiteral("Tessaro version 1.2"));
    QCOMPARE(control<QLabel>(f.main, "workFolderLabel")->text(), QStringLiteral("Working folder: ") + f.folder.root());
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
    QCOMPARE(control<QListView>(f.main, "certificateList")->model()->rowCount(), 0);
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->currentText(), QStringLiteral("Server"));
    // With no certificate listed, the PKCS#12 button starts disabled.
    QVERIFY(!control<QPushButton>(f.main, "pkcs12Button")->isEnabled());
    QVERIFY(!control<ClickableLabel>(f.main, "logo")->pixmap().isNull());
    // The program path is formed from the settings file as shown in
    // settingsValueFormsTheOpenSslProgram: the openssl_root value followed by "/bin/openssl".
    QCOMPARE(f.session.openSslProgram, QStringLiteral("/usr/bin/openssl"));
    QVERIFY(f.main.isVisible());
    // No password dialog here; existingCaKeyAsksForThePassword shows that a key in
    // private/cakey.pem is what brings it up.
    QVERIFY(shownWindow<PasswordDialog>() == nullptr);
    QVERIFY(f.toolkit.shown().isEmpty());
}

// A CA key already present makes start ask for its password before the main window is shown.
void TestStartup::existingCaKeyAsksForThePassword()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    // An OpenSSL index line, tab-separated: status V, expiry, empty revocation date, serial 01,
    // file "unknown", subject /CN=a. One line counts as one issued certificate.
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    f.main.start();
    // The main window stays hidden while the password dialog is pending, yet its count label is
    // already filled from the index.
    QVERIFY(!f.main.isVisible());
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    QCOMPARE(pass->windowTitle(), QStringLiteral("Tessaro Pwd"));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 1"));
}

// The settings value "/opt/my ssl", read from a CRLF line, gives "/opt/my ssl/bin/openssl": the
// carriage return is dropped and the inner blank kept. A file without the key gives an empty root,
// so the program is "/bin/openssl", and no message is shown.
void TestStartup::settingsValueFormsTheOpenSslProgram()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("configurations/openssl.conf"), "openssl_root = /opt/my ssl\r\n");
    f.main.start();
    QCOMPARE(f.session.openSslProgram, QStringLiteral("/opt/my ssl/bin/openssl"));

    // A second fixture, so it works in a working folder of its own.
    GuiFixture noKey;
    noKey.folder.write(QStringLiteral("configurations/openssl.conf"), "# nothing here\r\n");
    noKey.main.start();
    QCOMPARE(noKey.session.openSslProgram, QStringLiteral("/bin/openssl"));
    QVERIFY(noKey.toolkit.shown().isEmpty());
}

// Without index.txt, start shows exactly one error but still makes the folders and shows the
// window. The type box and program stay empty, and no password is asked even though a key exists.
void TestStartup::missingIndex()
{
    GuiFixture f;
    f.folder.remove(QStringLiteral("index.txt"));
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.main.start();
    QCOMPARE(f.toolkit.shown().size(), 1);
    const auto box = f.toolkit.last();
    QCOMPARE(box.text, QStringLiteral("Cannot open %1: No such file or directory").arg(f.folder.path(QStringLiteral("index.txt"))));
    QCOMPARE(box.style, int(MsgBox::Error));
    QCOMPARE(box.title, QStringLiteral("Tessaro"));
    for (const QString& folder : folders)
        QVERIFY(QFileInfo(f.folder.path(folder)).isDir());
    QCOMPARE(control<QLabel>(f.main, "workFolderLabel")->text(), QStringLiteral("Working folder: ") + f.folder.root());
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->currentText(), QString());
    QVERIFY(f.session.openSslProgram.isEmpty());
    QVERIFY(shownWindow<PasswordDialog>() == nullptr);
    QVERIFY(f.main.isVisible());
}

// The logo is checked before any folder is made: after the error, certificates and private do not
// exist. The version label is still set.
void TestStartup::missingLogo()
{
    GuiFixture f;
    f.folder.remove(QStringLiteral("images/logotessaro.gif"));
    f.main.start();
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("File not found: ") + f.folder.path(QStringLiteral("images/logotessaro.gif")) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY(!f.folder.exists(QStringLiteral("certificates")));
    QVERIFY(!f.folder.exists(QStringLiteral("private")));
    QCOMPARE(control<QLabel>(f.main, "versionLabel")->text(), QStringLiteral("Tessaro version 1.2"));
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->currentText(), QString());
    QVERIFY(f.session.openSslProgram.isEmpty());
}

// A file that exists but is no image also stops start before the folders. Only the start of the
// text is compared, so the message may go on after it.
void TestStartup::logoThatIsNoPicture()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("images/logotessaro.gif"), "this is not a picture");
    f.main.start();
    QCOMPARE(f.toolkit.shown().size(), 1);
    QVERIFY(f.toolkit.last().text.startsWith(f.folder.path(QStringLiteral("images/logotessaro.gif")) + QStringLiteral(" is not a picture")));
    QVERIFY(!f.folder.exists(QStringLiteral("certificates")));
}

// With the settings file missing, the index is still read (count 1) and the type box filled. The
// program stays empty and no password dialog follows, even with a key and an index present.
void TestStartup::missingSettings()
{
    GuiFixture f;
    f.folder.remove(QStringLiteral("configurations/openssl.conf"));
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    f.main.start();
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Cannot open %1: No such file or directory")
                                                  .arg(f.folder.path(QStringLiteral("configurations/openssl.conf"))) });
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 1"));
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->currentText(), QStringLiteral("Server"));
    QVERIFY(f.session.openSslProgram.isEmpty());
    QVERIFY(shownWindow<PasswordDialog>() == nullptr);
}

// The program stopped (a crash, a power cut) in the middle of destroying the CA: the next start puts
// the CA back as it was, says so, and lists it.
void TestStartup::interruptedDestructionIsUndone()
{
    // The block runs a real destruction under a CaTransaction and copies its backup folder with cp
    // -a before the commit. After the commit, the copy goes back under the backup folder's name.
    // The CA files are then gone and index.txt is empty, beside a backup as a crash would have
    // left it.
    GuiFixture f;
    // Two valid entries, serials 01 and 02; serial.txt then holds the next serial, 03.
    const QByteArray database = "V\t271111000000Z\t\t01\tunknown\t/CN=a\nV\t271111000000Z\t\t02\tunknown\t/CN=b\n";
    f.folder.write(QStringLiteral("index.txt"), database);
    f.folder.write(QStringLiteral("serial.txt"), "03\n");
    for (const char* file : { "certificates/01.pem", "certificates/02.pem", "revocationslist.crl", "cacert.pem",
             "private/cakey.pem" })
        f.folder.write(QLatin1String(file), QByteArray("content of ") + file);
    {
        CaTransaction transaction(
            f.session, QStringLiteral("destruction of the CA data"), CaReset::destructionFiles(f.session));
        CaReset::deleteCaFiles(f.session, transaction);
        CaReset::resetDatabase(f.session);
        // The crash: the backup stays as it is now.
        int exitCode = -1;
        // cp -a keeps the modes and times of the backup's files, so the copy matches what the
        // transaction wrote.
        runProgram(QStringLiteral("cp"),
            { QStringLiteral("-a"), f.folder.path(CaTransaction::folderName()), f.folder.path(QStringLiteral("kept")) },
            {}, &exitCode);
        // A failed copy would leave no backup to find, so the test stops here.
        QCOMPARE(exitCode, 0);
        transaction.commit();
        QVERIFY(QDir(f.folder.root()).rename(QStringLiteral("kept"), CaTransaction::folderName()));
    }
    // Confirms the destruction took effect before the start that must undo it.
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());

    f.main.start();
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Tessaro found the CA's files as an interrupted operation left them, and repaired "
                                     "them:\r\n\r\n- The destruction of the CA data was interrupted before it ended: "
                                     "the CA's files were put back as they were before it (index.txt, serial.txt, "
                                     "certificates/01.pem, certificates/02.pem, revocationslist.crl, cacert.pem, "
                                     "private/cakey.pem).") });
    // A repair is reported as a warning, not as an error.
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Warning));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), database);
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("03\n"));
    QCOMPARE(f.folder.read(QStringLiteral("certificates/02.pem")), QByteArray("content of certificates/02.pem"));
    // After restoring the files, the start removes the backup folder.
    QVERIFY(!f.folder.exists(CaTransaction::folderName()));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 2"));
    // cakey.pem is back, so start asks for its password again.
    QVERIFY(shownWindow<PasswordDialog>());
}

// OpenSSL killed between its renames: index.txt is gone, its new version whole beside it.
void TestStartup::halfRotatedDatabaseIsRepaired()
{
    GuiFixture f;
    const QByteArray one = "V\t271111000000Z\t\t01\tunknown\t/CN=a\n";
    f.folder.remove(QStringLiteral("index.txt"));
    f.folder.write(QStringLiteral("index.txt.old"), one);
    f.folder.write(QStringLiteral("index.txt.new"), one + "V\t271111000000Z\t\t02\tunknown\t/CN=b\n");
    f.main.start();
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Tessaro found the CA's files as an interrupted operation left them, and repaired "
                                     "them:\r\n\r\n- index.txt was missing after an interrupted OpenSSL run; its new "
                                     "version index.txt.new was whole and took its place.") });
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 2"));
    QVERIFY(!f.folder.exists(QStringLiteral("index.txt.new")));
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->currentText(), QStringLiteral("Server"));
}

// A work file in temporary and the ".new" files beside cacert.pem and private/cakey.pem are
// deleted at start without any message.
void TestStartup::leftoverWorkFilesGo()
{
    GuiFixture f;
    for (const char* leftover : { "temporary/.tessaro-work-Ab12Cd", "cacert.pem.new", "private/cakey.pem.new" })
        f.folder.write(QLatin1String(leftover), "left behind");
    f.main.start();
    for (const char* leftover : { "temporary/.tessaro-work-Ab12Cd", "cacert.pem.new", "private/cakey.pem.new" })
        QVERIFY2(!f.folder.exists(QLatin1String(leftover)), leftover);
    QVERIFY(f.toolkit.shown().isEmpty());
}

// QTEST_MAIN supplies main(), creating the application and running every private slot in turn. The
// moc include is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
