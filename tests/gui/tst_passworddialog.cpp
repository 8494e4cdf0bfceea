// The CA key password window.
#include "support/Controls.h"
#include "gui/PasswordDialog.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Each slot builds its own local GuiFixture, and reaches the dialog's controls through
// control<T>() by the names passwordAction, passwordBox, okButton and abortButton.
class TestPasswordDialog : public QObject {
    Q_OBJECT

private slots:
    void okSetsThePasswordTrimmed_data();
    void okSetsThePasswordTrimmed();
    void emptyPasswordWarnsAndGoesOn();
    void wrongPasswordIsSaidAndAskedAgain();
    void enterDoesWhatOkDoes();
    void newPasswordReplacesTheOld();
    void abortEndsTheProgram();
    void closingAtStartupEndsTheProgram();
    void closingFromMenuKeepsThePassword();
};

// Only the ends are trimmed: " a  b " is stored as "a  b", with both inner blanks kept.
void TestPasswordDialog::okSetsThePasswordTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << QStringLiteral("secret") << QStringLiteral("secret");
    QTest::newRow("blanks around") << QStringLiteral("  my secret  ") << QStringLiteral("my secret");
    QTest::newRow("blanks inside stay") << QStringLiteral(" a  b ") << QStringLiteral("a  b");
}

void TestPasswordDialog::okSetsThePasswordTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    GuiFixture f;
    // Triggering the password action hides the main window while the dialog is open.
    control<QAction>(f.main, "passwordAction")->trigger();
    QVERIFY(!f.main.isVisible());
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    // The box hides what is typed and opens empty.
    QCOMPARE(control<QLineEdit>(pass, "passwordBox")->echoMode(), QLineEdit::Password);
    QVERIFY(control<QLineEdit>(pass, "passwordBox")->text().isEmpty());
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), typed);
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QCOMPARE(f.session.caPassword, stored);
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<PasswordDialog>() == nullptr);
    // A usable password brings no message box.
    QVERIFY(f.toolkit.shown().isEmpty());
}

// A password of blanks only is trimmed to empty and warns once with the program's title. The empty
// value still replaces the earlier "old" one, and the main window comes back.
void TestPasswordDialog::emptyPasswordWarnsAndGoesOn()
{
    GuiFixture f;
    f.session.caPassword = QStringLiteral("old");
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("   "));
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Without setting the CA private key password you cannot issue certificates.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Warning));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(f.session.caPassword, QString());
    QVERIFY(f.main.isVisible());
}

// With a CA key there, the password is tried on it: a wrong one is said as such and the window stays
// for another try; the right one goes through.
void TestPasswordDialog::wrongPasswordIsSaidAndAskedAgain()
{
    GuiFixture f;
    // The CA made here is protected by "ca secret", the only password the dialog should accept in
    // this test.
    TestCa::create(f.folder, QStringLiteral("ca secret"));
    // The session is given the system OpenSSL program before the dialog opens.
    f.session.openSslProgram = systemOpenSsl();
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("not the password"));
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    // The wrong password brings a single error box, and nothing is stored in the session.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("The CA key password is wrong.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.session.caPassword, QString());
    // The same dialog object is still the one shown, with its box cleared for the next try. The
    // main window stays hidden until a password is accepted.
    QCOMPARE(shownWindow<PasswordDialog>(), pass);
    QVERIFY(control<QLineEdit>(pass, "passwordBox")->text().isEmpty());
    QVERIFY(!f.main.isVisible());

    // The blanks around the right password are trimmed before it is tried, so " ca secret " is
    // accepted and stored as "ca secret".
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral(" ca secret "));
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QCOMPARE(f.session.caPassword, QStringLiteral("ca secret"));
    // The message count stays at one: the accepted password adds no further box.
    QCOMPARE(f.toolkit.texts().size(), 1);
    QVERIFY(f.main.isVisible());
}

void TestPasswordDialog::enterDoesWhatOkDoes()
{
    GuiFixture f;
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("entered"));
    // Return in the box does what okButton does.
    QTest::keyClick(control<QLineEdit>(pass, "passwordBox"), Qt::Key_Return);
    QCOMPARE(f.session.caPassword, QStringLiteral("entered"));
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<PasswordDialog>() == nullptr);
}

void TestPasswordDialog::newPasswordReplacesTheOld()
{
    GuiFixture f;
    f.session.caPassword = QStringLiteral("first");
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    // The box opens empty even though "first" is already set.
    QVERIFY(control<QLineEdit>(pass, "passwordBox")->text().isEmpty());
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("second"));
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QCOMPARE(f.session.caPassword, QStringLiteral("second"));
}

void TestPasswordDialog::abortEndsTheProgram()
{
    // Runs both ways the dialog can open, through start() with a CA key file present and through
    // the menu. abortButton must end the program in both.
    for (bool atStartup : { true, false }) {
        GuiFixture f;
        if (atStartup) {
            // With a private/cakey.pem in the folder, start() opens the password dialog.
            f.folder.write(QStringLiteral("private/cakey.pem"), "key");
            f.main.start();
        } else {
            control<QAction>(f.main, "passwordAction")->trigger();
        }
        PasswordDialog* pass = shownWindow<PasswordDialog>();
        QVERIFY(pass);
        QTest::mouseClick(control<QPushButton>(pass, "abortButton"), Qt::LeftButton);
        QVERIFY(f.toolkit.programEnded());
    }
}

void TestPasswordDialog::closingAtStartupEndsTheProgram()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.main.start();
    // Closing the dialog shown at startup ends the program, the same as abortButton.
    shownWindow<PasswordDialog>()->close();
    QVERIFY(f.toolkit.programEnded());
}

void TestPasswordDialog::closingFromMenuKeepsThePassword()
{
    GuiFixture f;
    f.session.caPassword = QStringLiteral("kept");
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("typed but not confirmed"));
    // Closing from the menu is a cancel: the typed text is dropped, the program and main window go
    // on, and "kept" stays as the password.
    pass->close();
    QVERIFY(!f.toolkit.programEnded());
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.session.caPassword, QStringLiteral("kept"));
}

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
