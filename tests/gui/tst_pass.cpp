// The CA key password window.
#include "app/Pass.h"
#include "support/GuiFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Each slot builds its own local GuiFixture, so the session, folder, toolkit and main window it
// checks belong to that slot alone.
class TestPass : public QObject {
    Q_OBJECT

private slots:
    void okSetsThePasswordTrimmed_data();
    void okSetsThePasswordTrimmed();
    void emptyPasswordWarnsAndGoesOn();
    void enterDoesWhatOkDoes();
    void newPasswordReplacesTheOld();
    void abortEndsTheProgram();
    void closingAtStartupEndsTheProgram();
    void closingFromMenuKeepsThePassword();
};

// Only the ends are trimmed: " a  b " is stored as "a  b", with both inner blanks kept.
void TestPass::okSetsThePasswordTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << QStringLiteral("secret") << QStringLiteral("secret");
    QTest::newRow("blanks around") << QStringLiteral("  my secret  ") << QStringLiteral("my secret");
    QTest::newRow("blanks inside stay") << QStringLiteral(" a  b ") << QStringLiteral("a  b");
}

void TestPass::okSetsThePasswordTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    GuiFixture f;
    // Opening the password window from the menu action hides the main window until the window is
    // done with.
    f.main.mpwd->trigger();
    QVERIFY(!f.main.isVisible());
    Pass* pass = shownWindow<Pass>();
    QVERIFY(pass);
    // The field hides what is typed and opens empty.
    QCOMPARE(pass->p->echoMode(), QLineEdit::Password);
    QVERIFY(pass->p->text().isEmpty());
    QTest::keyClicks(pass->p, typed);
    QTest::mouseClick(pass->Command1, Qt::LeftButton);
    QCOMPARE(f.session.password_ca, stored);
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<Pass>() == nullptr);
    // A usable password brings no message box at all.
    QVERIFY(f.toolkit.shown().isEmpty());
}

// A password of blanks only is trimmed to empty. It warns once, then carries on as if accepted.
void TestPass::emptyPasswordWarnsAndGoesOn()
{
    GuiFixture f;
    f.session.password_ca = QStringLiteral("old");
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QTest::keyClicks(pass->p, QStringLiteral("   "));
    QTest::mouseClick(pass->Command1, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Without setting the CA private key password you cannot issue certificates.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Warning));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The earlier "old" password is overwritten with the empty string, not kept.
    QCOMPARE(f.session.password_ca, QString());
    QVERIFY(f.main.isVisible());
}

void TestPass::enterDoesWhatOkDoes()
{
    GuiFixture f;
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QTest::keyClicks(pass->p, QStringLiteral("entered"));
    // Return in the field has the same effect as clicking Command1: the password is stored and the
    // main window comes back.
    QTest::keyClick(pass->p, Qt::Key_Return);
    QCOMPARE(f.session.password_ca, QStringLiteral("entered"));
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<Pass>() == nullptr);
}

void TestPass::newPasswordReplacesTheOld()
{
    GuiFixture f;
    f.session.password_ca = QStringLiteral("first");
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    // The field opens empty even when a password is already set, so the old one is never shown.
    QVERIFY(pass->p->text().isEmpty());
    QTest::keyClicks(pass->p, QStringLiteral("second"));
    QTest::mouseClick(pass->Command1, Qt::LeftButton);
    QCOMPARE(f.session.password_ca, QStringLiteral("second"));
}

void TestPass::abortEndsTheProgram()
{
    // Runs both ways the window can open: at startup, when a CA key file exists, and from the
    // menu. Command2 must end the program in both.
    for (bool atStartup : { true, false }) {
        GuiFixture f;
        if (atStartup) {
            // With a private/cakey.pem in the folder, Form_Load opens the Pass window.
            f.folder.write(QStringLiteral("private/cakey.pem"), "key");
            f.main.Form_Load();
        } else {
            f.main.mpwd->trigger();
        }
        Pass* pass = shownWindow<Pass>();
        QVERIFY(pass);
        QTest::mouseClick(pass->Command2, Qt::LeftButton);
        QVERIFY(f.toolkit.programEnded());
    }
}

void TestPass::closingAtStartupEndsTheProgram()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("private/cakey.pem"), "key");
    f.main.Form_Load();
    // Closing the window opened at startup ends the program, the same as Command2.
    shownWindow<Pass>()->close();
    QVERIFY(f.toolkit.programEnded());
}

void TestPass::closingFromMenuKeepsThePassword()
{
    GuiFixture f;
    f.session.password_ca = QStringLiteral("kept");
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QTest::keyClicks(pass->p, QStringLiteral("typed but not confirmed"));
    // Closing without OK from the menu discards the typed text. The program goes on, the main
    // window shows again and the earlier password stays.
    pass->close();
    QVERIFY(!f.toolkit.programEnded());
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.session.password_ca, QStringLiteral("kept"));
}

QTEST_MAIN(TestPass)
#include "tst_pass.moc"
