// Backup and restore of a whole working folder: the archive holds one moment of the CA, a restored
// CA is that moment and works, and a damaged, altered or hostile archive writes nothing.
#include "core/backup/CaBackup.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/Journal.h"
#include "core/safety/OperationLock.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace
{

// Every file and folder below `root` with its content (a folder: "<folder>") and mode.
QMap<QString, QString> snapshot(const QString& root)
{
    // Keys are paths relative to root. A file is stored as the SHA-256 of its content and a folder
    // as "<folder>", each followed by its permission bits in octal, for example "<folder> 700".
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Zero-initialised, so an lstat that fails records mode 0.
        struct stat status {
        };
        ::lstat(QFile::encodeName(path).constData(), &status);
        QString content = QStringLiteral("<folder>");
        if (!it.fileInfo().isDir()) {
            QFile file(path);
            // The open is not checked: a file that cannot be read hashes as empty content.
            file.open(QIODevice::ReadOnly);
            content = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        files.insert(QDir(root).relativeFilePath(path),
                     content + QLatin1Char(' ') + QString::number(status.st_mode & 0777, 8));
    }
    return files;
}

// Rewrites a gzip tar archive with Python's tarfile: `script` runs with `entries` (a list of
// (TarInfo, bytes)) and may change it before it is written to `output`.
void rewriteArchive(const QString& input, const QString& output, const QString& script)
{
    // Reads every member into entries, keeping the data of regular files only, then runs script,
    // then writes the result in PAX format. Sizes are recomputed, so changed data still makes a
    // well-formed archive. Members without data, such as folders, links and devices, are added
    // with no content.
    const QString program
        = QStringLiteral(
              "import io, sys, tarfile\n"
              "src = tarfile.open(sys.argv[1], 'r:gz')\n"
              "entries = [(m, src.extractfile(m).read() if m.isfile() else None) for m in src.getmembers()]\n"
              "%1\n"
              "with tarfile.open(sys.argv[2], 'w:gz', format=tarfile.PAX_FORMAT) as out:\n"
              "    for m, data in entries:\n"
              "        if data is not None: m.size = len(data)\n"
              "        out.addfile(m, io.BytesIO(data) if data is not None else None)\n")
              .arg(script);
    int status = -1;
    QString said;
    // The script's sys.argv[1] is input and sys.argv[2] is output. A failing QVERIFY2 only returns
    // from this helper, so callers check QTest::currentTestFailed() afterwards.
    runProgram(QStringLiteral("python3"), { QStringLiteral("-c"), program, input, output }, {}, &status, {}, &said);
    QVERIFY2(status == 0, qPrintable(said));
}

} // namespace

// One CA and its backup are made in initTestCase. Each test restores that archive, or an altered
// copy of it, and compares the result with snapshots.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoredCaIsTheMomentOfTheBackupAndWorks();
    void restoresIntoANewFolder();
    void leavesOutTransientFiles();
    void refusesAnInterruptedOperation();
    void waitsForTheOperationLock();
    void refusesAFolderThatIsNotEmpty();
    void takesTheFolderEntryOfAnArchivePackedByHand();
    void refusesADamagedArchive();
    void refusesAnAlteredOrHostileArchive_data();
    void refusesAnAlteredOrHostileArchive();

private:
    // A CA with two certificates, one revoked, and its backup, made once: the tests that change the
    // folder or the archive work on copies.
    struct Backed {
        TestFolder folder;
        QTemporaryDir outside;
        QString archive;
        // Taken right after backUp returned; restores of the unchanged archive must reproduce it
        // exactly.
        QMap<QString, QString> atBackup; // snapshot() of the folder when it was backed up
    };
    Backed m_backed;
    // Restores need no working folder of their own.
    Session m_noFolder;
    // Built from m_noFolder, which is declared before it and so is constructed first.
    CertificateAuthority m_restorer { m_noFolder };
    // A copy of the archive, to alter.
    QString archiveCopy(const QString& name);
};

QString TestBackup::archiveCopy(const QString& name)
{
    // QFile::copy does not overwrite an existing file, so any copy left by an earlier test is
    // removed first.
    const QString copy = m_backed.outside.filePath(name);
    QFile::remove(copy);
    QFile::copy(m_backed.archive, copy);
    return copy;
}

void TestBackup::initTestCase()
{
    Backed& backed = m_backed;
    TestCa::create(backed.folder);
    TestCa::issue(backed.folder, QStringLiteral("one.example"));
    const QString two = TestCa::issue(backed.folder, QStringLiteral("two.example"));
    TestCa::revoke(backed.folder, two);
    backed.archive = backed.outside.filePath(QStringLiteral("ca.tar.gz"));
    TestAuthority authority(backed.folder);
    // The archive is written outside the working folder.
    const Outcome outcome = authority.ca.backUp(backed.archive);
    QVERIFY2(outcome.done(), qPrintable(outcome.message + outcome.details));
    QCOMPARE(outcome.message, QStringLiteral("The CA was backed up to %1.").arg(backed.archive));
    // 0x0077 covers the group and others permission bits of QFile::Permissions: nobody but the
    // owner may read the archive.
    QCOMPARE(QFileInfo(backed.archive).permissions() & 0x0077, QFile::Permissions());
    backed.atBackup = snapshot(backed.folder.root());
}

void TestBackup::restoredCaIsTheMomentOfTheBackupAndWorks()
{
    Backed& backed = m_backed;
    // Copied before the folder changes, so the later changes cannot reach the expected picture.
    const QMap<QString, QString> atBackup = backed.atBackup;

    // The CA goes on after its backup: another certificate issued and one revoked.
    const QString three = TestCa::issue(backed.folder, QStringLiteral("three.example"));
    // Revokes serial 01 after the backup; the restored index must not show this.
    TestCa::revoke(backed.folder, QStringLiteral("01"));

    TestFolder restored(TestFolder::Content::Empty);
    const Outcome outcome = m_restorer.restoreBackup(backed.archive, restored.root());
    QVERIFY2(outcome.done(), qPrintable(outcome.message + outcome.details));
    QCOMPARE(outcome.message, QStringLiteral("The CA was restored into %1.").arg(restored.root()));
    // The restored folder matches the backup moment, not the later issue and revocation.
    QCOMPARE(snapshot(restored.root()), atBackup);
    QCOMPARE(restored.mode(QStringLiteral("private")), 0700);
    QCOMPARE(restored.mode(QStringLiteral("private/cakey.pem")), 0600);
    // The journal came over whole, its last entry the one before the backup.
    const Journal::Verification journal = Journal::verify(restored.root());
    QVERIFY2(journal.whole, qPrintable(journal.problem));
    QVERIFY(journal.entries > 0);
    QVERIFY(!restored.read(QStringLiteral("index.txt")).contains("three.example"));

    // The restored CA issues: its next serial follows the backup's, and the chain verifies.
    QByteArray conf = restored.read(QStringLiteral("configurations/openssl_base.conf"));
    conf.replace("countryName_default = US", "countryName_default = GB");
    restored.write(QStringLiteral("configurations/openssl_base.conf"), conf);
    TestAuthority authority(restored);
    const Outcome issued = authority.ca.issueNewCertificate(
        { QStringLiteral("Server"), QStringLiteral("after.example"), 30, restored.path(QStringLiteral("temporary")) });
    QVERIFY2(issued.done(), qPrintable(issued.message + issued.details));
    // The restored serial file is the one from the backup moment, so the restored CA hands out the
    // same serial the original gave three.example after the backup.
    QCOMPARE(issued.serial, three);
    QCOMPARE(TestCa::verify(restored, QStringLiteral("temporary/after.example.pem")), 0);
}

void TestBackup::restoresIntoANewFolder()
{
    // Neither "new" nor "new/ca" exists yet; the restore creates both.
    const QString target = m_backed.outside.filePath(QStringLiteral("new/ca"));
    const Outcome outcome = m_restorer.restoreBackup(m_backed.archive, target);
    QVERIFY2(outcome.done(), qPrintable(outcome.message + outcome.details));
    QCOMPARE(snapshot(target), m_backed.atBackup);
}

void TestBackup::leavesOutTransientFiles()
{
    TestFolder folder;
    TestCa::create(folder);
    // A link inside the folder goes in as a link.
    QVERIFY(QFile::link(QStringLiteral("cacert.pem"), folder.path(QStringLiteral("current-ca.pem"))));
    // The lock file and the work file are transient and must stay out of the archive.
    folder.write(QStringLiteral(".tessaro.lock"), "4242\n");
    folder.write(QStringLiteral("temporary/.tessaro-work-abc"), "work");
    // A backup folder without its manifest was left before any change: it means nothing.
    folder.write(CaTransaction::folderName() + QStringLiteral("/files/index.txt"), "old");
    QTemporaryDir outside;
    // An archive inside the working folder does not take itself in.
    const QString archive = folder.path(QStringLiteral("backups/ca.tar.gz"));
    QDir().mkpath(folder.path(QStringLiteral("backups")));
    TestAuthority authority(folder);
    QVERIFY(authority.ca.backUp(archive).done());
    // The transient files are removed from the source, so its snapshot shows only what the archive
    // should hold.
    folder.remove(QStringLiteral(".tessaro.lock"));
    folder.remove(QStringLiteral("temporary/.tessaro-work-abc"));
    QDir(folder.path(CaTransaction::folderName())).removeRecursively();
    QFile::rename(archive, outside.filePath(QStringLiteral("ca.tar.gz")));
    const QString target = outside.filePath(QStringLiteral("restored"));
    QVERIFY(m_restorer.restoreBackup(outside.filePath(QStringLiteral("ca.tar.gz")), target).done());
    QCOMPARE(snapshot(target), snapshot(folder.root()));
    QCOMPARE(QFileInfo(target + QStringLiteral("/current-ca.pem")).symLinkTarget(),
             target + QStringLiteral("/cacert.pem"));
}

void TestBackup::refusesAnInterruptedOperation()
{
    TestFolder folder;
    TestCa::create(folder);
    TestAuthority authority(folder);
    // A manifest in the transaction folder marks an operation still to be put right, unlike the
    // manifest-less folder that leavesOutTransientFiles ignores.
    folder.write(CaTransaction::folderName() + QStringLiteral("/manifest"), "Tessaro CA transaction\n");
    QTemporaryDir outside;
    const Outcome outcome = authority.ca.backUp(outside.filePath(QStringLiteral("ca.tar.gz")));
    QCOMPARE(outcome.status, Outcome::Status::Refused);
    QCOMPARE(
        outcome.message,
        QStringLiteral("An operation on this CA was interrupted and has not been put right yet: start Tessaro on the "
                       "folder to repair it, then back it up."));
    // A refused backup writes no archive.
    QVERIFY(!QFile::exists(outside.filePath(QStringLiteral("ca.tar.gz"))));
}

void TestBackup::waitsForTheOperationLock()
{
    TestFolder folder;
    TestCa::create(folder);
    TestAuthority authority(folder);
    // Another holder takes the lock at once, and the CA is given no patience, so backUp answers
    // with the busy message instead of waiting.
    OperationLock other(folder.root());
    QVERIFY(other.acquire(std::chrono::milliseconds(0)));
    authority.ca.setLockPatience(std::chrono::milliseconds(0));
    QTemporaryDir outside;
    const Outcome outcome = authority.ca.backUp(outside.filePath(QStringLiteral("ca.tar.gz")));
    QCOMPARE(outcome.message, OperationLock::busyMessage(folder.root()));
    QVERIFY(!QFile::exists(outside.filePath(QStringLiteral("ca.tar.gz"))));
}

void TestBackup::refusesAFolderThatIsNotEmpty()
{
    TestFolder target(TestFolder::Content::Empty);
    // A hidden file alone makes the folder count as not empty, and the restore leaves that file
    // where it is.
    target.write(QStringLiteral(".hidden"), "x");
    const Outcome outcome = m_restorer.restoreBackup(m_backed.archive, target.root());
    QCOMPARE(outcome.status, Outcome::Status::Refused);
    QCOMPARE(outcome.message,
             QStringLiteral("The folder %1 is not empty: a CA is restored only into an empty or new folder.")
                 .arg(target.root()));
    QCOMPARE(QDir(target.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { QStringLiteral(".hidden") });
}

void TestBackup::takesTheFolderEntryOfAnArchivePackedByHand()
{
    const QString packed = m_backed.outside.filePath(QStringLiteral("by-hand.tar.gz"));
    QFile::remove(packed);
    // Adds an explicit 'ca/' folder entry at the front, as hand packing would; the restore must
    // accept it and give the same folder.
    rewriteArchive(
        m_backed.archive, packed,
        QStringLiteral(
            "m = tarfile.TarInfo('ca/'); m.type = tarfile.DIRTYPE; m.mode = 0o700; entries.insert(0, (m, None))"));
    if (QTest::currentTestFailed())
        return;
    const QString target = m_backed.outside.filePath(QStringLiteral("by-hand"));
    const Outcome outcome = m_restorer.restoreBackup(packed, target);
    QVERIFY2(outcome.done(), qPrintable(outcome.message + outcome.details));
    QCOMPARE(snapshot(target), m_backed.atBackup);
}

void TestBackup::refusesADamagedArchive()
{
    const QString archive = archiveCopy(QStringLiteral("damaged.tar.gz"));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Flips one bit in the middle of the compressed bytes. The file is rewritten at the same
    // length, so only the content is damaged.
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
    file.seek(0);
    file.write(bytes);
    file.close();
    const QString target = m_backed.outside.filePath(QStringLiteral("restored"));
    const Outcome outcome = m_restorer.restoreBackup(archive, target);
    QCOMPARE(outcome.status, Outcome::Status::Refused);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("%1 is damaged").arg(archive)), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(QLatin1String("ca/")), qPrintable(outcome.message));
    QVERIFY(outcome.message.endsWith(QLatin1String(" Nothing was restored.")));
    // A refused restore does not even create the target folder.
    QVERIFY(!QFileInfo::exists(target));
}

void TestBackup::refusesAnAlteredOrHostileArchive_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    const auto add = [](const char* name, const QString& script, const QString& message) {
        QTest::newRow(name) << script << message;
    };
    // Each message follows "ARCHIVE ".
    add("file changed",
        QStringLiteral("entries = [(m, d + b'x' if m.name == 'ca/index.txt' else d) for m, d in entries]"),
        QStringLiteral("is damaged or altered: ca/index.txt differs from the manifest."));
    add("file missing", QStringLiteral("entries = [(m, d) for m, d in entries if m.name != 'ca/serial.txt']"),
        QStringLiteral("is damaged or altered: ca/serial.txt is missing."));
    // The manifest is a top-level member, outside the ca/ prefix.
    add("no manifest", QStringLiteral("entries = [(m, d) for m, d in entries if m.name != 'tessaro-backup.sha256']"),
        QStringLiteral("is not a Tessaro backup: it has no manifest."));
    // %1 is the member name, %2 a statement that sets its type or link, and %3 its data. The
    // trailing newline lets two templates be joined. Each entry is inserted at the front, so in
    // "through a link" ca/in/x ends up before the link ca/in, and the refusal must not depend on
    // which comes first.
    const QString before = QStringLiteral("m = tarfile.TarInfo(%1); %2; entries.insert(0, (m, %3))\n");
    add("parent folder", before.arg(QStringLiteral("'ca/../evil'"), QStringLiteral("pass"), QStringLiteral("b'x'")),
        QStringLiteral("holds ca/../evil, which would be written outside the folder."));
    add("absolute", before.arg(QStringLiteral("'/tmp/evil'"), QStringLiteral("pass"), QStringLiteral("b'x'")),
        QStringLiteral("holds /tmp/evil, which would be written outside the folder."));
    // A name outside the ca/ prefix counts as outside the folder, just as ".." and absolute paths
    // do.
    add("outside the prefix", before.arg(QStringLiteral("'evil'"), QStringLiteral("pass"), QStringLiteral("b'x'")),
        QStringLiteral("holds evil, which would be written outside the folder."));
    // From ca/, "../../etc" climbs above the restored folder.
    add("link out",
        before.arg(QStringLiteral("'ca/out'"), QStringLiteral("m.type = tarfile.SYMTYPE; m.linkname = '../../etc'"),
                   QStringLiteral("None")),
        QStringLiteral("holds the link ca/out, which points outside the folder."));
    add("absolute link",
        before.arg(QStringLiteral("'ca/out'"), QStringLiteral("m.type = tarfile.SYMTYPE; m.linkname = '/etc'"),
                   QStringLiteral("None")),
        QStringLiteral("holds the link ca/out, which points outside the folder."));
    // A link to private stays inside the folder and is allowed by itself; what is refused is an
    // entry written through it.
    add("through a link",
        before.arg(QStringLiteral("'ca/in'"), QStringLiteral("m.type = tarfile.SYMTYPE; m.linkname = 'private'"),
                   QStringLiteral("None"))
            + before.arg(QStringLiteral("'ca/in/x'"), QStringLiteral("pass"), QStringLiteral("b'x'")),
        QStringLiteral("holds ca/in/x, which lies below the link ca/in."));
    // Hard links and devices are refused by their type, wherever they point.
    add("hard link",
        before.arg(QStringLiteral("'ca/hard'"), QStringLiteral("m.type = tarfile.LNKTYPE; m.linkname = 'ca/index.txt'"),
                   QStringLiteral("None")),
        QStringLiteral("holds ca/hard, which is neither a file, a folder nor a symbolic link."));
    add("device",
        before.arg(QStringLiteral("'ca/dev'"), QStringLiteral("m.type = tarfile.CHRTYPE"), QStringLiteral("None")),
        QStringLiteral("holds ca/dev, which is neither a file, a folder nor a symbolic link."));
}

void TestBackup::refusesAnAlteredOrHostileArchive()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    const QString altered = m_backed.outside.filePath(QStringLiteral("altered.tar.gz"));
    QFile::remove(altered);
    rewriteArchive(m_backed.archive, altered, script);
    if (QTest::currentTestFailed())
        return;
    TestFolder target(TestFolder::Content::Empty);
    const Outcome outcome = m_restorer.restoreBackup(altered, target.root());
    QCOMPARE(outcome.status, Outcome::Status::Refused);
    // The expected message is the archive path, a space, the row's message, then " Nothing was
    // restored."
    QCOMPARE(outcome.message, altered + QLatin1Char(' ') + message + QStringLiteral(" Nothing was restored."));
    // The check also counts hidden and system entries: a refused restore leaves the target
    // completely empty.
    QVERIFY(QDir(target.root()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
