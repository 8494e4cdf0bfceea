// Names for screen readers, the tab order and the Enter and Escape keys of the windows the main
// window opens: CA settings, certificate data, revocation and the file viewer.
#include "app/Pass.h"
#include "conf/CAConfig.h"
#include "conf/Configcer.h"
#include "ops/Revoke.h"
#include "register/Viewer.h"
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

const QByteArray oneValidRow = "V\t271231235959Z\t\t01\tunknown\t/CN=www.example.org\n";

QWidget* openWindowAsTheUser(GuiFixture& f, const QString& how);

// Opens a window as the user does from the main window, then forgets the boxes answered on the way.
// `how` is one of: "CA data", "CA creation", "certificate data", "new request", "revoke", "viewer".
QWidget* openWindow(GuiFixture& f, const QString& how)
{
    QWidget* window = openWindowAsTheUser(f, how);
    f.toolkit.clearShown();
    return window;
}

QWidget* openWindowAsTheUser(GuiFixture& f, const QString& how)
{
    f.main.certype->setCurrentText(QStringLiteral("Server"));
    f.main.show();
    if (how == QLatin1String("CA data")) {
        QTest::mouseClick(f.main.Command12, Qt::LeftButton);
        return shownWindow<CAConfig>();
    }
    if (how == QLatin1String("CA creation")) {
        f.toolkit.answerButton(MsgBox::Yes);
        QTest::mouseClick(f.main.Command1, Qt::LeftButton);
        return shownWindow<CAConfig>();
    }
    if (how == QLatin1String("certificate data")) {
        QTest::mouseClick(f.main.Command9, Qt::LeftButton);
        return shownWindow<Configcer>();
    }
    if (how == QLatin1String("new request")) {
        f.main.certype->setCurrentText(QStringLiteral("E-mail"));
        f.toolkit.answerButton(MsgBox::No);
        QTest::mouseClick(f.main.Command2, Qt::LeftButton);
        return shownWindow<Configcer>();
    }
    if (how == QLatin1String("revoke")) {
        if (f.folder.read(QStringLiteral("index.txt")).isEmpty())
            f.folder.write(QStringLiteral("index.txt"), oneValidRow);
        f.main.popola_lista_certificati();
        f.clickRow(0);
        QTest::mouseClick(f.main.Command8, Qt::LeftButton);
        return shownWindow<Revoke>();
    }
    if (how == QLatin1String("viewer")) {
        QTest::mouseClick(f.main.Command0, Qt::LeftButton);
        return shownWindow<Viewer>();
    }
    qFatal("unknown window opening %s", qPrintable(how));
}

// The system names of the controls that the focus visits as the user presses Tab, from the one that
// has the focus when the window opens round to it again.
QStringList tabWalk(QWidget* window)
{
    QStringList walk;
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != window)
        return { QStringLiteral("<no focus in the window>") };
    QWidget* current = first;
    do {
        walk.append(current->objectName());
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
    } while (current && current != first && walk.size() < 30);
    return walk;
}

} // namespace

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
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("CA name") << "CA data" << "Text8" << "CA Name";
    QTest::newRow("company") << "CA data" << "Text4" << "Company Name";
    QTest::newRow("department") << "CA data" << "Text6" << "Department Name";
    QTest::newRow("CA e-mail") << "CA data" << "Text10" << "E-mail";
    QTest::newRow("country") << "CA data" << "Text2" << "Country";
    QTest::newRow("CA revocation url") << "CA data" << "Text1" << "CA Revocation Url";
    QTest::newRow("revocation url") << "CA data" << "Text3" << "Revocation Url";
    QTest::newRow("distribution points") << "CA data" << "Text5" << "CRL Distribution Points";
    QTest::newRow("save CA data") << "CA data" << "Command1" << "Save configuration";
    QTest::newRow("key pair help") << "CA data" << "Command4" << "I have a CA key pair ...";
    QTest::newRow("CA data exit") << "CA data" << "Command3" << "Exit";
    QTest::newRow("validity") << "CA creation" << "days" << "Certificate duration";
    QTest::newRow("validity unit") << "CA creation" << "Label7" << "days";
    QTest::newRow("issue CA") << "CA creation" << "Command2" << "Issue certificate";
    QTest::newRow("server name") << "certificate data" << "Text8" << "Server Common Name";
    QTest::newRow("certificate country") << "certificate data" << "Text2" << "Country";
    QTest::newRow("e-mail owner") << "new request" << "Text8" << "E-mail Common Name";
    QTest::newRow("create request") << "new request" << "Command2" << "Create request";
    QTest::newRow("reason") << "revoke" << "motivo" << "Revocation reason";
    QTest::newRow("revoke button") << "revoke" << "Command1" << "Revoke certificate N. 01";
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
    auto* widget = shown->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(nameOf(widget), name);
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
    QCOMPARE(AccessibilityCheck::unnamedControls(shown), QStringList());
}

void TestAccessibilityWindows::tabFollowsTheRows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("walk");
    // Hidden and disabled controls are passed over.
    QTest::newRow("CA data") << "CA data"
                             << QStringList { "Text8", "Text4", "Text6", "Text10", "Text2", "Text1", "Text3", "Text5",
                                    "Command1", "Command4", "Command3" };
    QTest::newRow("CA creation") << "CA creation" << QStringList { "days", "Command2", "Command3" };
    QTest::newRow("certificate data") << "certificate data"
                                      << QStringList { "Text8", "Text4", "Text6", "Text10", "Text2", "Command1",
                                             "Command3" };
    QTest::newRow("new request") << "new request" << QStringList { "Command2", "Command3" };
    QTest::newRow("revoke") << "revoke" << QStringList { "motivo", "Command1" };
    QTest::newRow("viewer") << "viewer" << QStringList { "content", "closeButton" };
}

void TestAccessibilityWindows::tabFollowsTheRows()
{
    QFETCH(QString, window);
    QFETCH(QStringList, walk);
    GuiFixture f;
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QCOMPARE(tabWalk(shown), walk);
}

void TestAccessibilityWindows::enterInABoxPressesTheMainAction_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("CA data saves") << "CA data" << "Text5" << "Configuration saved !";
    QTest::newRow("certificate data saves") << "certificate data" << "Text2" << "Configuration saved !";
    // Without a password the creation asks for one first: the main action ran without OpenSSL.
    QTest::newRow("CA creation issues") << "CA creation" << "days"
                                        << "Please, set the CA key password before issuing CA certificate.";
}

void TestAccessibilityWindows::enterInABoxPressesTheMainAction()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, message);
    GuiFixture f;
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    auto* edit = shown->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.toolkit.texts(), QStringList { message });
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestAccessibilityWindows::enterOnAFocusedButtonPressesIt()
{
    GuiFixture f;
    auto* window = qobject_cast<CAConfig*>(openWindow(f, QStringLiteral("CA data")));
    QVERIFY(window);
    // The focused button wins over the window's main action.
    QTest::keyClick(window->Command4, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.toolkit.shown().size(), 1);
    QVERIFY(f.toolkit.last().text.startsWith(QStringLiteral("If you have a key pair for your CA, just: ")));
    QTest::keyClick(window->Command3, Qt::Key_Return);
    QVERIFY(shownWindow<CAConfig>() == nullptr);
    QVERIFY(f.main.isVisible());
}

void TestAccessibilityWindows::enterOnTheReasonListRevokes()
{
    GuiFixture f;
    TestCa::create(f.folder);
    const QString serial = TestCa::issue(f.folder, QStringLiteral("www.example.org"));
    f.startWithPassword();
    auto* window = qobject_cast<Revoke*>(openWindow(f, QStringLiteral("revoke")));
    QVERIFY(window);
    window->motivo->setFocus();
    QTest::keyClick(window->motivo, Qt::Key_Down);
    QCOMPARE(window->motivo->currentText(), QStringLiteral("keyCompromise  (1)"));
    QTest::keyClick(window->motivo, Qt::Key_Return);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Certificate n. %1 revoked.").arg(serial) });
    QVERIFY(f.folder.read(QStringLiteral("index.txt")).contains(",keyCompromise\t"));
    QVERIFY(f.main.isVisible());
}

void TestAccessibilityWindows::escapeDoesWhatClosingDoes_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : { "CA data", "CA creation", "certificate data", "new request", "viewer" })
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestAccessibilityWindows::escapeDoesWhatClosingDoes()
{
    QFETCH(QString, window);
    GuiFixture f;
    const QByteArray before = f.folder.read(QStringLiteral("configurations/openssl_base.conf"));
    QWidget* shown = openWindow(f, window);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    if (auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("Text8")); edit && edit->isEnabled())
        QTest::keyClicks(edit, QStringLiteral(" typed, not saved"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    QVERIFY(f.main.isVisible());
    QVERIFY(f.toolkit.shown().isEmpty());
    QCOMPARE(f.folder.read(QStringLiteral("configurations/openssl_base.conf")), before);
}

void TestAccessibilityWindows::escapeOnTheRevokeWindowReportsNothingRevoked()
{
    GuiFixture f;
    auto* window = qobject_cast<Revoke*>(openWindow(f, QStringLiteral("revoke")));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->motivo, Qt::Key_Escape);
    QVERIFY(shownWindow<Revoke>() == nullptr);
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Error, certificate n. 01 not revoked.") });
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), oneValidRow);
}

QTEST_MAIN(TestAccessibilityWindows)
#include "tst_accessibility_windows.moc"
