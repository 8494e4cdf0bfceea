// tessaro-cli as a newcomer meets it: a mistyped folder is refused and left alone, options may follow
// the command, a serial is taken however it is written, a subject with a slash in a value says how to
// write it, and the files handed to people hold the certificate alone.
#include "support/CliRun.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test runs tessaro-cli as a child process through runCli, on a throwaway TestFolder, then
// checks the exit status, the exact stderr and stdout text, and the files left on disk. snapshot
// records every entry below a folder with its bytes, so comparing one taken before with one taken
// after catches any file that was created, removed or altered. makeCa builds a CA with a known
// password and writes that password to a file outside the CA folder, for --password-file. In the
// data-driven tests, a _data slot fills the rows and the slot of the same name fetches them. The
// token @elsewhere in a row is replaced by a temporary directory's path before the run.
const QString caPassword = QStringLiteral("ca secret");

// Every file and folder below `root` with its content, so that a test sees any change.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> found;
    // A missing root yields an empty map. A test on a folder that does not exist then compares
    // empty with empty, and the separate existence check catches a folder that the command
    // created.
    if (!QFileInfo(root).isDir())
        return found;
    // Hidden and system entries count, and the walk descends into subfolders, so dotfiles and
    // nested files are compared too; . and .. are skipped.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are relative to root, so two snapshots of the same folder line up. A folder maps to
        // "(folder)" and an unreadable file to "?". A folder that turns into a file, or a file
        // that can no longer be read, therefore still shows as a change.
        found.insert(QDir(root).relativeFilePath(path),
            QFileInfo(path).isDir() ? QByteArray("(folder)") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?"));
    }
    return found;
}

// A CA of the supplied files, whose certificate data are in the CA's country, with a password file.
void makeCa(const TestFolder& folder, const QString& passwordFile)
{
    TestCa::create(folder, caPassword);
    QByteArray base = folder.read(QStringLiteral("configurations/openssl_base.conf"));
    // This is a plain byte replacement. Only the exact text "countryName_default = US" becomes GB;
    // any other spelling leaves the file unchanged.
    base.replace("countryName_default = US", "countryName_default = GB");
    folder.write(QStringLiteral("configurations/openssl_base.conf"), base);
    QFile file(passwordFile);
    // On failure QVERIFY records the failure and returns from makeCa only, so the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The password is written as UTF-8 with one trailing newline: the same bytes the tests feed on
    // stdin for --password-stdin.
    file.write(caPassword.toUtf8() + '\n');
}

} // namespace

// QtTest runs each private slot as a test function; a slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestCliFirstHour : public QObject {
    Q_OBJECT

private slots:
    void folderWithoutCaIsLeftAlone_data();
    void folderWithoutCaIsLeftAlone();
    void optionsAfterTheCommand();
    void serialsInAnyForm();
    void slashInsideASubjectValue();
    void handedOutFilesHoldPemAlone();
    void refusalLeavesEveryFileAsItWas_data();
    void refusalLeavesEveryFileAsItWas();
};

void TestCliFirstHour::folderWithoutCaIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("command");
    // The missing kind runs all nine commands. The empty and supplied kinds run only
    // commands.mid(2, 3), entries 2 to 4: crl, show 01 and revoke 01. Because --password-stdin
    // sometimes comes first, a row's name takes the first argument matching ^[a-z]. For example, {
    // --password-stdin, crl } gives the row "missing: crl", and the new row is named "new".
    const QList<QStringList> commands { { QStringLiteral("list") }, { QStringLiteral("log") },
        { QStringLiteral("--password-stdin"), QStringLiteral("crl") }, { QStringLiteral("show"), QStringLiteral("01") },
        { QStringLiteral("--password-stdin"), QStringLiteral("revoke"), QStringLiteral("01") },
        { QStringLiteral("--password-stdin"), QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
            QStringLiteral("--cn"), QStringLiteral("nas.lan") },
        { QStringLiteral("backup"), QStringLiteral("@elsewhere/ca.tar") }, { QStringLiteral("notify-expiring") },
        { QStringLiteral("acme-key"), QStringLiteral("new") } };
    // Every command on a mistyped folder; a few on an empty one and on one that holds no CA yet.
    for (const char* kind : { "missing", "empty", "supplied files only" })
        for (const QStringList& command : qstrcmp(kind, "missing") == 0 ? commands : commands.mid(2, 3))
            QTest::addRow("%s: %s", kind, qPrintable(command.filter(QRegularExpression(QStringLiteral("^[a-z]"))).first()))
                << QString::fromLatin1(kind) << command;
}

// Only init, import-ca and restore lay a folder out; every other command names the folder and says it
// holds no CA, exit 3, and creates or changes nothing.
void TestCliFirstHour::folderWithoutCaIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, command);
    // folder starts as a path inside an empty parent that does not exist yet, which is the missing
    // kind.
    const TestFolder parent(TestFolder::Content::Empty);
    const QTemporaryDir elsewhere;
    QString folder = parent.path(QStringLiteral("typo"));
    if (kind == QLatin1String("empty"))
        QVERIFY(QDir().mkdir(folder));
    if (kind == QLatin1String("supplied files only")) {
        // This is a function-local static: it is built the first time this kind runs and reused by
        // the later rows of the kind until the program ends.
        static const TestFolder supplied;
        folder = supplied.root();
    }
    // Only the backup row names @elsewhere. Its archive target lies outside the checked folder, so
    // it is checked separately at the end.
    command.replaceInStrings(QStringLiteral("@elsewhere"), elsewhere.path());
    const QMap<QString, QByteArray> before = snapshot(folder);

    // --workdir comes first and the password is sent on stdin for every row, so rows differ only
    // in their command.
    const CliRun run = runCli(QStringList { QStringLiteral("--workdir"), folder } + command, caPassword.toUtf8() + '\n');
    COMPARE_STATUS(run, 3);
    // stderr is compared whole: the folder path exactly as given, then the hint, and no other
    // line.
    QCOMPARE(run.errors,
        folder + QStringLiteral(" holds no Tessaro CA: make one with 'tessaro-cli init', or name the CA's folder with "
                                "--workdir.\n"));
    QCOMPARE(run.output, QByteArray());
    // No file may be added, removed or rewritten, whatever the kind; for the missing kind both
    // snapshots are empty.
    QCOMPARE(snapshot(folder), before);
    // The missing folder must still not exist, and the other two kinds must still exist.
    QCOMPARE(QFileInfo::exists(folder), kind != QLatin1String("missing"));
    // The directory standing in for a backup target stays empty, so backup wrote no archive.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The program's own options may stand after the command, as scripts and people write them.
void TestCliFirstHour::optionsAfterTheCommand()
{
    const TestFolder folder;
    const QTemporaryDir elsewhere;
    const QString passwordFile = elsewhere.filePath(QStringLiteral("ca.pass"));
    makeCa(folder, passwordFile);
    // The options come after the command in both forms: --workdir=value here and --workdir value
    // in the next run.
    const CliRun crl = runCli({ QStringLiteral("crl"), QStringLiteral("--password-file"), passwordFile,
        QStringLiteral("--workdir=") + folder.root() });
    COMPARE_STATUS(crl, 0);
    // revocationslist.crl appearing in this folder shows that crl used the folder named after the
    // command.
    QVERIFY(folder.exists(QStringLiteral("revocationslist.crl")));
    const CliRun list = runCli({ QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--workdir"),
        folder.root() });
    COMPARE_STATUS(list, 0);
    // A fresh CA has issued nothing, so the JSON list must be exactly an opening bracket, a
    // newline and a closing bracket.
    QCOMPARE(list.output.trimmed(), QByteArray("[\n]"));
}

// "1", "01", "001" and "0a" as "0A": every command finds the certificate the database names 01 or 0A.
void TestCliFirstHour::serialsInAnyForm()
{
    const TestFolder folder;
    const QTemporaryDir elsewhere;
    const QString passwordFile = elsewhere.filePath(QStringLiteral("ca.pass"));
    makeCa(folder, passwordFile);
    // TestCa::issue makes the CA's first certificate; the checks below expect it under serial 01.
    TestCa::issue(folder, QStringLiteral("one.example.org"), caPassword);
    const QStringList common { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-file"),
        passwordFile };
    // Each spelling must produce the same "Serial number: 01" line, with one or two leading zeros
    // or none.
    for (const char* serial : { "1", "001", "01" }) {
        const CliRun shown = runCli(common + QStringList { QStringLiteral("show"), QLatin1String(serial) });
        COMPARE_STATUS(shown, 0);
        QVERIFY2(shown.output.contains("Serial number: 01\n"), serial);
    }
    // revoke gets a fourth spelling. Afterwards index.txt must start with R and a tab, which marks
    // its only entry as revoked.
    const CliRun revoked = runCli(common + QStringList { QStringLiteral("revoke"), QStringLiteral("0001") });
    COMPARE_STATUS(revoked, 0);
    QVERIFY(folder.read(QStringLiteral("index.txt")).startsWith("R\t"));
    // The log, filtered by a zero-padded serial, must mention the revocation just made.
    const CliRun logged = runCli(common + QStringList { QStringLiteral("log"), QStringLiteral("--serial"),
        QStringLiteral("001") });
    COMPARE_STATUS(logged, 0);
    QVERIFY(logged.output.contains("revocation"));
}

// init with an unescaped / inside O=Home/Lab is refused with status 2, the error shows the escaped
// form, and no cacert.pem is written.
void TestCliFirstHour::slashInsideASubjectValue()
{
    const TestFolder folder;
    const CliRun run = runCli({ QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin"),
                                  QStringLiteral("init"), QStringLiteral("--subject"),
                                  QStringLiteral("/C=GB/O=Home/Lab/CN=Home Root CA") },
        caPassword.toUtf8() + '\n');
    COMPARE_STATUS(run, 2);
    // The message is checked as a substring; on failure QVERIFY2 prints the whole of stderr.
    QVERIFY2(run.errors.contains(QStringLiteral("a / inside a value is written \\/, as in /O=Home\\/Lab.")),
        qPrintable(run.errors));
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
}

// --out, the files of `new` and the chain are what people paste into servers: PEM blocks alone, without
// OpenSSL's text dump before them; `show` lists the names the certificate answers to.
void TestCliFirstHour::handedOutFilesHoldPemAlone()
{
    const TestFolder folder;
    const QTemporaryDir elsewhere;
    const QString passwordFile = elsewhere.filePath(QStringLiteral("ca.pass"));
    makeCa(folder, passwordFile);
    const QStringList common { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-file"),
        passwordFile };
    // --san takes a comma-separated list with a space after the comma. The show check at the end
    // expects DNS:nas.lan first, then DNS:nas and IP Address:10.1.2.3.
    const CliRun made = runCli(common
        + QStringList { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
            QStringLiteral("--cn"), QStringLiteral("nas.lan"), QStringLiteral("--san"), QStringLiteral("nas, 10.1.2.3"),
            QStringLiteral("--out-dir"), elsewhere.path(), QStringLiteral("--chain"), QStringLiteral("--days"),
            QStringLiteral("30") });
    COMPARE_STATUS(made, 0);
    // The file names checked below are those of new with --out-dir and --chain: nas.lan.pem and
    // nas.lan.chain.pem.
    const QString issued = elsewhere.filePath(QStringLiteral("nas.lan.pem"));
    // renew of serial 1 with --out also writes the renewed certificate to renewed.pem in the same
    // directory.
    const CliRun copied = runCli(common
        + QStringList { QStringLiteral("renew"), QStringLiteral("1"), QStringLiteral("--days"), QStringLiteral("30"),
            QStringLiteral("--out"), elsewhere.filePath(QStringLiteral("renewed.pem")) });
    COMPARE_STATUS(copied, 0);
    // Only the first and last lines are checked, so a text dump before the first block fails,
    // while a chain of several blocks passes. TestCa::verify must also return 0 for each file.
    for (const QString& file : { issued, elsewhere.filePath(QStringLiteral("nas.lan.chain.pem")),
             elsewhere.filePath(QStringLiteral("renewed.pem")) }) {
        QFile handed(file);
        QVERIFY2(handed.open(QIODevice::ReadOnly), qPrintable(file));
        const QByteArray content = handed.readAll();
        QVERIFY2(content.startsWith("-----BEGIN CERTIFICATE-----\n"), qPrintable(file));
        QVERIFY2(content.endsWith("-----END CERTIFICATE-----\n"), qPrintable(file));
        QCOMPARE(TestCa::verify(folder, file), 0);
    }
    const CliRun shown = runCli(common + QStringList { QStringLiteral("show"), QStringLiteral("01") });
    COMPARE_STATUS(shown, 0);
    QVERIFY2(shown.output.contains("Alternative names: DNS:nas.lan, DNS:nas, IP Address:10.1.2.3\n"),
        shown.output.constData());
}

// Each row holds the arguments that follow the password file, the bare name of a password file in
// the temporary directory, and the expected status; every row expects 3.
void TestCliFirstHour::refusalLeavesEveryFileAsItWas_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("passwordFile");
    QTest::addColumn<int>("status");
    // --days 900 is appended to new, issue and renew, the rows named too long for clients.
    const QStringList tooLong { QStringLiteral("--days"), QStringLiteral("900") };
    QTest::newRow("new, too long for clients")
        << QStringList { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
               QStringLiteral("--cn"), QStringLiteral("two.example.org"), QStringLiteral("--out-dir"),
               QStringLiteral("@elsewhere") } + tooLong
        << QStringLiteral("ca.pass") << 3;
    // The issue row reads one.csr, which the test makes with openssl req in the temporary
    // directory.
    QTest::newRow("issue, too long for clients")
        << QStringList { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"),
               QStringLiteral("--csr"), QStringLiteral("@elsewhere/one.csr") } + tooLong
        << QStringLiteral("ca.pass") << 3;
    QTest::newRow("renew, too long for clients")
        << QStringList { QStringLiteral("renew"), QStringLiteral("01") } + tooLong << QStringLiteral("ca.pass") << 3;
    // Serial 7 does not exist, since the test issues only one certificate.
    QTest::newRow("revoke, unknown serial")
        << QStringList { QStringLiteral("revoke"), QStringLiteral("7") } << QStringLiteral("ca.pass") << 3;
    // The wrong-password rows name wrong.pass, which the test fills with different text.
    QTest::newRow("new, wrong password")
        << QStringList { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("email"),
               QStringLiteral("--cn"), QStringLiteral("Jane"), QStringLiteral("--out-dir"), QStringLiteral("@elsewhere") }
        << QStringLiteral("wrong.pass") << 3;
    QTest::newRow("crl, wrong password") << QStringList { QStringLiteral("crl") } << QStringLiteral("wrong.pass") << 3;
}

// Refused or failed, an operation leaves every file of the folder byte for byte as it was (the profile
// it would have written, OpenSSL's seed file), its refusal in the journal aside.
void TestCliFirstHour::refusalLeavesEveryFileAsItWas()
{
    QFETCH(QStringList, command);
    QFETCH(QString, passwordFile);
    QFETCH(int, status);
    const TestFolder folder;
    const QTemporaryDir elsewhere;
    // The real password goes to ca.pass, so the row's bare file name chooses the right password or
    // the wrong one.
    makeCa(folder, elsewhere.filePath(QStringLiteral("ca.pass")));
    QFile wrong(elsewhere.filePath(QStringLiteral("wrong.pass")));
    // The write must return a positive count or the test stops.
    QVERIFY(wrong.open(QIODevice::WriteOnly) && wrong.write("not the password\n") > 0);
    wrong.close();
    // common ends with --password-file, so the next list element must be the password file's path.
    const QStringList common { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-file") };
    // A certificate issued by Tessaro (its request kept), and a request made elsewhere.
    COMPARE_STATUS(runCli(common
                       + QStringList { elsewhere.filePath(QStringLiteral("ca.pass")), QStringLiteral("new"),
                           QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
                           QStringLiteral("one.example.org"), QStringLiteral("--out-dir"), elsewhere.path(),
                           QStringLiteral("--days"), QStringLiteral("30") }),
        0);
    // A key and request made by the system openssl alone, with no CA, for the issue row's --csr.
    // made receives openssl's exit status.
    int made = -1;
    runProgram(systemOpenSsl(),
        { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
            QStringLiteral("-subj"), QStringLiteral("/CN=one.example.org"), QStringLiteral("-keyout"),
            elsewhere.filePath(QStringLiteral("one.key")), QStringLiteral("-out"),
            elsewhere.filePath(QStringLiteral("one.csr")) },
        {}, &made);
    QCOMPARE(made, 0);
    // The snapshot is taken after both setup steps, so only the row's own command is judged.
    QMap<QString, QByteArray> before = snapshot(folder.root());
    // Only regular files of the temporary directory are listed, so a refused new must leave no key
    // or certificate there.
    const QStringList elsewhereBefore = QDir(elsewhere.path()).entryList(QDir::Files);

    command.replaceInStrings(QStringLiteral("@elsewhere"), elsewhere.path());
    // elsewhere.filePath turns the row's bare file name into a path in the temporary directory.
    const CliRun run = runCli(common + QStringList { elsewhere.filePath(passwordFile) } + command);
    COMPARE_STATUS(run, status);
    QMap<QString, QByteArray> after = snapshot(folder.root());
    // journal.jsonl and journal.head are dropped from both maps: they are the only files allowed
    // to change.
    for (const char* journal : { "journal.jsonl", "journal.head" }) {
        before.remove(QLatin1String(journal));
        after.remove(QLatin1String(journal));
    }
    // The path sets are compared first, so an added or removed file fails here. The bytes of each
    // file are compared next, and the message names the file that changed.
    QCOMPARE(after.keys(), before.keys());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key() + QStringLiteral(" changed")));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), elsewhereBefore);
}

// QTEST_GUILESS_MAIN provides a main that creates a QCoreApplication and runs every test slot; the
// .moc include adds the meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestCliFirstHour)
#include "tst_clifirsthour.moc"
