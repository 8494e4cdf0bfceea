// The main window: controls, menu, about box, type box, list refresh, links, quitting.
#include "support/GuiFixture.h"
#include "ui/ClickableLabel.h"

#include <QAction>
#include <QComboBox>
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
};

void TestMainWindow::controlsCarryTheirCaptions()
{
    GuiFixture f;
    f.main.Form_Load();
    QCOMPARE(f.main.windowTitle(), QStringLiteral("Tessaro"));
    const QList<QPair<const char*, QString>> buttons = {
        { "Command12", QStringLiteral("Configure CA certificate data >>") },
        { "Command1", QStringLiteral("Create CA certificate >>") },
        { "Command0", QStringLiteral("Display CA certificate >>") },
        { "Command9", QStringLiteral("Configure certificate data >>") },
        { "Command2", QStringLiteral("New certificate request >>") },
        { "Command3", QStringLiteral("Issue the certificate >>") },
        { "Command7", QStringLiteral("Save private key >>") },
        { "Command13", QStringLiteral("Save the certificate in PKCS#12 format >>") },
        { "Command8", QStringLiteral("Revoke a certificate") },
        { "Command5", QStringLiteral("Issue a new revocation list (CRL)") },
        { "Command4", QStringLiteral("Display last CRL") },
        { "trova", QStringLiteral("Find a certificate") },
        { "Command6", QStringLiteral("Update the list") },
        { "esci", QStringLiteral("Quit") },
    };
    for (const auto& [name, caption] : buttons) {
        auto* button = f.main.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isVisible());
    }
    QCOMPARE(f.main.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("New certificate type"));
    QCOMPARE(f.main.findChild<QLabel*>(QStringLiteral("Label4"))->text(), QStringLiteral("Designed to work with OpenSSL 3.0"));
    QVERIFY(f.main.findChild<QLabel*>(QStringLiteral("wfolder"))->font().bold());
    QVERIFY(f.main.findChild<QLabel*>(QStringLiteral("conteggio"))->font().bold());
    QVERIFY(f.main.findChild<QLabel*>(QStringLiteral("Label5"))->font().underline());
    const auto* type = f.main.findChild<QComboBox*>(QStringLiteral("certype"));
    QCOMPARE(type->count(), 3);
    QCOMPARE(type->itemText(0), QStringLiteral("Server"));
    QCOMPARE(type->itemText(1), QStringLiteral("E-mail"));
    QCOMPARE(type->itemText(2), QStringLiteral("Application"));
    QVERIFY(f.main.findChild<QListView*>(QStringLiteral("certificati"))->uniformItemSizes());
}

void TestMainWindow::menuHoldsItsItemsInOrder()
{
    GuiFixture f;
    const QList<QAction*> top = f.main.menuBar()->actions();
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.first()->text(), QStringLiteral("&File"));
    QStringList items;
    for (QAction* action : f.main.File->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, (QStringList { QStringLiteral("Config"), QStringLiteral("Destroy CA data"), QStringLiteral("-"),
                        QStringLiteral("&About"), QStringLiteral("-"), QStringLiteral("&Exit") }));
    QStringList configItems;
    for (QAction* action : f.main.configbase->actions())
        configItems.append(action->text());
    QCOMPARE(configItems, (QStringList { QStringLiteral("OpenSSL Path"), QStringLiteral("CA Key password") }));
}

void TestMainWindow::aboutFromMenuAndLogo()
{
    GuiFixture f;
    f.main.Form_Load();
    f.main.about->trigger();
    QTest::mouseClick(f.main.Picture1, Qt::LeftButton);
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
    f.main.Form_Load();
    QVERIFY(!f.main.Command13->isEnabled());
    f.main.certype->setCurrentText(QStringLiteral("E-mail"));
    QVERIFY(f.main.Command13->isEnabled());
    f.main.certype->setCurrentText(QStringLiteral("Application"));
    QVERIFY(!f.main.Command13->isEnabled());
    f.main.certype->setCurrentText(QStringLiteral("E-mail"));
    f.main.certype->setCurrentText(QStringLiteral("Server"));
    QVERIFY(!f.main.Command13->isEnabled());
}

void TestMainWindow::updateTheListShowsExternalChanges()
{
    GuiFixture f;
    f.main.Form_Load();
    f.session.seriale_selezionato = QStringLiteral("0A");
    f.session.indice_selezionato = 3;
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\nR\t27\t26\t02\tunknown\t/CN=b\n");
    QTest::mouseClick(f.main.Command6, Qt::LeftButton);
    QCOMPARE(f.main.conteggio->text(), QStringLiteral("Issued certificates: 2"));
    QCOMPARE(f.main.certificati->model()->index(1, 0).data().toString(),
        QStringLiteral("Serial N.:  02  Status: Revoked..   Subject: /CN=b"));
    QCOMPARE(f.session.seriale_selezionato, QStringLiteral("0A"));
    QCOMPARE(f.session.indice_selezionato, 3);
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestMainWindow::updateTheListReportsABrokenDatabase()
{
    GuiFixture f;
    f.main.Form_Load();
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\nbroken\n");
    QTest::mouseClick(f.main.Command6, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Line 2 of %1 is not a line of a certificate database.")
                                                  .arg(f.folder.path(QStringLiteral("index.txt"))) });
    QCOMPARE(f.toolkit.last().style, 0);
    QCOMPARE(f.main.certificati->model()->rowCount(), 1);
    QCOMPARE(f.main.conteggio->text(), QStringLiteral("Issued certificates: 0"));
}

void TestMainWindow::linksOpenTheirAddresses()
{
    GuiFixture f;
    QTest::mouseClick(f.main.Label5, Qt::LeftButton);
    QTest::mouseClick(f.main.Label3, Qt::LeftButton);
    QCOMPARE(f.toolkit.openedUrls(), (QList<QUrl> { QUrl(f.main.Label5->text()), QUrl(f.main.Label3->text()) }));
    QVERIFY(f.main.Label3->text().startsWith(QStringLiteral("https://")));
}

void TestMainWindow::quitAndExitEndTheProgram()
{
    GuiFixture quit;
    QTest::mouseClick(quit.main.esci, Qt::LeftButton);
    QVERIFY(quit.toolkit.programEnded());
    GuiFixture exit;
    exit.main.exit->trigger();
    QVERIFY(exit.toolkit.programEnded());
    GuiFixture close;
    close.main.show();
    close.main.close();
    QVERIFY(close.toolkit.programEnded());
    QVERIFY(close.toolkit.shown().isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
