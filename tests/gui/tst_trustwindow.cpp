// File > "Trust this CA on this computer...": the stores found and what they hold, the CA put into
// every one and taken out again, with the texts the user sees. The window changes every store it
// finds, so the system's stores are private copies of this test process (PrivateTrustStores) and the
// NSS database lies in a home folder of the test's own.
#include "support/Controls.h"
#include "core/trust/TrustAnchor.h"
#include "support/GuiFixture.h"
#include "support/PrivateTrustStores.h"
#include "support/TestCa.h"

#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

// QtTest runs initTestCase once, then the other private slots in the order they are declared, so
// both tests share the home folder and the private stores set up there.
class TestTrustWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noCaNoTrust();
    void installThenRemove();

private:
    // Holds the test's own home folder; it is removed only when the test object is destroyed, so
    // the NSS database made in initTestCase lasts for both tests.
    QTemporaryDir m_home;
    // Optional so that the private stores are made inside initTestCase, where a problem can skip
    // the run, and then last until the end.
    std::optional<PrivateTrustStores> m_privateStores;
};

void TestTrustWindow::initTestCase()
{
    m_privateStores.emplace();
    // A non-empty problem means no private copies could be made; skipping then keeps the window
    // from touching the real system stores.
    if (!m_privateStores->problem().isEmpty())
        QSKIP(qPrintable(QStringLiteral("the window changes the system's stores, here private copies only: ")
                         + m_privateStores->problem()));
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (certutil.isEmpty() || !QFileInfo(QStringLiteral("/usr/sbin/update-ca-certificates")).isExecutable())
        QSKIP("certutil or update-ca-certificates is not installed (tools/install-deps.sh installs them)");
    // HOME is changed before any window starts, so the NSS database found is m_home/.pki/nssdb,
    // the same path the tests rebuild as `database`.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("JAVA_HOME");
    const QString database = m_home.path() + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(database);
    int status = -1;
    // "sql:" selects NSS's SQLite database format; --empty-password creates it without a password,
    // so no prompt is needed.
    runProgram(certutil,
               { QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + database,
                 QStringLiteral("--empty-password") },
               {}, &status);
    // Any non-zero status, or none at all, fails the whole run here.
    QCOMPARE(status, 0);
}

void TestTrustWindow::noCaNoTrust()
{
    // No CA is created in this fixture's folder, so the action can only refuse.
    GuiFixture fixture;
    fixture.startWithPassword();
    QCOMPARE(control<QAction>(fixture.main, "trustAction")->text(), QStringLiteral("Trust this CA on this computer..."));
    QVERIFY(control<QMenu>(fixture.main, "fileMenu")->actions().contains(control<QAction>(fixture.main, "trustAction")));
    control<QAction>(fixture.main, "trustAction")->trigger();
    // Exactly one text is shown, so nothing was asked before the refusal.
    QCOMPARE(fixture.toolkit.texts(),
             QStringList { QStringLiteral("There is no CA certificate to trust: create the CA first.") });
    QCOMPARE(fixture.toolkit.last().style, int(MsgBox::OkOnly));
}

void TestTrustWindow::installThenRemove()
{
    GuiFixture fixture;
    TestCa::create(fixture.folder);
    fixture.startWithPassword();
    // The entry name is used as the file name in the system store (name.crt) and as the name in
    // the NSS database.
    const QString name = TrustAnchor::of(fixture.session).anchor->entryName;
    const QString database = m_home.path() + QStringLiteral("/.pki/nssdb");
    const QString system = QStringLiteral("The system store (/usr/local/share/ca-certificates): ");
    const QString nss = QStringLiteral("The NSS database %1: ").arg(database);

    // Asked first, with what each store holds.
    fixture.toolkit.answerButton(MsgBox::Yes);
    const int busyBefore = fixture.toolkit.busyCount();
    control<QAction>(fixture.main, "trustAction")->trigger();
    // Two boxes are shown: the question, then the report.
    QCOMPARE(fixture.toolkit.shown().size(), 2);
    const ScriptedToolkit::Box question = fixture.toolkit.shown().at(0);
    QVERIFY2(question.text.startsWith(
                 QStringLiteral("Trust the CA certificate \"Example Root CA\" on this computer?\n\n") + system
                 + QStringLiteral("not installed\n") + nss + QStringLiteral("not installed\n")),
             qPrintable(question.text));
    // Any stores listed after the NSS database are not matched by name; only the last line's
    // status is checked.
    QVERIFY2(
        question.text.endsWith(QStringLiteral(": not installed\n\nYes puts it into every store where it is missing.")),
        qPrintable(question.text));
    QCOMPARE(question.style, MsgBox::YesNo + MsgBox::Question);
    QCOMPARE(question.title, QStringLiteral("Trust this CA"));
    const ScriptedToolkit::Box installed = fixture.toolkit.last();
    QVERIFY2(installed.text.startsWith(
                 QStringLiteral("Installed in the system store (/usr/local/share/ca-certificates) as %1.crt.\n"
                                "Installed in the NSS database %2 as %1.\n")
                     .arg(name, database)),
             qPrintable(installed.text));
    QCOMPARE(installed.style, int(MsgBox::Information));
    // The busy count rising while busy() is false afterwards shows that a busy state was entered
    // during the work and left once it ended.
    QVERIFY(fixture.toolkit.busyCount() > busyBefore);
    QVERIFY(!fixture.toolkit.busy());
    QVERIFY(QFile::exists(QStringLiteral("/usr/local/share/ca-certificates/%1.crt").arg(name)));

    // Installed everywhere: only the removal is offered.
    fixture.toolkit.clearShown();
    fixture.toolkit.answerButton(MsgBox::Yes);
    control<QAction>(fixture.main, "trustAction")->trigger();
    QCOMPARE(fixture.toolkit.shown().size(), 2);
    QVERIFY2(
        fixture.toolkit.shown().at(0).text.startsWith(
            QStringLiteral("Remove the CA certificate \"Example Root CA\" from the stores where Tessaro put it?\n\n")
            + system + QStringLiteral("installed\n") + nss + QStringLiteral("installed")),
        qPrintable(fixture.toolkit.shown().at(0).text));
    QVERIFY2(fixture.toolkit.last().text.startsWith(
                 QStringLiteral("Removed %1.crt from the system store (/usr/local/share/ca-certificates).\n"
                                "Removed %1 from the NSS database %2.\n")
                     .arg(name, database)),
             qPrintable(fixture.toolkit.last().text));
    QVERIFY(!QFile::exists(QStringLiteral("/usr/local/share/ca-certificates/%1.crt").arg(name)));

    // No: nothing is changed, nothing more is asked.
    fixture.toolkit.clearShown();
    fixture.toolkit.answerButton(MsgBox::No);
    control<QAction>(fixture.main, "trustAction")->trigger();
    // After the removal, no store holds the CA, so the question declined here is the install
    // question, and no report follows it.
    QCOMPARE(fixture.toolkit.shown().size(), 1);
    QVERIFY(fixture.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestTrustWindow)
#include "tst_trustwindow.moc"
