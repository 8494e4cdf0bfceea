// Start-up on a working folder: folders, captions, list, type box, OpenSSL program, password.
#include "app/Pass.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {
const QStringList folders = { QStringLiteral("certificates"), QStringLiteral("configurations"),
    QStringLiteral("private"), QStringLiteral("revocations"), QStringLiteral("temporary"), QStringLiteral("images") };
}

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
};

void TestStartup::suppliedFilesOnly()
{
    GuiFixture f;
    f.main.Form_Load();
    for (const QString& folder : folders)
        QVERIFY2(QFileInfo(f.folder.path(folder)).isDir(), qPrintable(folder));
    QCOMPARE(f.folder.mode(QStringLiteral("private")), 0700);
    QCOMPARE(f.folder.mode(QStringLiteral("temporary")), 0700);
    QCOMPARE(f.main.Label2->text(), QStringLiteral("Tessaro version 1.2"));
    QCOMPARE(f.main.wfolder->text(), QStringLiteral("Working folder: ") + f.folder.root());
    QCOMPARE(f.main.conteggio->text(), QStringLiteral("Issued certificates: 0"));
    QCOMPARE(f.main.certificati->model()->rowCount(), 0);
    QCOMPARE(f.main.certype->currentText(), QStringLiteral("Server"));
    QVERIFY(!f.main.Command13->isEnabled());
    QVERIFY(!f.main.Picture1->pixmap().isNull());
    QCOMPARE(f.session.comando_openssl, QStringLiteral("/usr/bin/openssl"));
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<Pass>() == nullptr);
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestStartup::existingCaKeyAsksForThePassword()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    f.main.Form_Load();
    QVERIFY(!f.main.isVisible());
    Pass* pass = shownWindow<Pass>();
    QVERIFY(pass);
    QCOMPARE(pass->windowTitle(), QStringLiteral("Tessaro Pwd"));
    QCOMPARE(f.main.conteggio->text(), QStringLiteral("Issued certificates: 1"));
}

void TestStartup::settingsValueFormsTheOpenSslProgram()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("configurations/openssl.conf"), "openssl_root = /opt/my ssl\r\n");
    f.main.Form_Load();
    QCOMPARE(f.session.comando_openssl, QStringLiteral("/opt/my ssl/bin/openssl"));

    GuiFixture noKey;
    noKey.folder.write(QStringLiteral("configurations/openssl.conf"), "# nothing here\r\n");
    noKey.main.Form_Load();
    QCOMPARE(noKey.session.comando_openssl, QStringLiteral("/bin/openssl"));
    QVERIFY(noKey.toolkit.shown().isEmpty());
}

void TestStartup::missingIndex()
{
    GuiFixture f;
    f.folder.remove(QStringLiteral("index.txt"));
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.main.Form_Load();
    QCOMPARE(f.toolkit.shown().size(), 1);
    const auto box = f.toolkit.last();
    QCOMPARE(box.text, QStringLiteral("Cannot open %1: No such file or directory").arg(f.folder.path(QStringLiteral("index.txt"))));
    QCOMPARE(box.style, int(MsgBox::Error));
    QCOMPARE(box.title, QStringLiteral("Tessaro"));
    for (const QString& folder : folders)
        QVERIFY(QFileInfo(f.folder.path(folder)).isDir());
    QCOMPARE(f.main.wfolder->text(), QStringLiteral("Working folder: ") + f.folder.root());
    QCOMPARE(f.main.certype->currentText(), QString());
    QVERIFY(f.session.comando_openssl.isEmpty());
    QVERIFY(shownWindow<Pass>() == nullptr);
    QVERIFY(f.main.isVisible());
}

void TestStartup::missingLogo()
{
    GuiFixture f;
    f.folder.remove(QStringLiteral("images/logotessaro.gif"));
    f.main.Form_Load();
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("File not found: ") + f.folder.path(QStringLiteral("images/logotessaro.gif")) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY(!f.folder.exists(QStringLiteral("certificates")));
    QVERIFY(!f.folder.exists(QStringLiteral("private")));
    QCOMPARE(f.main.Label2->text(), QStringLiteral("Tessaro version 1.2"));
    QCOMPARE(f.main.certype->currentText(), QString());
    QVERIFY(f.session.comando_openssl.isEmpty());
}

void TestStartup::logoThatIsNoPicture()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("images/logotessaro.gif"), "this is not a picture");
    f.main.Form_Load();
    QCOMPARE(f.toolkit.shown().size(), 1);
    QVERIFY(f.toolkit.last().text.startsWith(f.folder.path(QStringLiteral("images/logotessaro.gif")) + QStringLiteral(" is not a picture")));
    QVERIFY(!f.folder.exists(QStringLiteral("certificates")));
}

void TestStartup::missingSettings()
{
    GuiFixture f;
    f.folder.remove(QStringLiteral("configurations/openssl.conf"));
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    f.main.Form_Load();
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Cannot open %1: No such file or directory")
                                                  .arg(f.folder.path(QStringLiteral("configurations/openssl.conf"))) });
    QCOMPARE(f.main.conteggio->text(), QStringLiteral("Issued certificates: 1"));
    QCOMPARE(f.main.certype->currentText(), QStringLiteral("Server"));
    QVERIFY(f.session.comando_openssl.isEmpty());
    QVERIFY(shownWindow<Pass>() == nullptr);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
