// Names for screen readers, the tab order and the Enter and Escape keys of the main and password windows.
#include "app/Pass.h"
#include "support/AccessibilityCheck.h"
#include "support/GuiFixture.h"
#include "ui/Accessibility.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using AccessibilityCheck::nameOf;

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void spokenCaption_data();
    void spokenCaption();
    void mainControlsAreNamed_data();
    void mainControlsAreNamed();
    void everyControlHasAName();
    void typeBoxIsLabelledForScreenReaders();
    void tabFollowsTheRows();
    void enterPressesTheFocusedControl();
    void passControlsAreNamed();
    void tabInThePasswordWindow();
    void enterOnAbortEndsTheProgram();
    void escapeDoesWhatClosingDoes();
};

void TestAccessibility::spokenCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("plain") << QStringLiteral("Quit") << QStringLiteral("Quit");
    QTest::newRow("shortcut marker") << QStringLiteral("&About") << QStringLiteral("About");
    QTest::newRow("marker inside") << QStringLiteral("E&xit now") << QStringLiteral("Exit now");
    QTest::newRow("doubled ampersand") << QStringLiteral("Keys && requests") << QStringLiteral("Keys & requests");
    QTest::newRow("label colon") << QStringLiteral("Common name: ") << QStringLiteral("Common name");
    QTest::newRow("arrows stay") << QStringLiteral("Create CA certificate >>")
                                 << QStringLiteral("Create CA certificate >>");
    QTest::newRow("empty") << QString() << QString();
}

void TestAccessibility::spokenCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(Accessibility::spokenCaption(caption), spoken);
}

void TestAccessibility::mainControlsAreNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("Command12") << "Command12" << "Configure CA certificate data >>";
    QTest::newRow("Command1") << "Command1" << "Create CA certificate >>";
    QTest::newRow("Command0") << "Command0" << "Display CA certificate >>";
    QTest::newRow("Picture1") << "Picture1" << "Tessaro logo";
    QTest::newRow("Label1") << "Label1" << "New certificate type";
    QTest::newRow("certype") << "certype" << "New certificate type";
    QTest::newRow("Command9") << "Command9" << "Configure certificate data >>";
    QTest::newRow("Command2") << "Command2" << "New certificate request >>";
    QTest::newRow("Command3") << "Command3" << "Issue the certificate >>";
    QTest::newRow("Command7") << "Command7" << "Save private key >>";
    QTest::newRow("Command13") << "Command13" << "Save the certificate in PKCS#12 format >>";
    QTest::newRow("certificati") << "certificati" << "Issued certificates";
    QTest::newRow("Command8") << "Command8" << "Revoke a certificate";
    QTest::newRow("Command5") << "Command5" << "Issue a new revocation list (CRL)";
    QTest::newRow("Command4") << "Command4" << "Display last CRL";
    QTest::newRow("trova") << "trova" << "Find a certificate";
    QTest::newRow("Command6") << "Command6" << "Update the list";
    QTest::newRow("conteggio") << "conteggio" << "Issued certificates: 0";
    QTest::newRow("Label2") << "Label2" << "Tessaro version 1.2";
    QTest::newRow("Label4") << "Label4" << "Designed to work with OpenSSL 3.0";
    QTest::newRow("esci") << "esci" << "Quit";
}

void TestAccessibility::mainControlsAreNamed()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    GuiFixture f;
    f.main.Form_Load();
    auto* widget = f.main.findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(nameOf(widget), name);
}

void TestAccessibility::everyControlHasAName()
{
    GuiFixture f;
    f.main.Form_Load();
    QCOMPARE(AccessibilityCheck::unnamedControls(&f.main), QStringList());
    // Labels whose text changes are read as they are now.
    QCOMPARE(nameOf(f.main.wfolder), QStringLiteral("Working folder: ") + f.folder.root());
    QCOMPARE(nameOf(f.main.Label5), f.main.Label5->text());
    QCOMPARE(nameOf(f.main.Label3), f.main.Label3->text());
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    f.main.Command6->click();
    QCOMPARE(nameOf(f.main.conteggio), QStringLiteral("Issued certificates: 1"));

    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QVERIFY(pass);
    QCOMPARE(AccessibilityCheck::unnamedControls(pass), QStringList());
}

void TestAccessibility::typeBoxIsLabelledForScreenReaders()
{
    // Screen readers on Linux read a combo box's label through the "labelled by" relation.
    GuiFixture f;
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(f.main.certype);
    QVERIFY(box);
    bool labelled = false;
    for (const auto& [other, relation] : box->relations(QAccessible::Label))
        labelled = labelled || other->object() == f.main.Label1;
    QVERIFY(labelled);
}

void TestAccessibility::tabFollowsTheRows()
{
    GuiFixture f;
    QCOMPARE(AccessibilityCheck::tabChain(f.main.Command12),
        (QStringList { "Command12", "Command1", "Command0", "certype", "Command9", "Command2", "Command3", "Command7",
            "Command13", "certificati", "Command8", "Command5", "Command4", "trova", "Command6", "Label5", "Label3",
            "esci" }));
}

void TestAccessibility::enterPressesTheFocusedControl()
{
    GuiFixture f;
    f.main.Form_Load();
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    QTest::keyClick(f.main.Command6, Qt::Key_Return);
    QCOMPARE(f.main.conteggio->text(), QStringLiteral("Issued certificates: 1"));

    QTest::keyClick(f.main.Label5, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(f.main.Label3, Qt::Key_Space);
    QCOMPARE(f.toolkit.openedUrls(), (QList<QUrl> { QUrl(f.main.Label5->text()), QUrl(f.main.Label3->text()) }));

    QVERIFY(!f.toolkit.programEnded());
    QTest::keyClick(f.main.esci, Qt::Key_Return);
    QVERIFY(f.toolkit.programEnded());
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestAccessibility::passControlsAreNamed()
{
    GuiFixture f;
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QVERIFY(pass);
    QCOMPARE(nameOf(pass->p), QStringLiteral("CA Private key Password"));
    QCOMPARE(nameOf(pass->Label1), QStringLiteral("CA Private key Password"));
    QCOMPARE(nameOf(pass->Command1), QStringLiteral("OK"));
    QCOMPARE(nameOf(pass->Command2), QStringLiteral("Abort"));
    QCOMPARE(nameOf(pass->findChild<QLabel*>(QStringLiteral("logo"))), QStringLiteral("Tessaro logo"));
    QCOMPARE(nameOf(pass), QStringLiteral("Tessaro Pwd"));
}

void TestAccessibility::tabInThePasswordWindow()
{
    GuiFixture f;
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QVERIFY(QTest::qWaitForWindowActive(pass));
    QCOMPARE(QApplication::focusWidget(), pass->p);
    QCOMPARE(AccessibilityCheck::tabChain(pass->p), (QStringList { "p", "Command1", "Command2" }));
    QTest::keyClick(pass->p, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pass->Command1);
    QTest::keyClick(pass->Command1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pass->Command2);
    QTest::keyClick(pass->Command2, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), pass->Command1);
}

void TestAccessibility::enterOnAbortEndsTheProgram()
{
    GuiFixture f;
    f.session.password_ca = QStringLiteral("kept");
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QTest::keyClicks(pass->p, QStringLiteral("typed"));
    QTest::keyClick(pass->Command2, Qt::Key_Return);
    QVERIFY(f.toolkit.programEnded());
    QCOMPARE(f.session.password_ca, QStringLiteral("kept"));
}

void TestAccessibility::escapeDoesWhatClosingDoes()
{
    GuiFixture fromMenu;
    fromMenu.session.password_ca = QStringLiteral("kept");
    fromMenu.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QVERIFY(QTest::qWaitForWindowActive(pass));
    QTest::keyClicks(pass->p, QStringLiteral("typed but not confirmed"));
    QTest::keyClick(pass->p, Qt::Key_Escape);
    QVERIFY(shownWindow<Pass>() == nullptr);
    QVERIFY(fromMenu.main.isVisible());
    QVERIFY(!fromMenu.toolkit.programEnded());
    QCOMPARE(fromMenu.session.password_ca, QStringLiteral("kept"));
    QVERIFY(fromMenu.toolkit.shown().isEmpty());

    GuiFixture atStartup;
    atStartup.folder.write(QStringLiteral("private/cakey.pem"), "key");
    atStartup.main.Form_Load();
    pass = shownWindow<Pass>();
    QVERIFY(QTest::qWaitForWindowActive(pass));
    QTest::keyClick(pass->p, Qt::Key_Escape);
    QVERIFY(atStartup.toolkit.programEnded());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
