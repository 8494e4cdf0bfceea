// tessaro-cli backup, restore and notify-expiring as a script runs them: exit statuses, results on
// standard output, messages on standard error.
#include "support/CliRun.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDateTime>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace
{

using Run = CliRun;

// Every test here runs the built tessaro-cli through runCli; `input` is what the program reads on
// standard input, empty unless a test gives it.
Run cli(const QStringList& arguments, const QByteArray& input = {})
{
    return runCli(arguments, input);
}

QByteArray databaseLine(char status, int daysFromNow, const QByteArray& serial, const QByteArray& commonName)
{
    // The end date is counted from the current UTC time, so the entries keep the same distance
    // from their deadline whenever the test runs. It is written in the two-digit-year form with a
    // trailing Z.
    const QByteArray end
        = QDateTime::currentDateTimeUtc().addDays(daysFromNow).toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1();
    return status + QByteArray("\t") + end + "\t\t" + serial + "\tunknown\t/C=GB/CN=" + commonName + "\n";
}

} // namespace

class TestCliBackup : public QObject
{
    Q_OBJECT

private slots:
    void backupAndRestore();
    void backupRightAfterAChange();
    void restoreRefusals_data();
    void restoreRefusals();
    void notifyWithoutSessionBus();

private:
    // Archives and restore targets go here, outside every CA folder, and each test function uses
    // names of its own.
    QTemporaryDir m_outside;
};

void TestCliBackup::backupAndRestore()
{
    const TestFolder folder;
    TestCa::create(folder);
    TestCa::issue(folder, QStringLiteral("one.example.org"));
    const QString archive = m_outside.filePath(QStringLiteral("ca.tar.gz"));
    const Run backup = cli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("backup"), archive });
    COMPARE_STATUS(backup, 0);
    // Standard output carries only the archive's path, so a script can capture it. The human
    // message goes to standard error.
    QCOMPARE(backup.output, archive.toUtf8() + '\n');
    QVERIFY2(backup.errors.startsWith(QStringLiteral("The CA was backed up to %1.").arg(archive)),
             qPrintable(backup.errors));

    const QString target = m_outside.filePath(QStringLiteral("restored"));
    // --workdir may follow the subcommand. Here it names a folder that does not exist yet, which
    // restore creates.
    const Run restore = cli({ QStringLiteral("restore"), archive, QStringLiteral("--workdir"), target });
    COMPARE_STATUS(restore, 0);
    QCOMPARE(restore.output, target.toUtf8() + '\n');
    QVERIFY2(restore.errors.contains(QStringLiteral("Work on it with --workdir %1.").arg(target)),
             qPrintable(restore.errors));
    // The restored CA answers the command line as the original did.
    const Run list = cli({ QStringLiteral("--workdir"), target, QStringLiteral("list") });
    COMPARE_STATUS(list, 0);
    // The restored CA must list exactly what the original lists.
    QCOMPARE(list.output, cli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("list") }).output);
    // Certificate 01, taken from the restored folder, is checked against the original folder's CA.
    // A result of 0 is expected.
    QCOMPARE(TestCa::verify(folder, target + QStringLiteral("/certificates/01.pem")), 0);

    // Never over a CA: the same folder again is refused.
    const Run again = cli({ QStringLiteral("restore"), archive, QStringLiteral("--workdir"), target });
    // Status 3 is a refusal. The first error line is compared whole, and the restored CA stays in
    // place.
    COMPARE_STATUS(again, 3);
    QCOMPARE(
        again.errors,
        QStringLiteral("The folder %1 is not empty: a CA is restored only into an empty or new folder.\n").arg(target));
}

// tessaro-cli exits as soon as it has reported; OpenSSL's files reach the disk after it under the
// folder's lock, so that a command started at once finds the change whole, never a left backup.
void TestCliBackup::backupRightAfterAChange()
{
    const TestFolder folder;
    TestCa::create(folder);
    TestCa::issue(folder, QStringLiteral("one.example.org"));
    // Not through runCli, which waits for the folder: the backup starts as soon as the revocation ends.
    Run revoke;
    // runProgram fills the status and standard error through the pointers, and the CA password
    // goes on standard input.
    revoke.output = runProgram(QStringLiteral(TESSARO_CLI),
                               { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin"),
                                 QStringLiteral("revoke"), QStringLiteral("01") },
                               {}, &revoke.status, "ca secret\n", &revoke.errors);
    COMPARE_STATUS(revoke, 0);
    const QString archive = m_outside.filePath(QStringLiteral("right-after.tar.gz"));
    const Run backup = cli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("backup"), archive });
    COMPARE_STATUS(backup, 0);
    // No work folder may be left behind once the backup has finished.
    QVERIFY(!folder.exists(QStringLiteral(".tessaro-backup")));
    // The first database entry, certificate 01, is marked R, so the backup ran only after the
    // revocation was complete.
    QVERIFY(folder.read(QStringLiteral("index.txt")).startsWith('R'));
}

void TestCliBackup::restoreRefusals_data()
{
    // restoreRefusals fills in the placeholders, and the messages may also contain %1.
    QTest::addColumn<QStringList>("arguments"); // %1: a file that is no archive, %2: a new folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // A missing argument is a usage error with status 2, as in the next row.
    QTest::newRow("no folder") << QStringList { QStringLiteral("restore"), QStringLiteral("%1") } << 2
                               << QStringLiteral("Missing --workdir: the new or empty folder to restore the CA into.");
    QTest::newRow("no archive") << QStringList { QStringLiteral("restore"), QStringLiteral("--workdir"),
                                                 QStringLiteral("%2") }
                                << 2 << QStringLiteral("Missing FILE.");
    // A file that exists but is not an archive gives status 3, and the message includes the
    // archive library's reason.
    QTest::newRow("not an archive")
        << QStringList { QStringLiteral("restore"), QStringLiteral("%1"), QStringLiteral("--workdir"),
                         QStringLiteral("%2") }
        << 3
        << QStringLiteral("%1 cannot be read as a Tessaro backup: Unrecognized archive format. Nothing was restored.");
    QTest::newRow("missing archive") << QStringList { QStringLiteral("restore"), QStringLiteral("%1.missing"),
                                                      QStringLiteral("--workdir"), QStringLiteral("%2") }
                                     << 3
                                     << QStringLiteral("The archive %1.missing does not exist. Nothing was restored.");
}

void TestCliBackup::restoreRefusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Opening with WriteOnly truncates the file, so every row starts from the same ten bytes of
    // plain text.
    const QString notArchive = m_outside.filePath(QStringLiteral("not-an-archive.tar.gz"));
    QFile file(notArchive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    // No row may create this folder; the last line of the test checks that.
    const QString target = m_outside.filePath(QStringLiteral("never-made"));
    for (QString& argument : arguments)
        argument.replace(QLatin1String("%1"), notArchive).replace(QLatin1String("%2"), target);
    const Run run = cli(arguments);
    COMPARE_STATUS(run, status);
    // Only the first line of standard error is compared.
    QCOMPARE(run.errors.section(QLatin1Char('\n'), 0, 0), QString(message).replace(QLatin1String("%1"), notArchive));
    QVERIFY(!QFileInfo::exists(target));
}

void TestCliBackup::notifyWithoutSessionBus()
{
    const TestFolder folder;
    TestCa::create(folder);
    // Three valid certificates end in 3, 20 and 50 days.
    folder.write(QStringLiteral("index.txt"),
                 databaseLine('V', 3, "01", "www.example") + databaseLine('V', 20, "02", "mail.example")
                     + databaseLine('V', 50, "03", "later.example"));
    // No session bus: an address where none listens, and no display to start one for.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessaro-test-bus");
    qunsetenv("DISPLAY");
    const Run run = cli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("notify-expiring") });
    // With the default 30-day window, only 01 and 02 are due, and they are listed in database
    // order. The summary still goes to standard output, while status 4 reports that no
    // notification could be shown.
    COMPARE_STATUS(run, 4);
    QCOMPARE(run.output,
             QByteArray(
                 "Tessaro: 2 certificates end soon\n2 certificates end within 30 days: www.example, mail.example.\n"));
    QVERIFY2(run.errors.startsWith(QStringLiteral("No session bus is reachable")), qPrintable(run.errors));

    const Run none = cli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("notify-expiring"),
                           QStringLiteral("--within"), QStringLiteral("1") });
    COMPARE_STATUS(none, 0);
    QCOMPARE(none.output, QByteArray());
    QCOMPARE(none.errors,
             QStringLiteral(
                 "No certificate ends within 1 day, nor the CA certificate within 90 days: nothing to notify.\n"));

    const Run wrong = cli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("notify-expiring"),
                            QStringLiteral("--within"), QStringLiteral("0") });
    // A zero-day window is refused as a usage error.
    COMPARE_STATUS(wrong, 2);
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestCliBackup)
#include "tst_clibackup.moc"
