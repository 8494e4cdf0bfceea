// The main window: controls, menu, about box, type box, list refresh, links, quitting.
#include "support/Controls.h"
#include "support/GuiFixture.h"
#include "gui/ClickableLabel.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsCarryTheirCaptions();
    void menuHoldsItsItemsInOrder();
    void aboutFromMenuAndLogo();
    void typeBoxEnablesPkcs12OnlyForEmail();
    void updateTheListShowsExternalChanges();
    void updateTheListReportsABrokenDatabase();
    void linksOpenTheirAddresses();
    void quitAndExitEndTheProgram();
    void showsTheAcmeServerServingTheFolder();
};

void TestMainWindow::controlsCarryTheirCaptions()
{
    GuiFixture f;
    f.main.start();
    QCOMPARE(f.main.windowTitle(), QStringLiteral("Tessaro"));
    // Pairs each button's object name with the caption it must show after start().
    const QList<QPair<const char*, QString>> buttons = {
        { "caDataButton", QStringLiteral("Configure CA certificate data >>") },
        { "createCaButton", QStringLiteral("Create CA certificate >>") },
        { "showCaButton", QStringLiteral("Display CA certificate >>") },
        { "installCaButton", QStringLiteral("Install CA certificate >>") },
        { "certificateDataButton", QStringLiteral("Configure certificate data >>") },
        { "requestButton", QStringLiteral("New certificate request >>") },
        { "issueButton", QStringLiteral("Issue the certificate >>") },
        { "saveKeyButton", QStringLiteral("Save private key >>") },
        { "pkcs12Button", QStringLiteral("Save the certificate in PKCS#12 format >>") },
        { "chainButton", QStringLiteral("Save the certificate chain >>") },
        { "revokeButton", QStringLiteral("Revoke a certificate") },
        { "newCrlButton", QStringLiteral("Issue a new revocation list (CRL)") },
        { "showCrlButton", QStringLiteral("Display last CRL") },
        { "findButton", QStringLiteral("Find a certificate") },
        { "updateListButton", QStringLiteral("Update the list") },
        { "quitButton", QStringLiteral("Quit") },
    };
    // Each button is found by object name. QVERIFY2 prints the name when a button is missing, then
    // the caption and visibility are checked.
    for (const auto& [name, caption] : buttons) {
        auto* button = f.main.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isVisible());
    }
    QCOMPARE(f.main.findChild<QLabel*>(QStringLiteral("typeLabel"))->text(), QStringLiteral("New certificate type"));
    QCOMPARE(f.main.findChild<QLabel*>(QStringLiteral("openSslLabel"))->text(),
        QStringLiteral("Designed to work with OpenSSL 3.0"));
    // Three labels are checked by font alone: the work folder and count labels are bold, and the
    // home page link is underlined.
    QVERIFY(f.main.findChild<QLabel*>(QStringLiteral("workFolderLabel"))->font().bold());
    QVERIFY(f.main.findChild<QLabel*>(QStringLiteral("countLabel"))->font().bold());
    QVERIFY(f.main.findChild<QLabel*>(QStringLiteral("homePageLink"))->font().underline());
    const auto* type = f.main.findChild<QComboBox*>(QStringLiteral("typeBox"));
    // The type box must hold exactly four types, in this order.
    QCOMPARE(type->count(), 4);
    QCOMPARE(type->itemText(0), QStringLiteral("Server"));
    QCOMPARE(type->itemText(1), QStringLiteral("E-mail"));
    QCOMPARE(type->itemText(2), QStringLiteral("Application"));
    QCOMPARE(type->itemText(3), QStringLiteral("Sub-CA"));
    QVERIFY(f.main.findChild<QListView*>(QStringLiteral("certificateList"))->uniformItemSizes());
}

void TestMainWindow::menuHoldsItsItemsInOrder()
{
    GuiFixture f;
    // No start() is called, so the menu bar must be complete right after construction, with File
    // as its only top-level menu.
    const QList<QAction*> top = f.main.menuBar()->actions();
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.first()->text(), QStringLiteral("&File"));
    QStringList items;
    for (QAction* action : control<QMenu>(f.main, "fileMenu")->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items,
        (QStringList { QStringLiteral("Config"), QStringLiteral("History"), QStringLiteral("Destroy CA data"),
            QStringLiteral("Import a CA..."), QStringLiteral("-"), QStringLiteral("Back up the CA..."),
            QStringLiteral("Restore a CA..."), QStringLiteral("Trust this CA on this computer..."), QStringLiteral("-"),
            QStringLiteral("&About"), QStringLiteral("-"), QStringLiteral("&Exit") }));
    QStringList configItems;
    for (QAction* action : control<QMenu>(f.main, "configMenu")->actions())
        configItems.append(action->text());
    // The Config menu holds exactly these two items, in this order.
    QCOMPARE(configItems, (QStringList { QStringLiteral("OpenSSL Path"), QStringLiteral("CA Key password") }));
}

void TestMainWindow::aboutFromMenuAndLogo()
{
    GuiFixture f;
    f.main.start();
    control<QAction>(f.main, "aboutAction")->trigger();
    // The about box must open both from the menu action and from a click on the logo. Each of the
    // two boxes must have the same text, style 0 and title.
    QTest::mouseClick(control<ClickableLabel>(f.main, "logo"), Qt::LeftButton);
    QCOMPARE(f.toolkit.shown().size(), 2);
    for (const auto& box : f.toolkit.shown()) {
        QCOMPARE(box.text, QStringLiteral("Tessaro\r\nThe Tessaro developers\r\nVersion: 1.2"));
        QCOMPARE(box.style, 0);
        QCOMPARE(box.title, QStringLiteral("Tessaro"));
    }
}

void TestMainWindow::typeBoxEnablesPkcs12OnlyForEmail()
{
    GuiFixture f;
    f.main.start();
    // With the default type the PKCS#12 button starts disabled.
    QVERIFY(!control<QPushButton>(f.main, "pkcs12Button")->isEnabled());
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    QVERIFY(control<QPushButton>(f.main, "pkcs12Button")->isEnabled());
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("Application"));
    QVERIFY(!control<QPushButton>(f.main, "pkcs12Button")->isEnabled());
    // Going from E-mail straight to Server checks that leaving E-mail disables the button again,
    // whichever type comes next.
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("Server"));
    QVERIFY(!control<QPushButton>(f.main, "pkcs12Button")->isEnabled());
}

void TestMainWindow::updateTheListShowsExternalChanges()
{
    GuiFixture f;
    f.main.start();
    // The selection is set before the refresh, to check that the refresh keeps it.
    f.main.selection().serial = QStringLiteral("0A");
    f.main.selection().row = 3;
    // index.txt is written behind the window's back. Each line has tab-separated fields: status,
    // end date, revocation date (empty when valid), serial, file and subject. The second line is
    // revoked.
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\nR\t27\t26\t02\tunknown\t/CN=b\n");
    QTest::mouseClick(control<QPushButton>(f.main, "updateListButton"), Qt::LeftButton);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 2"));
    // Row 1 is the second database line, serial 02, shown as Revoked with its subject.
    QCOMPARE(control<QListView>(f.main, "certificateList")->model()->index(1, 0).data().toString(),
        QStringLiteral("Serial N.:  02  Status: Revoked..   Subject: /CN=b"));
    QCOMPARE(f.main.selection().serial, QStringLiteral("0A"));
    QCOMPARE(f.main.selection().row, 3);
    // A good refresh shows no message box.
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestMainWindow::updateTheListReportsABrokenDatabase()
{
    GuiFixture f;
    f.main.start();
    // The second line has no tab-separated fields, so reading the database fails there.
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\nbroken\n");
    QTest::mouseClick(control<QPushButton>(f.main, "updateListButton"), Qt::LeftButton);
    // The single error names the 1-based line number and the full path of index.txt.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Line 2 of %1 is not a line of a certificate database.")
                                                  .arg(f.folder.path(QStringLiteral("index.txt"))) });
    QCOMPARE(f.toolkit.last().style, 0);
    // After the failure the list holds one row and the count label reads 0.
    QCOMPARE(control<QListView>(f.main, "certificateList")->model()->rowCount(), 1);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 0"));
}

void TestMainWindow::linksOpenTheirAddresses()
{
    GuiFixture f;
    // No start() is needed. Each click must open the URL whose text the label itself shows, in
    // click order.
    QTest::mouseClick(control<ClickableLabel>(f.main, "homePageLink"), Qt::LeftButton);
    QTest::mouseClick(control<ClickableLabel>(f.main, "openSslLink"), Qt::LeftButton);
    QCOMPARE(f.toolkit.openedUrls(),
        (QList<QUrl> { QUrl(control<ClickableLabel>(f.main, "homePageLink")->text()), QUrl(control<ClickableLabel>(f.main, "openSslLink")->text()) }));
    QVERIFY(control<ClickableLabel>(f.main, "openSslLink")->text().startsWith(QStringLiteral("https://")));
}

void TestMainWindow::quitAndExitEndTheProgram()
{
    // Three separate fixtures end the program by three routes: the Quit button, the Exit action
    // and closing the shown window. Closing must not show any box first.
    GuiFixture quit;
    QTest::mouseClick(control<QPushButton>(quit.main, "quitButton"), Qt::LeftButton);
    QVERIFY(quit.toolkit.programEnded());
    GuiFixture exit;
    control<QAction>(exit.main, "exitAction")->trigger();
    QVERIFY(exit.toolkit.programEnded());
    GuiFixture close;
    close.main.show();
    close.main.close();
    QVERIFY(close.toolkit.programEnded());
    QVERIFY(close.toolkit.shown().isEmpty());
}

void TestMainWindow::showsTheAcmeServerServingTheFolder()
{
    GuiFixture f;
    f.main.start();
    auto* label = f.main.findChild<QLabel*>(QStringLiteral("acmeLabel"));
    // With no server.json the ACME label is hidden.
    QVERIFY(label->isHidden());
    // While tessaro-acme runs it keeps its process id and URL in acme/server.json; this test's own
    // process stands for it.
    QDir().mkpath(f.folder.path(QStringLiteral("acme")));
    // This test's own pid is a live process, so the file counts as a running server and its URL is
    // shown.
    f.folder.write(QStringLiteral("acme/server.json"),
        QStringLiteral("{\"pid\": %1, \"url\": \"https://localhost:8443/directory\"}")
            .arg(QCoreApplication::applicationPid())
            .toUtf8());
    f.main.showAcmeServer();
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("ACME server: https://localhost:8443/directory"));
    // A server killed leaves its file behind; its process is gone.
    f.folder.write(QStringLiteral("acme/server.json"),
        QByteArrayLiteral("{\"pid\": 2147483647, \"url\": \"https://localhost:8443/directory\"}"));
    f.main.showAcmeServer();
    QVERIFY(label->isHidden());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
