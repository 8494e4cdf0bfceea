// Transactions on the CA's files: the backup, commit and rollback, recovery after a crash at any
// moment, and the start-up repair of a database that OpenSSL left halfway through its renames.
#include "core/Failure.h"
#include "core/Session.h"
#include "core/safety/CaRepair.h"
#include "core/safety/CaTransaction.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <cstdio>

namespace {

// The name of the backup folder, taken from CaTransaction itself and used relative to the working
// folder, so every test follows whatever name the class gives it.
const QString backup = CaTransaction::folderName();

// Every file below the working folder with its content (hidden ones too).
QMap<QString, QByteArray> snapshot(const TestFolder& folder)
{
    // Keys are paths relative to the root, so two snapshots are equal only when the same files
    // exist with the same bytes; file modes are not part of a snapshot and are checked on their
    // own where they matter.
    QMap<QString, QByteArray> files;
    // QDir::Hidden makes dot-named files count, such as the work files in
    // repairRemovesLeftoverWorkFiles, and Subdirectories brings in the copies inside the backup
    // folder's files/ subfolder.
    QDirIterator it(folder.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder.root()).relativeFilePath(it.next());
        files.insert(relative, folder.read(relative));
    }
    // The journal, which the repair starts or adds to, has tests of its own (tst_journal).
    files.remove(QStringLiteral("journal.jsonl"));
    // With both journal files gone, a repair that writes to the journal still leaves a snapshot
    // equal to the one taken before it.
    files.remove(QStringLiteral("journal.head"));
    return files;
}

// A small CA database with a certificate, a list and a key.
void fillCa(const TestFolder& folder)
{
    // One index line with status V and serial 01, so serial.txt holds 02; rollback tests compare
    // these exact bytes afterwards.
    folder.write(QStringLiteral("index.txt"), "V\t271111000000Z\t\t01\tunknown\t/CN=a\n");
    folder.write(QStringLiteral("index.txt.attr"), "unique_subject = yes\n");
    folder.write(QStringLiteral("serial.txt"), "02\n");
    folder.write(QStringLiteral("certificates/01.pem"), "certificate 01");
    folder.write(QStringLiteral("revocationslist.crl"), "list");
    folder.write(QStringLiteral("private/cakey.pem"), "key");
    // Owner-only mode on the key, so rollbackPutsEveryFileBack can check that a mode other than
    // the default comes back too.
    folder.setMode(QStringLiteral("private/cakey.pem"), 0600);
}

// Changes a database file as OpenSSL does: a new file renamed over it, never a write in place.
void replaceWhole(const TestFolder& folder, const QString& relative, const QByteArray& content)
{
    // Writing to a sibling .tmp and renaming it puts a new file under the old name, so a second
    // name kept in the backup still holds the old content; a write in place would change both
    // names at once.
    folder.write(relative + QStringLiteral(".tmp"), content);
    QCOMPARE(::rename(QFile::encodeName(folder.path(relative + QStringLiteral(".tmp"))).constData(),
                 QFile::encodeName(folder.path(relative)).constData()),
        0);
}

// The first list names files the operation may change, and each one is recorded as keep or absent
// according to whether it exists now; the second, empty here, lists the files that may be moved
// aside.
CaTransaction::Files issuanceLike()
{
    return { { QStringLiteral("index.txt"), QStringLiteral("index.txt.attr"), QStringLiteral("serial.txt"),
                 QStringLiteral("index.txt.new"), QStringLiteral("certificates/02.pem") },
        {} };
}

// What an issuance in the middle of its work leaves: new versions and a new certificate.
void changeLikeIssuance(const TestFolder& folder)
{
    // Covers every kind of change a rollback must undo: a file that did not exist, a file replaced
    // by rename, a file removed and a new certificate.
    folder.write(QStringLiteral("index.txt.new"), "half");
    replaceWhole(folder, QStringLiteral("index.txt"), "");
    folder.remove(QStringLiteral("serial.txt"));
    folder.write(QStringLiteral("certificates/02.pem"), "");
}

// Leaves the folder as a crash would during `transaction`: the files as they are now, the backup
// still there.
void crashedWith(const TestFolder& folder, CaTransaction& transaction)
{
    // Starts at -1 so that a cp that never ran cannot pass the check below.
    int exitCode = -1;
    // cp -a keeps the modes of the backup's copies, so the folder put back later looks like the
    // one the transaction made.
    runProgram(QStringLiteral("cp"), { QStringLiteral("-a"), folder.path(backup), folder.path(QStringLiteral("kept")) },
        {}, &exitCode);
    QCOMPARE(exitCode, 0);
    // The commit removes the backup and closes the transaction, so its destructor at the end of
    // the caller's scope has nothing to roll back; the copy renamed back afterwards is what a
    // crash would have left.
    transaction.commit();
    QVERIFY(QDir(folder.root()).rename(QStringLiteral("kept"), backup));
}

} // namespace

class TestCaTransaction : public QObject {
    Q_OBJECT

private slots:
    void commitKeepsTheChange();
    void rollbackPutsEveryFileBack();
    void destructorRollsBack();
    void movedAsideFilesReturnOrGo();
    void backupIsOwnerOnlyAndFlushed();
    void databaseFileWithoutASecondNameIsCopied();
    void refusedWhileAnEarlierBackupWaits();
    void backupWithoutManifestMeansNothing();
    void recoveryAfterACrash();
    void recoveryCanBeInterruptedAndRunAgain();
    void manifestCannotReachOutsideTheFolder();
    void backupFailureChangesNothing();
    void linkAtTheBackupNameIsNotFollowed();
    void repairOfAHalfRotation_data();
    void repairOfAHalfRotation();
    void repairRemovesLeftoverWorkFiles();
    void repairUndoesAnInterruptedChange();
    void repairOfAWholeFolderSaysNothing();
};

// The transaction closes at the end of the inner scope after its commit, and the checks below show
// that its destructor then keeps the changes.
void TestCaTransaction::commitKeepsTheChange()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    {
        CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
        QVERIFY(transaction.isOpen());
        // The constructor writes the backup and its manifest before it returns, so the files are
        // safe before the first change.
        QVERIFY(folder.exists(backup + QStringLiteral("/manifest")));
        folder.write(QStringLiteral("serial.txt"), "03\n");
        folder.write(QStringLiteral("certificates/02.pem"), "certificate 02");
        transaction.commit();
        QVERIFY(!transaction.isOpen());
    }
    // A commit removes the whole backup folder, not only its manifest.
    QVERIFY(!folder.exists(backup));
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("03\n"));
    QCOMPARE(folder.read(QStringLiteral("certificates/02.pem")), QByteArray("certificate 02"));
}

void TestCaTransaction::rollbackPutsEveryFileBack()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    // A read-only file must still be put back, and with the same mode it had before.
    folder.setMode(QStringLiteral("serial.txt"), 0444);
    const Session session(folder.root());
    const auto before = snapshot(folder);
    CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
    changeLikeIssuance(folder);
    QVERIFY(transaction.rollback().ok());
    // The earlier snapshot has no backup folder, so this also checks that the rollback removed it.
    QCOMPARE(snapshot(folder), before);
    QCOMPARE(folder.mode(QStringLiteral("serial.txt")), 0444);
    QCOMPARE(folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    QVERIFY(!transaction.isOpen());
}

void TestCaTransaction::destructorRollsBack()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    const auto before = snapshot(folder);
    try {
        CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
        changeLikeIssuance(folder);
        // Unwinding the stack runs the open transaction's destructor, which rolls back; nothing is
        // caught until after that has happened.
        throw Failure(QStringLiteral("a failure on the way"));
    } catch (const Failure&) {
    }
    QCOMPARE(snapshot(folder), before);
}

void TestCaTransaction::movedAsideFilesReturnOrGo()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    const auto before = snapshot(folder);
    // Only index.txt is backed up as keep; the other three are files the operation may move out of
    // the way.
    const CaTransaction::Files files { { QStringLiteral("index.txt") },
        { QStringLiteral("certificates/01.pem"), QStringLiteral("revocationslist.crl"),
            QStringLiteral("private/cakey.pem") } };
    {
        CaTransaction transaction(session, QStringLiteral("destruction of the CA data"), files);
        // moveAside returns true for a file that existed and has been moved, and false when there
        // is no file at that name.
        QVERIFY(transaction.moveAside(QStringLiteral("certificates/01.pem")));
        QVERIFY(transaction.moveAside(QStringLiteral("private/cakey.pem")));
        QVERIFY(!transaction.moveAside(QStringLiteral("no/such.file")));
        QVERIFY(!folder.exists(QStringLiteral("certificates/01.pem")));
        // A new file at a moved-aside name must give way to the moved one on rollback.
        folder.write(QStringLiteral("private/cakey.pem"), "a new key");
        replaceWhole(folder, QStringLiteral("index.txt"), "");
        QVERIFY(transaction.rollback().ok());
    }
    // All four changed files are back, and neither the new key nor the backup remains.
    QCOMPARE(snapshot(folder), before);

    {
        CaTransaction transaction(session, QStringLiteral("destruction of the CA data"), files);
        for (const QString& file : files.movedAside)
            QVERIFY(transaction.moveAside(file));
        // After a commit the moved files are gone for good and the backup goes with them.
        transaction.commit();
    }
    for (const QString& file : files.movedAside)
        QVERIFY2(!folder.exists(file), qPrintable(file));
    QVERIFY(!folder.exists(backup));

    // An output that was not there before the run (the first certificate issued): the half-made
    // one goes.
    const auto empty = snapshot(folder);
    {
        CaTransaction transaction(session, QStringLiteral("certificate issuance"),
            { {}, { QStringLiteral("temporary/cert.cer") } });
        // The file does not exist yet, so there is nothing to move and false comes back, but the
        // name stays in the transaction's care.
        QVERIFY(!transaction.moveAside(QStringLiteral("temporary/cert.cer")));
        folder.write(QStringLiteral("temporary/cert.cer"), "half");
        // A rollback removes the half-written file because it was not there when the transaction
        // began.
        QVERIFY(transaction.rollback().ok());
    }
    QCOMPARE(snapshot(folder), empty);
}

void TestCaTransaction::backupIsOwnerOnlyAndFlushed()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
    // The backup folder is readable by its owner only.
    QCOMPARE(folder.mode(backup), 0700);
    // The copy in files/ has the same content as the live file; a second name of the same file
    // passes this check too.
    QCOMPARE(folder.read(backup + QStringLiteral("/files/index.txt")), folder.read(QStringLiteral("index.txt")));
    // The third line names the transaction in the journal: a new name each time.
    QByteArrayList manifest = folder.read(backup + QStringLiteral("/manifest")).split('\n');
    // The line is "journal " (8 bytes) and a 36-byte name; it is taken out because it differs on
    // each run, and the rest is compared exactly.
    QVERIFY(manifest.value(2).startsWith("journal "));
    QCOMPARE(manifest.takeAt(2).size(), qsizetype(8 + 36));
    // Names are percent-encoded (a space as %20, a slash as %2F); each file gets a keep or absent
    // line in the order of the Files lists, and the manifest ends with a newline.
    QCOMPARE(manifest.join('\n'),
        QByteArray("Tessaro CA transaction\noperation certificate%20issuance\nkeep index.txt\nkeep index.txt.attr\n"
                   "keep serial.txt\nabsent index.txt.new\nabsent certificates%2F02.pem\n"));
    // Closes the transaction, so its destructor has nothing to undo.
    transaction.commit();
}

// A database file that cannot be given a second name in the backup (here a symbolic link, as on a file
// system without hard links) is copied: a rollback still brings its content back.
void TestCaTransaction::databaseFileWithoutASecondNameIsCopied()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    folder.write(QStringLiteral("elsewhere/serial.txt"), "02\n");
    folder.remove(QStringLiteral("serial.txt"));
    // serial.txt becomes a symbolic link to a file elsewhere in the folder.
    QVERIFY(QFile::link(folder.path(QStringLiteral("elsewhere/serial.txt")), folder.path(QStringLiteral("serial.txt"))));
    const Session session(folder.root());
    CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
    // The backup holds a plain copy of what the link pointed to, not the link itself.
    QVERIFY(!QFileInfo(folder.path(backup + QStringLiteral("/files/serial.txt"))).isSymLink());
    // The rename replaces the link itself with a plain file, so only the backup's copy still holds
    // the old serial.
    replaceWhole(folder, QStringLiteral("serial.txt"), "03\n");
    replaceWhole(folder, QStringLiteral("index.txt"), "");
    QVERIFY(transaction.rollback().ok());
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("02\n"));
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray("V\t271111000000Z\t\t01\tunknown\t/CN=a\n"));
}

void TestCaTransaction::refusedWhileAnEarlierBackupWaits()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    // A manifest left by an earlier operation that has not been recovered.
    folder.write(backup + QStringLiteral("/manifest"), "Tessaro CA transaction\noperation revocation\n");
    const auto before = snapshot(folder);
    QString refusal;
    try {
        // The constructor throws before the transaction exists, so no destructor runs and no
        // rollback is tried.
        CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
    } catch (const Failure& failure) {
        refusal = failure.description();
    }
    QCOMPARE(refusal,
        QStringLiteral("The files of an earlier operation could not all be put back and wait in %1. Start Tessaro "
                       "again to have them put back; nothing was changed.")
            .arg(folder.path(backup)));
    // Nothing changes, and the waiting backup is kept for the recovery on the next start.
    QCOMPARE(snapshot(folder), before);
}

// A crash while the copies were written leaves a folder without its manifest: nothing had been
// changed yet, so it is simply dropped.
void TestCaTransaction::backupWithoutManifestMeansNothing()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    // A backup folder holding a copy but no manifest.
    folder.write(backup + QStringLiteral("/files/index.txt"), "a copy cut short");
    const auto before = snapshot(folder);
    // With no manifest there is no operation to report: the operation name is empty and the folder
    // is removed.
    const CaTransaction::Recovery recovery = CaTransaction::recoverInterrupted(session);
    QCOMPARE(recovery.operation, QString());
    QVERIFY(!folder.exists(backup));
    auto without = before;
    without.remove(backup + QStringLiteral("/files/index.txt"));
    // Only the backup's copy has gone; the CA files are as they were.
    QCOMPARE(snapshot(folder), without);

    // Once the folder has been dropped, a new transaction can begin.
    CaTransaction transaction(session, QStringLiteral("revocation"), issuanceLike());
    QVERIFY(transaction.isOpen());
    transaction.commit();
}

void TestCaTransaction::recoveryAfterACrash()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    const auto before = snapshot(folder);
    {
        CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
        changeLikeIssuance(folder);
        // A crash: the program ends without a commit or a rollback, and the backup stays on disk.
        crashedWith(folder, transaction);
    }
    QVERIFY(folder.exists(backup + QStringLiteral("/manifest")));
    const CaTransaction::Recovery recovery = CaTransaction::recoverInterrupted(session);
    // The operation name comes back decoded from the manifest's percent-encoding.
    QCOMPARE(recovery.operation, QStringLiteral("certificate issuance"));
    QCOMPARE(recovery.problem, QString());
    // Every manifest entry is listed in manifest order, both the keep files that were put back and
    // the absent ones that were removed.
    QCOMPARE(recovery.restored,
        (QStringList { QStringLiteral("index.txt"), QStringLiteral("index.txt.attr"), QStringLiteral("serial.txt"),
            QStringLiteral("index.txt.new"), QStringLiteral("certificates/02.pem") }));
    QCOMPARE(snapshot(folder), before);
}

void TestCaTransaction::recoveryCanBeInterruptedAndRunAgain()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    const auto before = snapshot(folder);
    // A backup as a crash left it, with its first copy already put back by a recovery that was itself cut
    // short: that copy is gone from the backup, its file is whole in place.
    QDir(folder.root()).mkpath(backup + QStringLiteral("/files"));
    folder.write(backup + QStringLiteral("/manifest"),
        "Tessaro CA transaction\noperation revocation\nkeep index.txt\nkeep serial.txt\nabsent index.txt.new\n");
    folder.write(backup + QStringLiteral("/files/serial.txt"), "02\n");
    folder.write(QStringLiteral("serial.txt"), "03\n");
    folder.write(QStringLiteral("index.txt.new"), "half");
    // A keep entry whose copy is missing from files/ counts as already put back; it is neither
    // reported nor a problem.
    const CaTransaction::Recovery recovery = CaTransaction::recoverInterrupted(session);
    QCOMPARE(recovery.operation, QStringLiteral("revocation"));
    // Only serial.txt, restored from its copy, and index.txt.new, removed, are listed.
    QCOMPARE(recovery.restored, (QStringList { QStringLiteral("serial.txt"), QStringLiteral("index.txt.new") }));
    QCOMPARE(snapshot(folder), before);
}

void TestCaTransaction::manifestCannotReachOutsideTheFolder()
{
    TestFolder sandbox(TestFolder::Content::Empty);
    sandbox.write(QStringLiteral("outside"), "stays");
    sandbox.write(QStringLiteral("ca/index.txt"), "");
    // The session's folder is ca/, so "outside" sits one level above it.
    const Session session(sandbox.path(QStringLiteral("ca")));
    sandbox.write(QStringLiteral("ca/") + backup + QStringLiteral("/manifest"),
        "Tessaro CA transaction\noperation revocation\nabsent ..%2Foutside\n");
    const CaTransaction::Recovery recovery = CaTransaction::recoverInterrupted(session);
    const QString manifest = sandbox.path(QStringLiteral("ca/") + backup + QStringLiteral("/manifest"));
    // The whole manifest is refused as unreadable rather than acted on in part, and the file
    // outside is untouched.
    QCOMPARE(recovery.problem, QStringLiteral("the record %1 cannot be read").arg(manifest));
    QCOMPARE(sandbox.read(QStringLiteral("outside")), QByteArray("stays"));
}

// A backup that cannot be made (here a file stands at the folder's name) stops the operation before
// anything is changed.
void TestCaTransaction::backupFailureChangesNothing()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    // A plain file at the backup's name, where the constructor needs to make a folder.
    folder.write(backup, "in the way");
    const Session session(folder.root());
    const auto before = snapshot(folder);
    QString refusal;
    try {
        CaTransaction transaction(session, QStringLiteral("certificate issuance"), issuanceLike());
    } catch (const Failure& failure) {
        refusal = failure.description();
    }
    // The message gives the operation and the full path that is in the way.
    QCOMPARE(refusal,
        QStringLiteral("Cannot back up the CA's files before the certificate issuance: %1 is not a folder. Nothing "
                       "was changed.")
            .arg(folder.path(backup)));
    // The blocking file is still there and nothing else changed.
    QCOMPARE(snapshot(folder), before);
}

// A link at the backup's name is never followed: nothing is removed where it points.
void TestCaTransaction::linkAtTheBackupNameIsNotFollowed()
{
    TestFolder sandbox(TestFolder::Content::Empty);
    sandbox.write(QStringLiteral("elsewhere/precious"), "kept");
    sandbox.write(QStringLiteral("ca/index.txt"), "");
    // The backup name inside ca/ is a symbolic link to a folder outside it.
    QVERIFY(QFile::link(sandbox.path(QStringLiteral("elsewhere")), sandbox.path(QStringLiteral("ca/") + backup)));
    const Session session(sandbox.path(QStringLiteral("ca")));
    // Both starting a transaction and the recovery treat the link as something that is not a
    // folder.
    QVERIFY_THROWS_EXCEPTION(Failure, CaTransaction(session, QStringLiteral("revocation"), issuanceLike()));
    const CaTransaction::Recovery recovery = CaTransaction::recoverInterrupted(session);
    QCOMPARE(recovery.problem, QStringLiteral("%1 is not a folder").arg(sandbox.path(QStringLiteral("ca/") + backup)));
    // Nothing in the folder the link points to was removed.
    QCOMPARE(sandbox.read(QStringLiteral("elsewhere/precious")), QByteArray("kept"));
}

void TestCaTransaction::repairOfAHalfRotation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("newer"); // "-": no such file
    // "-" here too means that no .old file is written.
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<QByteArray>("expected"); // "-": still missing
    QTest::addColumn<QString>("sentence");

    // one is a whole index of one line and two is a whole index of two lines, both ending in a
    // newline.
    const QByteArray one = "V\t271111000000Z\t\t01\tunknown\t/CN=a\n";
    const QByteArray two = one + "V\t271111000000Z\t\t02\tunknown\t/CN=b\n";
    const QString finished = QStringLiteral(
        "%1 was missing after an interrupted OpenSSL run; its new version %1.new was whole and took its place.");
    const QString restored = QStringLiteral(
        "%1 was missing after an interrupted OpenSSL run; it was restored from its previous version %1.old.");
    const QString neither = QStringLiteral("%1 is missing after an interrupted OpenSSL run, and neither %1.new nor "
                                           "%1.old beside it is whole: please restore it from a backup of the working "
                                           "folder.");
    const QString index = QStringLiteral("index.txt");
    const QString serial = QStringLiteral("serial.txt");
    const QString attr = QStringLiteral("index.txt.attr");

    // OpenSSL renames index.txt to index.txt.old, then index.txt.new to index.txt.
    QTest::newRow("index: new whole") << index << two << one << two << finished.arg(index);
    // With no .old at all, a whole .new is still taken.
    QTest::newRow("index: first line") << index << one << QByteArray("-") << one << finished.arg(index);
    // Dropping the last three bytes leaves a last line without its newline, so .new is not whole
    // and .old is used.
    QTest::newRow("index: new cut short") << index << two.left(two.size() - 3) << one << one << restored.arg(index);
    QTest::newRow("index: new empty after a full disk") << index << QByteArray() << one << one << restored.arg(index);
    // A .new with fewer lines than the .old is not taken, even though every line it has is whole.
    QTest::newRow("index: new with a line lost") << index << one << two << two << restored.arg(index);
    QTest::newRow("index: old only") << index << QByteArray("-") << one << one << restored.arg(index);
    // Neither version is a whole index, so the file stays missing and the user is asked to restore
    // it.
    QTest::newRow("index: neither whole") << index << QByteArray("V\t") << QByteArray("x") << QByteArray("-")
                                          << neither.arg(index);
    QTest::newRow("serial: new whole") << serial << QByteArray("03\n") << QByteArray("02\n") << QByteArray("03\n")
                                       << finished.arg(serial);
    // An empty .new is not taken for serial.txt either.
    QTest::newRow("serial: new empty") << serial << QByteArray() << QByteArray("02\n") << QByteArray("02\n")
                                       << restored.arg(serial);
    // A serial without its newline and no .old leaves nothing to use.
    QTest::newRow("serial: neither") << serial << QByteArray("0") << QByteArray("-") << QByteArray("-")
                                     << neither.arg(serial);
    QTest::newRow("attributes: new whole") << attr << QByteArray("unique_subject = yes\n") << QByteArray("-")
                                           << QByteArray("unique_subject = yes\n") << finished.arg(attr);
    // index.txt.attr is repaired by the same rules as the other two files.
    QTest::newRow("attributes: old only") << attr << QByteArray("-") << QByteArray("unique_subject = no\n")
                                          << QByteArray("unique_subject = no\n") << restored.arg(attr);
}

void TestCaTransaction::repairOfAHalfRotation()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, newer);
    QFETCH(QByteArray, older);
    QFETCH(QByteArray, expected);
    QFETCH(QString, sentence);
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    // The named file is missing, as it would be between OpenSSL's two renames.
    folder.remove(name);
    if (newer != "-")
        folder.write(name + QStringLiteral(".new"), newer);
    if (older != "-")
        folder.write(name + QStringLiteral(".old"), older);
    // Everything except the repaired file, its two versions and the journal: the repair must leave
    // all of these alone.
    const auto others = [&] {
        auto files = snapshot(folder);
        for (const QString& file : { name, name + QStringLiteral(".new"), name + QStringLiteral(".old"),
                 QStringLiteral("journal.jsonl"), QStringLiteral("journal.head") })
            files.remove(file);
        return files;
    };
    const auto before = others();

    // Each repair adds one sentence to the returned list; each row expects exactly one.
    QCOMPARE(CaRepair::repair(Session(folder.root())), QStringList { sentence });
    if (expected == "-")
        QVERIFY(!folder.exists(name));
    else
        QCOMPARE(folder.read(name), expected);
    QCOMPARE(others(), before);
    // A second start finds nothing more to repair when the file is back.
    if (expected != "-")
        QCOMPARE(CaRepair::repair(Session(folder.root())), QStringList());
}

void TestCaTransaction::repairRemovesLeftoverWorkFiles()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const auto before = snapshot(folder);
    // Work and copy files in temporary/, and .new files beside the key and the CA certificate, are
    // taken as leftovers of a run that was cut short.
    for (const char* leftover : { "temporary/.tessaro-work-Ab12Cd", "temporary/.tessaro-copy-Xy34Zw",
             "private/cakey.pem.new", "cacert.pem.new" })
        folder.write(QLatin1String(leftover), "left by a run cut short");
    // A file in temporary/ that matches none of those names must stay.
    folder.write(QStringLiteral("temporary/key.pem"), "kept");
    // Removing leftovers is done silently: the list of repairs stays empty.
    QCOMPARE(CaRepair::repair(Session(folder.root())), QStringList());
    auto expected = before;
    expected.insert(QStringLiteral("temporary/key.pem"), "kept");
    QCOMPARE(snapshot(folder), expected);
}

void TestCaTransaction::repairUndoesAnInterruptedChange()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    const Session session(folder.root());
    const auto before = snapshot(folder);
    // A backup written by hand as the transaction would have written it, with one keep file and
    // one absent one.
    QDir(folder.root()).mkpath(backup + QStringLiteral("/files"));
    folder.write(backup + QStringLiteral("/files/index.txt"), folder.read(QStringLiteral("index.txt")));
    folder.write(backup + QStringLiteral("/manifest"),
        "Tessaro CA transaction\noperation certificate%20issuance\nkeep index.txt\nabsent certificates%2F02.pem\n");
    // OpenSSL had renamed index.txt away when the power went.
    folder.remove(QStringLiteral("index.txt"));
    // The certificate the interrupted issuance had begun, which was absent before it.
    folder.write(QStringLiteral("certificates/02.pem"), "");
    // The repair runs the recovery of the waiting backup and reports it in one sentence, with the
    // files in manifest order.
    const QStringList repairs = CaRepair::repair(session);
    QCOMPARE(repairs,
        QStringList { QStringLiteral("The certificate issuance was interrupted before it ended: the CA's files were "
                                     "put back as they were before it (index.txt, certificates/02.pem).") });
    QCOMPARE(snapshot(folder), before);
    // The message puts a heading first, then a blank line with CRLF endings, and "- " before each
    // repair.
    QCOMPARE(CaRepair::message(repairs),
        QStringLiteral("Tessaro found the CA's files as an interrupted operation left them, and repaired them:")
            + QStringLiteral("\r\n\r\n- ") + repairs.first());
}

void TestCaTransaction::repairOfAWholeFolderSaysNothing()
{
    TestFolder folder(TestFolder::Content::Empty);
    fillCa(folder);
    // OpenSSL's previous versions beside whole files are no sign of trouble.
    folder.write(QStringLiteral("index.txt.old"), "");
    folder.write(QStringLiteral("serial.txt.old"), "01\n");
    const auto before = snapshot(folder);
    // Nothing is reported and nothing is removed, the .old files included.
    QCOMPARE(CaRepair::repair(Session(folder.root())), QStringList());
    QCOMPARE(snapshot(folder), before);
    TestFolder empty(TestFolder::Content::Empty);
    // A folder with no CA files and no .new or .old beside them needs no repair: a missing file
    // alone is not reported.
    QCOMPARE(CaRepair::repair(Session(empty.root())), QStringList());
}

// Runs the slots with a non-GUI application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCaTransaction)
#include "tst_catransaction.moc"
