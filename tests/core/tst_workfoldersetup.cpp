// Choosing the working folder and laying out a new one from the supplied files.
#include "core/Failure.h"
#include "core/WorkFolderSetup.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

using WorkFolderSetup::Choice;
using WorkFolderSetup::Situation;

namespace {

// The folder of files shipped with the program, fixed at build time by the TESSARO_SOURCE_DATA
// macro; every layOut test copies from it and compares each copy byte for byte with the file here.
const QString suppliedData = QStringLiteral(TESSARO_SOURCE_DATA);
// The five files layOut must copy into an empty target, in the order it reports them; the
// empty-target row compares the returned list with this one, and a QStringList comparison checks
// order too.
const QStringList suppliedFiles = { QStringLiteral("configurations/openssl.conf"),
    QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("configurations/openssl_ca.conf"),
    QStringLiteral("images/logotessaro.gif"), QStringLiteral("index.txt") };

// Reads a supplied file whole; a file that is absent or cannot be opened gives an empty array
// instead of an error, so the comparison fails on content rather than stopping the test.
QByteArray supplied(const QString& relative)
{
    QFile file(suppliedData + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Files = QMap<QString, QByteArray>;

} // namespace

// Checks three steps. choose picks a folder from a Situation filled in by hand. survey builds a
// Situation from the real disk. layOut copies the supplied files into a target without overwriting
// anything already there and reports what it copied.
class TestWorkFolderSetup : public QObject {
    Q_OBJECT

private slots:
    void choosesTheWorkingFolder_data();
    void choosesTheWorkingFolder();
    void surveyFindsTheInstalledData();
    void surveyRecognisesAWorkingFolder_data();
    void surveyRecognisesAWorkingFolder();
    void layOutCopiesOnlyWhatIsMissing_data();
    void layOutCopiesOnlyWhatIsMissing();
    void layOutMakesPrivateFoldersOwnerOnly();
    void layOutLeavesAnythingInThePlaceOfAFile();
    void laidOutFilesCanBeEdited();
    void secondLayOutCopiesNothing();
    void missingDataFails();
    void targetThatCannotBeMadeFails();
};

// Each row gives the inputs of a Situation and the Choice expected from it. An empty layOutFrom
// means nothing is to be copied into the chosen folder.
void TestWorkFolderSetup::choosesTheWorkingFolder_data()
{
    QTest::addColumn<QString>("workdir");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("portable");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("layOutFrom");

    const QString program = QStringLiteral("/opt/tessaro");
    const QString installed = QStringLiteral("/usr/share/tessaro");
    const QString home = QStringLiteral("/home/ann/Tessaro");
    const QString none;
    // With --workdir the option always names the folder, whatever the program folder holds; what
    // fills it comes from --data when given, otherwise from the installed data, and nothing when
    // neither exists.
    QTest::newRow("--workdir wins over a portable folder")
        << "/srv/ca" << none << true << true << none << "/srv/ca" << none;
    QTest::newRow("--workdir of an installed program is laid out")
        << "/srv/ca" << none << false << false << installed << "/srv/ca" << installed;
    QTest::newRow("--data wins over the installed data")
        << "/srv/ca" << "/src/data" << false << false << installed << "/srv/ca" << "/src/data";
    // A program folder that already holds working files is used in place, writable or not, and
    // nothing is copied into it even when installed data exist.
    QTest::newRow("portable folder") << none << none << true << true << none << program << none;
    QTest::newRow("portable folder on a read-only medium") << none << none << true << false << none << program << none;
    QTest::newRow("portable folder keeps its own files")
        << none << none << true << true << installed << program << none;
    // Once installed data are found, the folder is a subfolder of the home folder filled from
    // those data, whether or not the program folder is writable.
    QTest::newRow("system install") << none << none << false << false << installed << home << installed;
    QTest::newRow("install the user may write to") << none << none << false << true << installed << home << installed;
    // A read-only program folder with no data still falls back to the home subfolder, with nothing
    // to copy.
    QTest::newRow("read-only folder without data") << none << none << false << false << none << home << none;
    // A writable program folder with no installed data is used as it is; --data then only decides
    // what gets copied into it.
    QTest::newRow("build folder stays as before") << none << none << false << true << none << program << none;
    QTest::newRow("build folder with --data") << none << "/src/data" << false << true << none << program << "/src/data";
    // Worked example: "/srv//ca/../ca/" loses the doubled slash, resolves ".." against "ca" and
    // drops the trailing slash, giving "/srv/ca".
    QTest::newRow("paths are cleaned") << "/srv//ca/../ca/" << none << false << true << none << "/srv/ca" << none;
}

// Building the Situation by hand tests choose without touching the disk. The home folder is given
// as the parent, and the rows expect the chosen folder to be a subfolder of it.
void TestWorkFolderSetup::choosesTheWorkingFolder()
{
    QFETCH(QString, workdir);
    QFETCH(QString, data);
    QFETCH(bool, portable);
    QFETCH(bool, writable);
    QFETCH(QString, installed);
    QFETCH(QString, folder);
    QFETCH(QString, layOutFrom);
    Situation situation;
    situation.workdirOption = workdir;
    situation.dataOption = data;
    situation.programFolder = QStringLiteral("/opt/tessaro");
    situation.programFolderIsWorkFolder = portable;
    situation.programFolderWritable = writable;
    situation.installedData = installed;
    situation.homeFolder = QStringLiteral("/home/ann");
    const Choice choice = WorkFolderSetup::choose(situation);
    QCOMPARE(choice.workFolder, folder);
    QCOMPARE(choice.layOutFrom, layOutFrom);
}

// survey resolves the relative data path against the program folder: with prefix/bin and
// "../share/tessaro" it gives prefix/share/tessaro. While that folder is absent, installedData
// stays empty; once the settings file is written there, the resolved path is returned. The two
// options and the home folder pass through unchanged.
void TestWorkFolderSetup::surveyFindsTheInstalledData()
{
    TestFolder prefix(TestFolder::Content::Empty);
    QDir().mkpath(prefix.path(QStringLiteral("bin")));
    const Situation bare = WorkFolderSetup::survey({}, {}, prefix.path(QStringLiteral("bin")),
        QStringLiteral("../share/tessaro"), QStringLiteral("/home/ann"));
    QCOMPARE(bare.installedData, QString());

    prefix.write(QStringLiteral("share/tessaro/configurations/openssl.conf"), "openssl_root = /usr\r\n");
    const Situation installed = WorkFolderSetup::survey(QStringLiteral("/w"), QStringLiteral("/d"),
        prefix.path(QStringLiteral("bin")), QStringLiteral("../share/tessaro"), QStringLiteral("/home/ann"));
    QCOMPARE(installed.installedData, prefix.path(QStringLiteral("share/tessaro")));
    QCOMPARE(installed.programFolder, prefix.path(QStringLiteral("bin")));
    // The bin folder holds none of the working files, so it is not taken as a working folder.
    QVERIFY(!installed.programFolderIsWorkFolder);
    QCOMPARE(installed.workdirOption, QStringLiteral("/w"));
    QCOMPARE(installed.dataOption, QStringLiteral("/d"));
    QCOMPARE(installed.homeFolder, QStringLiteral("/home/ann"));
}

// Each row puts one file into an otherwise empty program folder. Any supplied working file, a CA
// key or a CA certificate makes it a working folder; the program binary alone does not.
void TestWorkFolderSetup::surveyRecognisesAWorkingFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("isWorkFolder");
    QTest::newRow("nothing but the program") << QStringLiteral("tessaro") << false;
    QTest::newRow("the settings file") << QStringLiteral("configurations/openssl.conf") << true;
    QTest::newRow("the CA database") << QStringLiteral("index.txt") << true;
    QTest::newRow("the logo") << QStringLiteral("images/logotessaro.gif") << true;
    QTest::newRow("a CA key") << QStringLiteral("private/cakey.pem") << true;
    QTest::newRow("a CA certificate") << QStringLiteral("cacert.pem") << true;
}

void TestWorkFolderSetup::surveyRecognisesAWorkingFolder()
{
    QFETCH(QString, file);
    QFETCH(bool, isWorkFolder);
    TestFolder program(TestFolder::Content::Empty);
    program.write(file, "x");
    const Situation situation
        = WorkFolderSetup::survey({}, {}, program.root(), QStringLiteral("../share/tessaro"), QStringLiteral("/h"));
    QCOMPARE(situation.programFolderIsWorkFolder, isWorkFolder);
    // A fresh temporary folder belongs to the test's user, so survey has to report it as writable.
    QVERIFY(situation.programFolderWritable);
}

// present lists files written into the target beforehand, with their contents; copied is the exact
// list layOut must return.
void TestWorkFolderSetup::layOutCopiesOnlyWhatIsMissing_data()
{
    QTest::addColumn<Files>("present");
    QTest::addColumn<QStringList>("copied");

    QTest::newRow("empty target") << Files {} << suppliedFiles;
    // A file already present under a supplied name is kept even though its content differs, and a
    // file layOut does not supply is left alone.
    QTest::newRow("partly present target keeps its files")
        << Files { { QStringLiteral("configurations/openssl.conf"), "openssl_root = /opt/ssl\r\n" },
               { QStringLiteral("notes.txt"), "mine" } }
        << QStringList { QStringLiteral("configurations/openssl_base.conf"),
               QStringLiteral("configurations/openssl_ca.conf"), QStringLiteral("images/logotessaro.gif"),
               QStringLiteral("index.txt") };
    // Every supplied file is already present with the user's own content, so the expected list is
    // empty and the CA files beside them are not touched.
    QTest::newRow("existing CA untouched")
        << Files { { QStringLiteral("private/cakey.pem"), "key" }, { QStringLiteral("cacert.pem"), "cert" },
               { QStringLiteral("index.txt"), "V\t271231235959Z\t\t01\tunknown\t/CN=a\n" },
               { QStringLiteral("serial.txt"), "02\n" },
               { QStringLiteral("configurations/openssl_ca.conf"), "edited\r\n" },
               { QStringLiteral("configurations/openssl_base.conf"), "edited too\r\n" },
               { QStringLiteral("configurations/openssl.conf"), "openssl_root = /usr\r\n" },
               { QStringLiteral("images/logotessaro.gif"), "own logo" } }
        << QStringList {};
    // Worked example: only cacert.pem is present, so the four configuration and image files are
    // copied but index.txt is not. An existing CA whose database is gone is not given a fresh,
    // empty one.
    QTest::newRow("a CA that lost its database gets no empty one")
        << Files { { QStringLiteral("cacert.pem"), "cert" } }
        << QStringList { QStringLiteral("configurations/openssl.conf"),
               QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("configurations/openssl_ca.conf"),
               QStringLiteral("images/logotessaro.gif") };
}

// After layOut, three checks run. The present files are unchanged. Each copied file equals its
// supplied original. Each supplied file exists exactly when it was present or copied, which is why
// index.txt stays absent in the lost-database row.
void TestWorkFolderSetup::layOutCopiesOnlyWhatIsMissing()
{
    QFETCH(Files, present);
    QFETCH(QStringList, copied);
    TestFolder target(TestFolder::Content::Empty);
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        target.write(it.key(), it.value());

    QCOMPARE(WorkFolderSetup::layOut(suppliedData, target.root()), copied);

    for (auto it = present.cbegin(); it != present.cend(); ++it)
        QCOMPARE(target.read(it.key()), it.value());
    for (const QString& file : copied)
        QCOMPARE(target.read(file), supplied(file));
    for (const QString& file : suppliedFiles)
        QCOMPARE(target.exists(file), present.contains(file) || copied.contains(file));
}

// Neither the target nor its parent exists yet, so layOut has to create the whole path. The
// private and temporary folders, which are not among the supplied files, must come out owner-only
// (0700).
void TestWorkFolderSetup::layOutMakesPrivateFoldersOwnerOnly()
{
    TestFolder parent(TestFolder::Content::Empty);
    const QString work = parent.path(QStringLiteral("new/Tessaro"));
    WorkFolderSetup::layOut(suppliedData, work);
    QCOMPARE(parent.mode(QStringLiteral("new/Tessaro/private")), 0700);
    QCOMPARE(parent.mode(QStringLiteral("new/Tessaro/temporary")), 0700);
    // The index.txt copy shows the files also land in the newly created path.
    QCOMPARE(parent.read(QStringLiteral("new/Tessaro/index.txt")), supplied(QStringLiteral("index.txt")));
}

void TestWorkFolderSetup::layOutLeavesAnythingInThePlaceOfAFile()
{
    TestFolder target(TestFolder::Content::Empty);
    // A dangling link and a folder where files would go are the user's: neither is replaced.
    QVERIFY(QFile::link(target.path(QStringLiteral("nowhere")), target.path(QStringLiteral("index.txt"))));
    QDir().mkpath(target.path(QStringLiteral("images/logotessaro.gif")));
    const QStringList copied = WorkFolderSetup::layOut(suppliedData, target.root());
    QVERIFY(!copied.contains(QStringLiteral("index.txt")));
    QVERIFY(!copied.contains(QStringLiteral("images/logotessaro.gif")));
    QCOMPARE(QFileInfo(target.path(QStringLiteral("index.txt"))).symLinkTarget(),
        target.path(QStringLiteral("nowhere")));
    // layOut wrote nothing through the link, so its target still does not exist.
    QVERIFY(!target.exists(QStringLiteral("nowhere")));
    QVERIFY(QFileInfo(target.path(QStringLiteral("images/logotessaro.gif"))).isDir());
}

void TestWorkFolderSetup::laidOutFilesCanBeEdited()
{
    // Installed files are read-only to the user; the copies must not be.
    TestFolder data(TestFolder::Content::Supplied);
    // Only owner and others may read the source file, as with installed files.
    QFile::setPermissions(
        data.path(QStringLiteral("configurations/openssl_ca.conf")), QFile::ReadOwner | QFile::ReadOther);
    TestFolder target(TestFolder::Content::Empty);
    WorkFolderSetup::layOut(data.root(), target.root());
    // The copies are 0600, owner read and write, whatever the source mode; the logo, whose source
    // permissions were left alone, gets the same mode.
    QCOMPARE(target.mode(QStringLiteral("configurations/openssl_ca.conf")), 0600);
    QCOMPARE(target.mode(QStringLiteral("images/logotessaro.gif")), 0600);
}

void TestWorkFolderSetup::secondLayOutCopiesNothing()
{
    TestFolder target(TestFolder::Content::Empty);
    // The first run copies all five files; the user then edits openssl.conf.
    QCOMPARE(WorkFolderSetup::layOut(suppliedData, target.root()).size(), suppliedFiles.size());
    target.write(QStringLiteral("configurations/openssl.conf"), "openssl_root = /opt/ssl\r\n");
    // The second run returns an empty list and keeps the edit, because every supplied name is
    // already present.
    QCOMPARE(WorkFolderSetup::layOut(suppliedData, target.root()), QStringList());
    QCOMPARE(target.read(QStringLiteral("configurations/openssl.conf")), QByteArray("openssl_root = /opt/ssl\r\n"));
}

// Missing data raises a Failure whose description names the data path.
void TestWorkFolderSetup::missingDataFails()
{
    TestFolder target(TestFolder::Content::Empty);
    const QString data = target.path(QStringLiteral("no such data"));
    const QString work = target.path(QStringLiteral("work"));
    try {
        WorkFolderSetup::layOut(data, work);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.description(),
            QStringLiteral("The supplied files of Tessaro are missing: %1 is not a folder.").arg(data));
    }
    // The work folder must not exist afterwards, so the data check happens before any folder is
    // made.
    QVERIFY(!target.exists(QStringLiteral("work")));
}

void TestWorkFolderSetup::targetThatCannotBeMadeFails()
{
    TestFolder target(TestFolder::Content::Empty);
    // A regular file sits where the work folder has to be created.
    target.write(QStringLiteral("Tessaro"), "a file, not a folder");
    const QString work = target.path(QStringLiteral("Tessaro"));
    try {
        WorkFolderSetup::layOut(suppliedData, work);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        // layOut raises a Failure naming the folder it could not create.
        QCOMPARE(failure.description(), QStringLiteral("Cannot create the folder %1.").arg(work));
    }
    // The file that blocked it keeps its content.
    QCOMPARE(target.read(QStringLiteral("Tessaro")), QByteArray("a file, not a folder"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no windows needed.
QTEST_GUILESS_MAIN(TestWorkFolderSetup)
#include "tst_workfoldersetup.moc"
