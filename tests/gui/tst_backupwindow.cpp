// File > "Back up the CA..." and "Restore a CA...": the file windows asked, the texts the user sees,
// and the files that result.
#include "support/Controls.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

// Each slot drives the main window's File actions through the scripted toolkit, which answers the
// file windows in the order they are queued and records every box shown.
class TestBackupWindow : public QObject
{
    Q_OBJECT

private slots:
    void backUpAndRestore();
    void cancelledChangesNothing();
    void restoreRefused_data();
    void restoreRefused();
};

void TestBackupWindow::backUpAndRestore()
{
    GuiFixture fixture;
    // The CA and one issued certificate are created before the window starts, so the backup has a
    // full folder to archive.
    TestCa::create(fixture.folder);
    TestCa::issue(fixture.folder, QStringLiteral("www.example"));
    fixture.startWithPassword();
    QCOMPARE(control<QAction>(fixture.main, "backupAction")->text(), QStringLiteral("Back up the CA..."));
    QCOMPARE(control<QAction>(fixture.main, "restoreAction")->text(), QStringLiteral("Restore a CA..."));
    QVERIFY(control<QMenu>(fixture.main, "fileMenu")->actions().contains(control<QAction>(fixture.main, "backupAction")));
    QVERIFY(control<QMenu>(fixture.main, "fileMenu")->actions().contains(control<QAction>(fixture.main, "restoreAction")));

    QTemporaryDir outside;
    const QString archive = outside.filePath(QStringLiteral("ca.tar.gz"));
    fixture.toolkit.answerFile(archive);
    // The count is read before the trigger so that the check measures a rise of one, whatever the
    // fixture's starting count is.
    const int busyBefore = fixture.toolkit.busyCount();
    control<QAction>(fixture.main, "backupAction")->trigger();
    // The busy state while the archive is written: the windows take no clicks.
    QCOMPARE(fixture.toolkit.busyCount(), busyBefore + 1);
    // Two boxes are expected: the file chooser first, then the information message.
    QCOMPARE(fixture.toolkit.shown().size(), 2);
    const ScriptedToolkit::Box chooser = fixture.toolkit.shown().at(0);
    QCOMPARE(chooser.kind, ScriptedToolkit::Kind::File);
    QCOMPARE(chooser.text, QStringLiteral("Back up the CA"));
    // QVERIFY2 prints the suggested name when it does not end in .tar.gz.
    QVERIFY2(chooser.defaultText.endsWith(QStringLiteral(".tar.gz")), qPrintable(chooser.defaultText));
    QCOMPARE(fixture.toolkit.last().text, QStringLiteral("The CA was backed up to %1.").arg(archive));
    QCOMPARE(fixture.toolkit.last().style, int(MsgBox::Information));
    // The count of 16 is what the folder holds after the create and one issue above; adding files
    // to that setup changes this text.
    QCOMPARE(fixture.toolkit.last().details,
             QStringLiteral("16 files; the archive's tessaro-backup.sha256 holds the SHA-256 of each."));
    QVERIFY(!fixture.toolkit.busy());

    // The boxes are cleared so that texts() below holds only the restore's boxes.
    fixture.toolkit.clearShown();
    const QString target = outside.filePath(QStringLiteral("restored"));
    // The answers are taken in queue order: the archive goes to the first file window and the
    // folder to the second.
    fixture.toolkit.answerFile(archive);
    fixture.toolkit.answerFile(target);
    control<QAction>(fixture.main, "restoreAction")->trigger();
    QCOMPARE(
        fixture.toolkit.texts(),
        QStringList({ QStringLiteral("Restore a CA: the backup archive"),
                      QStringLiteral("Restore a CA: an empty or new folder"),
                      QStringLiteral(
                          "The CA was restored into %1.\n\nThis window goes on working on %2. To work on the restored "
                          "CA, start Tessaro with:\ntessaro --workdir %1")
                          .arg(target, fixture.folder.root()) }));
    QCOMPARE(fixture.toolkit.last().details, QStringLiteral("16 files, each checked against the archive's manifest."));
    // Comparing the sizes of index.txt checks that the database came across whole. The CA key's
    // presence shows that the private folder was restored too.
    QCOMPARE(QFile(target + QStringLiteral("/index.txt")).size(), QFile(fixture.folder.path("index.txt")).size());
    QVERIFY(QFile::exists(target + QStringLiteral("/private/cakey.pem")));
    QVERIFY(fixture.toolkit.unscripted().isEmpty());
    QVERIFY(!fixture.toolkit.busy());
}

void TestBackupWindow::cancelledChangesNothing()
{
    GuiFixture fixture;
    fixture.startWithPassword();
    // An empty answer acts as a cancelled file window. The expected texts hold only the two
    // choosers, with no message after either.
    fixture.toolkit.answerFile(QString());
    control<QAction>(fixture.main, "backupAction")->trigger();
    fixture.toolkit.answerFile(QString());
    control<QAction>(fixture.main, "restoreAction")->trigger();
    QCOMPARE(fixture.toolkit.texts(),
             QStringList({ QStringLiteral("Back up the CA"), QStringLiteral("Restore a CA: the backup archive") }));
}

void TestBackupWindow::restoreRefused_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("message"); // %1 the archive, %2 the folder
    QTest::newRow("folder not empty") << false
                                      << QStringLiteral("The folder %2 is not empty: a CA is restored only into an "
                                                        "empty or new folder.");
    QTest::newRow("not an archive") << true
                                    << QStringLiteral("%1 cannot be read as a Tessaro backup: Unrecognized archive "
                                                      "format. Nothing was restored.");
}

void TestBackupWindow::restoreRefused()
{
    QFETCH(bool, damaged);
    QFETCH(QString, message);
    GuiFixture fixture;
    fixture.startWithPassword();
    QTemporaryDir outside;
    const QString archive = outside.filePath(QStringLiteral("ca.tar.gz"));
    // A damaged archive is plain text written at the archive path. Otherwise a real backup is made
    // so that only the target folder can be refused.
    if (damaged) {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an archive at all");
    } else {
        fixture.toolkit.answerFile(archive);
        control<QAction>(fixture.main, "backupAction")->trigger();
    }
    fixture.toolkit.clearShown();
    // The working folder itself holds a CA: never restored over.
    const QString target = damaged ? outside.filePath(QStringLiteral("new")) : fixture.folder.root();
    fixture.toolkit.answerFile(archive);
    fixture.toolkit.answerFile(target);
    control<QAction>(fixture.main, "restoreAction")->trigger();
    QCOMPARE(fixture.toolkit.last().text,
             QString(message).replace(QLatin1String("%1"), archive).replace(QLatin1String("%2"), target));
    QCOMPARE(fixture.toolkit.last().style, int(MsgBox::Error));
    // In neither case may a folder named new be created beside the archive.
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("new"))));
}

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
