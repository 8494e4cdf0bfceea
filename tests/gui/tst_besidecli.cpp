// The window and the command line on one working folder at the same time: what the command line
// changes shows in the window's list by itself, and an operation waits for the other program's.
#include "support/Controls.h"
#include "core/config/SettingsFile.h"
#include "core/database/CertificateListModel.h"
#include "core/safety/OperationLock.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

namespace {

const QString password = QStringLiteral("ca secret");

// Runs tessaro-cli on the folder with the password on its standard input, the window's events
// handled meanwhile as they would be in the running program; its exit code.
int runCli(const TestFolder& folder, const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(TESSARO_CLI),
        QStringList { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin") } + arguments);
    cli.write(password.toUtf8() + '\n');
    cli.closeWriteChannel();
    QSignalSpy finished(&cli, &QProcess::finished);
    if (!finished.wait(120000))
        return -1;
    return cli.exitCode();
}

} // namespace

class TestBesideCli : public QObject {
    Q_OBJECT

private slots:
    void listFollowsTheCommandLine();
    void windowWaitsForTheCommandLine();
};

void TestBesideCli::listFollowsTheCommandLine()
{
    GuiFixture f;
    TestCa::create(f.folder, password);
    const QString serial = TestCa::issue(f.folder, QStringLiteral("one.example"), password);
    f.startWithPassword(password);
    QCOMPARE(f.main.certificates().count(), 1);

    // Nobody presses "Update the list".
    QCOMPARE(runCli(f.folder, { QStringLiteral("revoke"), serial, QStringLiteral("--reason"), QStringLiteral("superseded") }),
        0);
    QTRY_VERIFY_WITH_TIMEOUT(f.main.certificates().rowText(0).contains(QLatin1String("Status: Revoked..")), 10000);

    SettingsFile::setValue(f.folder.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("countryName_default"), QStringLiteral("GB"));
    QCOMPARE(runCli(f.folder,
                 { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
                     QStringLiteral("two.example"), QStringLiteral("--days"), QStringLiteral("30") }),
        0);
    QTRY_COMPARE_WITH_TIMEOUT(f.main.certificates().count(), 2, 10000);
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 2"));
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestBesideCli::windowWaitsForTheCommandLine()
{
    GuiFixture f;
    TestCa::create(f.folder, password);
    f.startWithPassword(password);
    f.main.ca().setLockPatience(std::chrono::milliseconds(300));
    const QByteArray index = f.folder.read(QStringLiteral("index.txt"));

    // The command line holds the folder for the whole of its operation.
    OperationLock commandLine(f.folder.root());
    QVERIFY(commandLine.acquire(std::chrono::milliseconds(0)));
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("The working folder %1 is busy: another Tessaro operation is running.")
                          .arg(f.folder.root()) });
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), index);
    QVERIFY(!f.folder.exists(QStringLiteral("revocationslist.crl")));

    // Once it is done, the same click works.
    commandLine.release();
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("A new CRL has been created.") });
}

QTEST_MAIN(TestBesideCli)
#include "tst_besidecli.moc"
