// Names for screen readers, the tab order and the Enter and Escape keys of the windows the main
// window opens: CA settings, certificate data, revocation and the file viewer.
#include "support/Controls.h"
#include "gui/PasswordDialog.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/RevokeDialog.h"
#include "gui/CertificateViewer.h"
#include "support/AccessibilityCheck.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using AccessibilityCheck::nameOf;

namespace {

// One database row with tab-separated fields and serial 01 in the fourth; it gives the revoke
// window a certificate to act on, so the revoke button's name and the refusal after Escape both
// show "01".
const QByteArray oneValidRow = "V\t271231235959Z\t\t01\tunknown\t/CN=www.example.org\n";

// Declared ahead so that openWindow, defined first, can call it.
QWidget* openWindowAsTheUser(GuiFixture& f, const QString& how);

// Opens a window as the user does from the main window, then forgets the boxes answered on the way.
// `how` is one of: "CA data", "CA creation", "certificate data", "new request", "revoke", "viewer".
QWidget* openWindow(GuiFixture& f, const QString& how)
{
    // The boxes answered while opening, such as the Yes for CA creation and the No for a new
    // request, are dropped here so that each test's texts() and shown() checks see only what
    // happens after the window is open.
    QWidget* window = openWindowAsTheUser(f, how);
    f.toolkit.clearShown();
    return window;
}

// Every route first sets the main window's type to Server and shows it, so the certificate data
// window opens for a server and its name box reads "Server Common Name". The window found by
// shownWindow is returned, and a null result fails the caller's QVERIFY.
QWidget* openWindowAsTheUser(GuiFixture& f, const QString& how)
{
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("Server"));
    f.main.show();
    if (how == QLatin1String("CA data")) {
        QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
        return shownWindow<CaDataDialog>();
    }
    if (how == QLatin1String("CA creation")) {
        // The create button asks a question before the CA data window opens, and a scripted Yes
        // lets the opening go on.
        f.toolkit.answerButton(MsgBox::Yes);
        QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
        return shownWindow<CaDataDialog>();
    }
    if (how == QLatin1String("certificate data")) {
        QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
        return shownWindow<CertificateDataDialog>();
    }
    if (how == QLatin1String("new request")) {
        // The E-mail type makes the request window name its box "E-mail Common Name". The No
        // answers the box that this click raises.
        control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
        f.toolkit.answerButton(MsgBox::No);
        QTest::mouseClick(control<QPushButton>(f.main, "requestButton"), Qt::LeftButton);
        return shownWindow<CertificateDataDialog>();
    }
    if (how == QLatin1String("revoke")) {
        // The row is written only when the database is empty, so a test that has issued a real
        // certificate keeps its own row. The list is then reloaded so it reads the file, and
        // clickRow(0) selects the first row, which the revoke button acts on.
        if (f.folder.read(QStringLiteral("index.txt")).isEmpty())
            f.folder.write(QStringLiteral("index.txt"), oneValidRow);
        f.main.reloadCertificateList();
        f.clickRow(0);
        QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
        return shownWindow<RevokeDialog>();
    }
    if (how == QLatin1String("viewer")) {
        QTest::mouseClick(control<QPushButton>(f.main, "showCaButton"), Qt::LeftButton);
        return shownWindow<CertificateViewer>();
    }
    // qFatal stops the whole test program, so a misspelt window name fails at once instead of
    // later through a null window.
    qFatal("unknown window opening %s", qPrintable(how));
}

// The system names of the controls that the focus visits as the user presses Tab, from the one that
// has the focus when the window opens round to it again.
QStringList tabWalk(QWidget* window)
{
    QStringList walk;
    QWidget* first = QApplication::focusWidget();
    // When the focus is outside the window, the result is a single marker entry. The comparison
    // then fails with a readable line instead of walking another window's controls.
    if (!first || first->window() != window)
        return { QStringLiteral("<no focus in the window>") };
    QWidget* current = first;
    // The do-while records the starting control before the first Tab. For the viewer, content is
    // recorded, Tab moves to closeButton, and the next Tab returns to content, so the loop ends
    // with { "content", "closeButton" }.
    do {
        walk.append(current->objectName());
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
    } while (current && current != first && walk.size() < 30);
    return walk;
}

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name without the suffix. Each
// run builds its own GuiFixture, so no window or scripted answer carries over between rows.
class TestAccessibilityWindows : public QObject {
    Q_OBJECT

private slots:
    void controlsAreNamed_data();
    void controlsAreNamed();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void tabFollowsTheRows_data();
    void tabFollowsTheRows();
    void enterInABoxPressesTheMainAction_data();
    void enterInABoxPressesTheMainAction();
    void enterOnAFocusedButtonPressesIt();
    void enterOnTheReasonListRevokes();
    void escapeDoesWhatClosingDoes_data();
    void escapeDoesWhatClosingDoes();
    void escapeOnTheRevokeWindowReportsNothingRevoked();
};

void TestAccessibilityWindows::controlsAreNamed_data()
{
    // The window column takes openWindow's `how` values. The same object name, such as
    // commonNameBox, can carry a different spoken name in each window.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("CA name") << "CA data" << "commonNameBox" << "CA Name";
    QTest::newRow("company") << "CA data" << "companyBox" << "Company Name";
    QTest::newRow("department") << "CA data" << "departmentBox" << "Department Name";
    QTest::newRow("CA e-mail") << "CA data" << "emailBox" << "E-mail";
    QTest::newRow("country") << "CA data" << "countryBox" << "Country";
    QTest::newRow("CA key type") << "CA data" << "keyTypeBox" << "Key type";
    QTest::newRow("CA revocation url") << "CA data" << "caRevocationUrlBox" << "CA Revocation Url";
    QTest::newRow("revocation url") << "CA data" << "revocationUrlBox" << "Revocation Url";
    QTest::newRow("distribution points") << "CA data" << "crlPointsBox" << "CRL Distribution Points";
    QTest::newRow("permitted names") << "CA data" << "permittedNamesBox" << "Permitted names";
    QTest::newRow("excluded names") << "CA data" << "excludedNamesBox" << "Excluded names";
    QTest::newRow("save CA data") << "CA data" << "saveButton" << "Save configuration";
    QTest::newRow("key pair help") << "CA data" << "existingKeyHelpButton" << "I have a CA key pair ...";
    QTest::newRow("CA data exit") << "CA data" << "exitButton" << "Exit";
    QTest::newRow("validity") << "CA creation" << "daysBox" << "Certificate duration";
    QTest::newRow("validity unit") << "CA creation" << "daysLabel" << "days";
    QTest::newRow("issue CA") << "CA creation" << "issueButton" << "Issue certificate";
    QTest::newRow("server name") << "certificate data" << "commonNameBox" << "Server Common Name";
    QTest::newRow("certificate country") << "certificate data" << "countryBox" << "Country";
    QTest::newRow("certificate key type") << "certificate data" << "keyTypeBox" << "Key type";
    QTest::newRow("alternative names") << "certificate data" << "alternativeNamesBox" << "Alternative names";
    QTest::newRow("e-mail owner") << "new request" << "commonNameBox" << "E-mail Common Name";
    QTest::newRow("create request") << "new request" << "createRequestButton" << "Create request";
    QTest::newRow("reason") << "revoke" << "reasonBox" << "Revocation reason";
    QTest::newRow("revoke button") << "revoke" << "revokeButton" << "Revoke certificate N. 01";
    QTest::newRow("viewer content") << "viewer" << "content" << "File content";
    QTest::newRow("viewer close") << "viewer" << "closeButton" << "Close";
}

void TestAccessibilityWindows::controlsAreNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    GuiFixture f;
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    // findChild searches all descendants by object name, so controls inside layouts or group boxes
    // are found as well.
    auto* widget = shown->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(nameOf(widget), name);
    // Any box that appeared without a scripted answer would be listed by unscripted(), so this
    // check also proves that opening the window asked nothing unexpected.
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestAccessibilityWindows::everyControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : { "CA data", "CA creation", "certificate data", "new request", "revoke", "viewer" })
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestAccessibilityWindows::everyControlHasAName()
{
    QFETCH(QString, window);
    GuiFixture f;
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    // Comparing with an empty list, rather than checking isEmpty, makes a failure print the names
    // of the controls that lack a name.
    QCOMPARE(AccessibilityCheck::unnamedControls(shown), QStringList());
}

void TestAccessibilityWindows::tabFollowsTheRows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("walk");
    // Hidden and disabled controls are passed over.
    QTest::newRow("CA data") << "CA data"
                             << QStringList { "commonNameBox", "companyBox", "departmentBox", "emailBox", "countryBox",
                                    "keyTypeBox", "caRevocationUrlBox", "revocationUrlBox", "crlPointsBox",
                                    "permittedNamesBox", "excludedNamesBox", "saveButton", "existingKeyHelpButton",
                                    "exitButton" };
    // The walk for CA creation starts at caKindBox and reaches daysBox and issueButton, which the
    // plain CA data window does not offer.
    QTest::newRow("CA creation") << "CA creation" << QStringList { "caKindBox", "daysBox", "issueButton", "exitButton" };
    QTest::newRow("certificate data") << "certificate data"
                                      << QStringList { "commonNameBox", "companyBox", "departmentBox", "emailBox",
                                             "countryBox", "alternativeNamesBox", "keyTypeBox", "saveButton", "exitButton" };
    QTest::newRow("new request") << "new request" << QStringList { "createRequestButton", "exitButton" };
    QTest::newRow("revoke") << "revoke" << QStringList { "reasonBox", "revokeButton" };
    QTest::newRow("viewer") << "viewer" << QStringList { "content", "closeButton" };
}

void TestAccessibilityWindows::tabFollowsTheRows()
{
    QFETCH(QString, window);
    QFETCH(QStringList, walk);
    GuiFixture f;
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    // Only an active window gives QApplication::focusWidget a control inside it. Without this
    // wait, tabWalk would return its marker entry.
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QCOMPARE(tabWalk(shown), walk);
}

void TestAccessibilityWindows::enterInABoxPressesTheMainAction_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("CA data saves") << "CA data" << "crlPointsBox" << "Configuration saved !";
    QTest::newRow("certificate data saves") << "certificate data" << "countryBox" << "Configuration saved !";
    // Without a password the creation asks for one first: the main action ran without OpenSSL.
    QTest::newRow("CA creation issues") << "CA creation" << "daysBox"
                                        << "Please, set the CA key password before issuing CA certificate.";
}

void TestAccessibilityWindows::enterInABoxPressesTheMainAction()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, message);
    GuiFixture f;
    // This is called before the window opens, so the window starts from the folder as
    // TestCa::chooseData leaves it.
    TestCa::chooseData(f.folder);
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    auto* edit = shown->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setFocus();
    // Return is sent to the line edit itself and not to a button, so any action that follows comes
    // from the window's handling of Enter.
    QTest::keyClick(edit, Qt::Key_Return);
    // Exactly one box is expected, holding the main action's message; a second box or a different
    // text fails the comparison.
    QCOMPARE(f.toolkit.texts(), QStringList { message });
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestAccessibilityWindows::enterOnAFocusedButtonPressesIt()
{
    GuiFixture f;
    auto* window = qobject_cast<CaDataDialog*>(openWindow(f, QStringLiteral("CA data")));
    QVERIFY(window);
    // The focused button wins over the window's main action.
    QTest::keyClick(control<QPushButton>(window, "existingKeyHelpButton"), Qt::Key_Enter, Qt::KeypadModifier);
    // A single box, the help text, shows that the focused button ran and that the window's save
    // did not run as well.
    QCOMPARE(f.toolkit.shown().size(), 1);
    QVERIFY(f.toolkit.last().text.startsWith(QStringLiteral("If you have a key pair for your CA, just: ")));
    QTest::keyClick(control<QPushButton>(window, "exitButton"), Qt::Key_Return);
    // shownWindow returns null once Return on the focused exit button has closed the window.
    QVERIFY(shownWindow<CaDataDialog>() == nullptr);
    QVERIFY(f.main.isVisible());
}

void TestAccessibilityWindows::enterOnTheReasonListRevokes()
{
    GuiFixture f;
    // A real CA with one issued certificate lets the revocation go through. The serial returned
    // here is the one the success message must name.
    TestCa::create(f.folder);
    const QString serial = TestCa::issue(f.folder, QStringLiteral("www.example.org"));
    f.startWithPassword();
    auto* window = qobject_cast<RevokeDialog*>(openWindow(f, QStringLiteral("revoke")));
    QVERIFY(window);
    control<QComboBox>(window, "reasonBox")->setFocus();
    // Down moves the list from its first reason to keyCompromise. The comparison confirms which
    // reason Enter will revoke with.
    QTest::keyClick(control<QComboBox>(window, "reasonBox"), Qt::Key_Down);
    QCOMPARE(control<QComboBox>(window, "reasonBox")->currentText(), QStringLiteral("keyCompromise  (1)"));
    QTest::keyClick(control<QComboBox>(window, "reasonBox"), Qt::Key_Return);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Certificate n. %1 revoked.").arg(serial) });
    // The revoked row in index.txt carries the reason after a comma, followed by the next tab.
    QVERIFY(f.folder.read(QStringLiteral("index.txt")).contains(",keyCompromise\t"));
    QVERIFY(f.main.isVisible());
}

void TestAccessibilityWindows::escapeDoesWhatClosingDoes_data()
{
    QTest::addColumn<QString>("window");
    // The revoke window is left out of this list because its Escape does show a box;
    // escapeOnTheRevokeWindowReportsNothingRevoked covers it.
    for (const char* window : { "CA data", "CA creation", "certificate data", "new request", "viewer" })
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestAccessibilityWindows::escapeDoesWhatClosingDoes()
{
    QFETCH(QString, window);
    GuiFixture f;
    // The configuration file is read before the window opens and compared at the end, which shows
    // that the typed text was not saved.
    const QByteArray before = f.folder.read(QStringLiteral("configurations/openssl_base.conf"));
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    // Text is typed only where an enabled commonNameBox exists. The viewer has no such box, so it
    // gets the Escape alone. The if-initialiser keeps `edit` scoped to this check.
    if (auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("commonNameBox")); edit && edit->isEnabled())
        QTest::keyClicks(edit, QStringLiteral(" typed, not saved"));
    // Escape goes to whichever control holds the focus, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    QVERIFY(f.main.isVisible());
    // No box at all may appear: Escape closes without a save question or a message.
    QVERIFY(f.toolkit.shown().isEmpty());
    QCOMPARE(f.folder.read(QStringLiteral("configurations/openssl_base.conf")), before);
}

void TestAccessibilityWindows::escapeOnTheRevokeWindowReportsNothingRevoked()
{
    GuiFixture f;
    auto* window = qobject_cast<RevokeDialog*>(openWindow(f, QStringLiteral("revoke")));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Escape is pressed in the reason list, the control that had the focus when the window opened.
    QTest::keyClick(control<QComboBox>(window, "reasonBox"), Qt::Key_Escape);
    QVERIFY(shownWindow<RevokeDialog>() == nullptr);
    QVERIFY(f.main.isVisible());
    // No real CA exists in this fixture, so the message names serial 01 from oneValidRow and the
    // database stays exactly as the opening wrote it.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Error, certificate n. 01 not revoked.") });
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), oneValidRow);
}

QTEST_MAIN(TestAccessibilityWindows)
#include "tst_accessibility_windows.moc"
