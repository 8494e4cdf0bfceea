// Names for screen readers, the tab order and the Enter and Escape keys of the main and password windows.
#include "support/Controls.h"
#include "gui/PasswordDialog.h"
#include "support/AccessibilityCheck.h"
#include "support/GuiFixture.h"
#include "gui/Accessibility.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using AccessibilityCheck::nameOf;

// Checks the names screen readers get, the tab order, and what Enter, Space and Escape do in the
// main and password windows. Each test drives a GuiFixture whose toolkit records the message boxes
// shown, the links opened and whether the program ended.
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

// A single & marks a shortcut and is dropped, && becomes one &, and a trailing colon with its
// space is removed, while >> is kept. Worked example: "E&xit now" becomes "Exit now".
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

// Maps each control's object name to its spoken name. typeLabel and typeBox share one name, and
// countLabel is read with its current text, which shows 0 for a folder with no database entries.
void TestAccessibility::mainControlsAreNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("caDataButton") << "caDataButton" << "Configure CA certificate data >>";
    QTest::newRow("createCaButton") << "createCaButton" << "Create CA certificate >>";
    QTest::newRow("showCaButton") << "showCaButton" << "Display CA certificate >>";
    QTest::newRow("installCaButton") << "installCaButton" << "Install CA certificate >>";
    QTest::newRow("logo") << "logo" << "Tessaro logo";
    QTest::newRow("typeLabel") << "typeLabel" << "New certificate type";
    QTest::newRow("typeBox") << "typeBox" << "New certificate type";
    QTest::newRow("certificateDataButton") << "certificateDataButton" << "Configure certificate data >>";
    QTest::newRow("requestButton") << "requestButton" << "New certificate request >>";
    QTest::newRow("issueButton") << "issueButton" << "Issue the certificate >>";
    QTest::newRow("saveKeyButton") << "saveKeyButton" << "Save private key >>";
    QTest::newRow("pkcs12Button") << "pkcs12Button" << "Save the certificate in PKCS#12 format >>";
    QTest::newRow("chainButton") << "chainButton" << "Save the certificate chain >>";
    QTest::newRow("certificateList") << "certificateList" << "Issued certificates";
    QTest::newRow("revokeButton") << "revokeButton" << "Revoke a certificate";
    QTest::newRow("newCrlButton") << "newCrlButton" << "Issue a new revocation list (CRL)";
    QTest::newRow("showCrlButton") << "showCrlButton" << "Display last CRL";
    QTest::newRow("findButton") << "findButton" << "Find a certificate";
    QTest::newRow("updateListButton") << "updateListButton" << "Update the list";
    QTest::newRow("countLabel") << "countLabel" << "Issued certificates: 0";
    QTest::newRow("versionLabel") << "versionLabel" << "Tessaro version 1.2";
    QTest::newRow("openSslLabel") << "openSslLabel" << "Designed to work with OpenSSL 3.0";
    QTest::newRow("quitButton") << "quitButton" << "Quit";
}

void TestAccessibility::mainControlsAreNamed()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    GuiFixture f;
    // The window is started before its children are looked up by object name.
    f.main.start();
    auto* widget = f.main.findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(nameOf(widget), name);
}

void TestAccessibility::everyControlHasAName()
{
    GuiFixture f;
    f.main.start();
    // unnamedControls must come back empty, first for the main window and later for the password
    // window.
    QCOMPARE(AccessibilityCheck::unnamedControls(&f.main), QStringList());
    // Labels whose text changes are read as they are now.
    QCOMPARE(nameOf(control<QLabel>(f.main, "workFolderLabel")), QStringLiteral("Working folder: ") + f.folder.root());
    QCOMPARE(nameOf(control<ClickableLabel>(f.main, "homePageLink")), control<ClickableLabel>(f.main, "homePageLink")->text());
    QCOMPARE(nameOf(control<ClickableLabel>(f.main, "openSslLink")), control<ClickableLabel>(f.main, "openSslLink")->text());
    // A one-line database with status V holds one entry. After "Update the list", the count
    // label's name follows its new text rather than the text it had at start.
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    control<QPushButton>(f.main, "updateListButton")->click();
    QCOMPARE(nameOf(control<QLabel>(f.main, "countLabel")), QStringLiteral("Issued certificates: 1"));

    // The password window is opened through its menu action and checked the same way.
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    QCOMPARE(AccessibilityCheck::unnamedControls(pass), QStringList());
}

void TestAccessibility::typeBoxIsLabelledForScreenReaders()
{
    // Screen readers on Linux read a combo box's label through the "labelled by" relation.
    GuiFixture f;
    // The box is reached through its accessibility interface, which is what screen readers see.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(control<QComboBox>(f.main, "typeBox"));
    QVERIFY(box);
    bool labelled = false;
    // Every Label relation is scanned; the test passes if any of them points at typeLabel,
    // whatever their number or order.
    for (const auto& [other, relation] : box->relations(QAccessible::Label))
        labelled = labelled || other->object() == control<QLabel>(f.main, "typeLabel");
    QVERIFY(labelled);
}

void TestAccessibility::tabFollowsTheRows()
{
    GuiFixture f;
    // tabChain follows focus from the first button. The two links appear in it, so keyboard users
    // reach them like buttons.
    QCOMPARE(AccessibilityCheck::tabChain(control<QPushButton>(f.main, "caDataButton")),
        (QStringList { "caDataButton", "createCaButton", "showCaButton", "installCaButton", "typeBox", "certificateDataButton",
            "requestButton", "issueButton", "saveKeyButton", "pkcs12Button", "chainButton", "certificateList",
            "revokeButton", "newCrlButton", "showCrlButton", "findButton", "updateListButton", "renewButton",
            "homePageLink", "openSslLink", "quitButton" }));
}

void TestAccessibility::enterPressesTheFocusedControl()
{
    GuiFixture f;
    f.main.start();
    f.folder.write(QStringLiteral("index.txt"), "V\t27\t\t01\tunknown\t/CN=a\n");
    // Return on the focused update button clicks it, so the database is read again and the count
    // shows 1.
    QTest::keyClick(control<QPushButton>(f.main, "updateListButton"), Qt::Key_Return);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 1"));

    // Keypad Enter carries KeypadModifier and is a different key from Return, so it is tested on
    // one link and Space on the other. The toolkit must have recorded both link texts as opened
    // URLs, in that order.
    QTest::keyClick(control<ClickableLabel>(f.main, "homePageLink"), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(control<ClickableLabel>(f.main, "openSslLink"), Qt::Key_Space);
    QCOMPARE(f.toolkit.openedUrls(),
        (QList<QUrl> { QUrl(control<ClickableLabel>(f.main, "homePageLink")->text()), QUrl(control<ClickableLabel>(f.main, "openSslLink")->text()) }));

    QVERIFY(!f.toolkit.programEnded());
    QTest::keyClick(control<QPushButton>(f.main, "quitButton"), Qt::Key_Return);
    QVERIFY(f.toolkit.programEnded());
    // Quitting through Return ends the program without showing any message box.
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestAccessibility::passControlsAreNamed()
{
    GuiFixture f;
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    // The password box and its prompt label carry the same name, so the box is read with the
    // prompt's text; the window itself is named by its title.
    QCOMPARE(nameOf(control<QLineEdit>(pass, "passwordBox")), QStringLiteral("CA Private key Password"));
    QCOMPARE(nameOf(control<QLabel>(pass, "promptLabel")), QStringLiteral("CA Private key Password"));
    QCOMPARE(nameOf(control<QPushButton>(pass, "okButton")), QStringLiteral("OK"));
    QCOMPARE(nameOf(control<QPushButton>(pass, "abortButton")), QStringLiteral("Abort"));
    QCOMPARE(nameOf(pass->findChild<QLabel*>(QStringLiteral("logo"))), QStringLiteral("Tessaro logo"));
    QCOMPARE(nameOf(pass), QStringLiteral("Tessaro Pwd"));
}

void TestAccessibility::tabInThePasswordWindow()
{
    GuiFixture f;
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    // Focus is only set once the window is active, so the test waits for that before checking it.
    QVERIFY(QTest::qWaitForWindowActive(pass));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(pass, "passwordBox"));
    QCOMPARE(AccessibilityCheck::tabChain(control<QLineEdit>(pass, "passwordBox")),
        (QStringList { "passwordBox", "okButton", "abortButton" }));
    QTest::keyClick(control<QLineEdit>(pass, "passwordBox"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(pass, "okButton"));
    QTest::keyClick(control<QPushButton>(pass, "okButton"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(pass, "abortButton"));
    // Shift+Tab walks the same chain backwards, from Abort to OK.
    QTest::keyClick(control<QPushButton>(pass, "abortButton"), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(pass, "okButton"));
}

void TestAccessibility::enterOnAbortEndsTheProgram()
{
    GuiFixture f;
    f.session.caPassword = QStringLiteral("kept");
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("typed"));
    // Return on the focused Abort presses it: the program ends and the session keeps its earlier
    // password, dropping what was typed.
    QTest::keyClick(control<QPushButton>(pass, "abortButton"), Qt::Key_Return);
    QVERIFY(f.toolkit.programEnded());
    QCOMPARE(f.session.caPassword, QStringLiteral("kept"));
}

void TestAccessibility::escapeDoesWhatClosingDoes()
{
    // Escape depends on how the password window was opened. From the menu, it closes only that
    // window: the main window stays, the program goes on, the stored password is unchanged and no
    // message appears.
    GuiFixture fromMenu;
    fromMenu.session.caPassword = QStringLiteral("kept");
    control<QAction>(fromMenu.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(QTest::qWaitForWindowActive(pass));
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("typed but not confirmed"));
    QTest::keyClick(control<QLineEdit>(pass, "passwordBox"), Qt::Key_Escape);
    QVERIFY(shownWindow<PasswordDialog>() == nullptr);
    QVERIFY(fromMenu.main.isVisible());
    QVERIFY(!fromMenu.toolkit.programEnded());
    QCOMPARE(fromMenu.session.caPassword, QStringLiteral("kept"));
    QVERIFY(fromMenu.toolkit.shown().isEmpty());

    GuiFixture atStartup;
    // With a CA key in the folder, start() asks for the password at once.
    atStartup.folder.write(QStringLiteral("private/cakey.pem"), "key");
    atStartup.main.start();
    pass = shownWindow<PasswordDialog>();
    QVERIFY(QTest::qWaitForWindowActive(pass));
    QTest::keyClick(control<QLineEdit>(pass, "passwordBox"), Qt::Key_Escape);
    // At start-up, Escape ends the program, as Abort does.
    QVERIFY(atStartup.toolkit.programEnded());
}

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
