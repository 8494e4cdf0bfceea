// tessaro-cli as a script runs it: the real executable on a working folder of real files, its results
// on standard output, its messages on standard error, its exit status; every certificate it issues is
// proved by `openssl verify`.
#include "core/safety/OperationLock.h"
#include "support/CliRun.h"
#include "support/OpenSslStub.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString caPassword = QStringLiteral("ca secret");

using Run = CliRun;

// Runs tessaro-cli on the working folder `folder`; `input` is the whole of its standard input, a pipe
// and never a terminal. It runs in `currentFolder`, by default the test's own current folder.
Run cli(const TestFolder& folder, const QStringList& arguments, const QByteArray& input = {},
    const QString& currentFolder = {})
{
    // The working folder always goes first, as a global option ahead of the command, so callers
    // pass only the command and its own options. Global options the callers add, such as
    // --password-stdin or --password-file, then also stand before the command. passwordSources
    // uses the separate current folder to resolve a relative --password-file path somewhere other
    // than the working folder.
    return runCli(QStringList { QStringLiteral("--workdir"), folder.root() } + arguments, input, currentFolder);
}

// Runs a command that needs the CA key password, given on standard input.
Run cliWithPassword(const TestFolder& folder, const QStringList& arguments, const QString& password = caPassword)
{
    // The password gets exactly one line feed, the form a script's echo gives. passwordSources
    // feeds other line endings through cli directly. Callers that pass no password get caPassword,
    // the one setUp creates every CA with.
    return cli(folder, QStringList { QStringLiteral("--password-stdin") } + arguments, password.toUtf8() + '\n');
}

// The data the tests choose (TestCa::chooseData), the certificate data in the CA's country: OpenSSL's
// policy wants them alike when the CA names one (the chosen CA data say GB, the certificate data US).
void sameCountry(const TestFolder& folder)
{
    // chooseData lays down the chosen data files, among them configurations/openssl_base.conf,
    // which the next lines edit in place.
    TestCa::chooseData(folder);
    const QString conf = QStringLiteral("configurations/openssl_base.conf");
    QByteArray content = folder.read(conf);
    // If the exact default line has moved or changed, replace would silently do nothing. Each
    // later issuance would then fail on the country policy with a confusing error, so qFatal stops
    // the whole test program at once instead.
    if (!content.contains("countryName_default = US"))
        qFatal("the chosen openssl_base.conf has changed");
    // Only this exact text is touched. GB then matches the CA data and the "/C=GB" subjects that
    // requestElsewhere and clientRules put in their requests.
    content.replace("countryName_default = US", "countryName_default = GB");
    folder.write(conf, content);
}

// A key pair and request made with openssl alone, as a customer makes them; the request's path.
QString requestElsewhere(const QString& folder, const QString& commonName)
{
    // The request and its key are named after the common name, so two requests made in one folder
    // stay apart only when their common names differ. The key lands beside the request as
    // NAME.key, unencrypted because of -nodes.
    const QString request = folder + QLatin1Char('/') + commonName + QStringLiteral(".csr");
    // The status starts at -1 so that it reads as a failure unless runProgram writes 0 into it.
    int status = -1;
    QString errors;
    runProgram(systemOpenSsl(),
        { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-subj"),
            QStringLiteral("/C=GB/O=Elsewhere Ltd/CN=%1").arg(commonName), QStringLiteral("-keyout"),
            folder + QLatin1Char('/') + commonName + QStringLiteral(".key"), QStringLiteral("-out"), request },
        folder, &status, {}, &errors);
    // Without a request, no test that calls this can go on, so the whole test program stops here,
    // printing openssl's own messages.
    if (status != 0)
        qFatal("openssl req failed: %s", qPrintable(errors));
    return request;
}

// What openssl prints for `arguments` (run in `folder`), or "" when it fails.
QByteArray opensslOutput(const QString& folder, const QStringList& arguments, const QByteArray& input = {})
{
    int status = -1;
    const QByteArray output = runProgram(systemOpenSsl(), arguments, folder, &status, input);
    // A failing run and a run that succeeds with no output both give an empty array. That is why
    // callers check isEmpty, or compare against output they know to be non-empty.
    return status == 0 ? output : QByteArray();
}

// The line of index.txt for `serial`, split into its fields.
QList<QByteArray> databaseLine(const TestFolder& folder, const QString& serial)
{
    // index.txt keeps one certificate per line, its fields separated by tabs: status letter, end
    // time, revocation time with a comma and reason, serial, file name, subject.
    // expiredWhateverTheLetterSays writes lines of exactly this shape.
    for (const QByteArray& line : folder.read(QStringLiteral("index.txt")).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The size test skips the empty piece after the final line feed and any short line. The
        // serial is compared byte for byte, so "1" never matches the line of "01".
        if (fields.size() > 3 && fields.at(3) == serial.toLatin1())
            return fields;
    }
    // An empty list when no line has the serial: callers read fields with value(), which then
    // gives an empty QByteArray rather than going out of range.
    return {};
}

// All twelve permission bits are kept, setuid, setgid and sticky included, so a comparison with
// 0600 also fails when any extra bit is set. -1 stands for a file stat cannot reach, a value no
// expected mode equals.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Runs "list --json" and gives back the array. On a failed run or unparsable output it only warns.
// QJsonDocument::array() of a document that is not an array is empty, so the caller's size
// comparison fails next, with the warning showing why.
QJsonArray listed(const TestFolder& folder)
{
    const Run run = cli(folder, { QStringLiteral("list"), QStringLiteral("--json") });
    if (run.status != 0)
        qWarning("tessaro-cli said: %s", qPrintable(run.errors));
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(run.output, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qWarning("not a JSON array: %s", run.output.constData());
    return document.array();
}

// The files below `root` whose bytes hold `secret`.
QStringList filesHolding(const QString& root, const QString& secret)
{
    // The result holds paths relative to root, so a failing comparison with an empty list prints
    // short names. A file that cannot be opened is passed over, not reported.
    QStringList holding;
    // Hidden and system files and every subfolder are searched too, so a secret in a dot-file or a
    // nested folder is found.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            holding.append(QDir(root).relativeFilePath(file.fileName()));
    }
    return holding;
}

// Each value includes everything before it, in the order setUp applies the steps. The values
// travel as int through QTest data columns, which is why exitStatuses_data wraps them in int(...).
enum Setup {
    NoCa, // the supplied files only
    EmptyCa, // a CA that has issued nothing yet
    WithCa, // a CA that has issued certificate 01
    WithRevoked, // the same, certificate 01 revoked
    WithUnreadableDatabase, // a CA whose index.txt cannot be read
};

// The steps build on one another and return early at the setup asked for. WithRevoked and
// WithUnreadableDatabase both pass through the issuance of 01 first.
void setUp(const TestFolder& folder, int setup)
{
    // Even NoCa gets the chosen data with the country aligned, so the init rows of exitStatuses
    // and keyTypesChainAndPkcs12 find the files they need.
    sameCountry(folder);
    if (setup == NoCa)
        return;
    TestCa::create(folder, caPassword);
    if (setup == EmptyCa)
        return;
    // In a CA that has issued nothing, this is serial 01. wrongPasswordChangesNothing therefore
    // expects 02 to be the next serial, the one that must not appear.
    TestCa::issue(folder, QStringLiteral("one.example.org"), caPassword);
    if (setup == WithRevoked)
        TestCa::revoke(folder, QStringLiteral("01"), caPassword);
    // index.txt becomes a folder of the same name: it exists, but reading it as a file fails. This
    // holds even for a test run as root, whom mode bits would not stop from reading.
    if (setup == WithUnreadableDatabase) {
        folder.remove(QStringLiteral("index.txt"));
        QDir().mkdir(folder.path(QStringLiteral("index.txt")));
    }
}

} // namespace

// Each private slot is a QtTest test function. A slot ending in _data supplies the rows of the
// slot of the same name without that suffix. Every function builds its own TestFolder, so no state
// passes from one test to the next.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void helpAndVersion();
    void acmeKeyNewKeepsKeysForTheAcmeServer();
    void issueListRevokeAndCrl();
    void expiredWhateverTheLetterSays();
    void expiringWithin();
    void renewal();
    void newCertificate_data();
    void newCertificate();
    void windowFilesStayAsTheyWere_data();
    void windowFilesStayAsTheyWere();
    void initCreatesAndReplaces();
    void publishUrl();
    void keyTypesChainAndPkcs12();
    void wrongPasswordChangesNothing_data();
    void wrongPasswordChangesNothing();
    void exitStatuses_data();
    void exitStatuses();
    void journalLog();
    void busyFolderIsRefused();
    void clientRules_data();
    void clientRules();
    void alternativeNames();
    void passwordSources_data();
    void passwordSources();
    void passwordAskedOnTerminal_data();
    void passwordAskedOnTerminal();
    void passwordNeverInArguments();
};

void TestCli::helpAndVersion()
{
    const TestFolder folder;
    const Run help = cli(folder, { QStringLiteral("--help") });
    COMPARE_STATUS(help, 0);
    // A command counts only as a line indented by two spaces and followed by a space, the shape of
    // the command table. A command name that shows up only in prose does not pass.
    for (const char* command : { "init", "issue", "new", "revoke", "renew", "crl", "list", "show", "log" })
        QVERIFY2(help.output.contains(QByteArray("\n  ") + command + ' '), command);
    const Run issueHelp = cli(folder, { QStringLiteral("issue"), QStringLiteral("--help") });
    COMPARE_STATUS(issueHelp, 0);
    // Help for one command begins with its usage line and names the --csr option with its
    // placeholder.
    QVERIFY(issueHelp.output.startsWith("Usage: tessaro-cli "));
    QVERIFY(issueHelp.output.contains("--csr <FILE>"));
    const Run version = cli(folder, { QStringLiteral("--version") });
    COMPARE_STATUS(version, 0);
    QVERIFY(version.output.startsWith("tessaro-cli 1."));
    // The three runs are checked together: their standard error texts joined must be empty.
    QCOMPARE(help.errors + issueHelp.errors + version.errors, QString());
}

// The journal: one entry for each operation, filtered by serial and date, as text or JSON; checked whole
// or not with --verify.
void TestCli::journalLog()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const QTemporaryDir elsewhere;
    const QString request = requestElsewhere(elsewhere.path(), QStringLiteral("www.example.org"));
    const Run issued = cliWithPassword(folder,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
            request, QStringLiteral("--days"), QStringLiteral("30") });
    COMPARE_STATUS(issued, 0);
    const Run revoked = cliWithPassword(folder, { QStringLiteral("revoke"), QStringLiteral("01") });
    COMPARE_STATUS(revoked, 0);
    // Revoking 01 a second time is a refusal, status 3. The journal records it as well, with the
    // outcome "refused".
    const Run again = cliWithPassword(folder, { QStringLiteral("revoke"), QStringLiteral("01") });
    COMPARE_STATUS(again, 3);

    // "--serial 1" matches 01: the filter does not need the leading zero.
    const Run text = cli(folder, { QStringLiteral("log"), QStringLiteral("--serial"), QStringLiteral("1") });
    COMPARE_STATUS(text, 0);
    const QList<QByteArray> lines = text.output.split('\n');
    // Three entries and the empty piece after the final line feed. The journal-start entry carries
    // no serial, so the filter leaves it out.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).endsWith("  command line  certificate issuance  01  done  A new certificate has been "
                                  "created (serial n. 01)."),
        lines.at(0).constData());
    QVERIFY(lines.at(1).endsWith("  command line  revocation  01  done  Certificate n. 01 revoked."));
    QVERIFY(lines.at(2).endsWith("  command line  revocation  01  refused  Select a listed valid certificate."));

    const Run json = cli(folder, { QStringLiteral("log"), QStringLiteral("--json") });
    COMPARE_STATUS(json, 0);
    // Unfiltered, the journal holds four entries: the journal start, then issuance, revocation and
    // refused revocation, in the order they happened.
    const QJsonArray entries = QJsonDocument::fromJson(json.output).array();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("operation")).toString(), QStringLiteral("journal start"));
    // QJsonObject::keys() returns its keys sorted, so the expected list is alphabetical. Because
    // the whole list is compared, an entry with any extra member also fails.
    QCOMPARE(entries.at(1).toObject().keys(),
        (QStringList { "face", "message", "n", "operation", "outcome", "serials", "subject", "time" }));
    QVERIFY(entries.at(1).toObject().value(QStringLiteral("subject")).toString().contains(
        QStringLiteral("www.example.org")));
    // A --since later than every entry gives empty output and still status 0. An unparsable date
    // such as "yesterday" is a usage error, status 2.
    const Run later = cli(folder, { QStringLiteral("log"), QStringLiteral("--since"), QStringLiteral("2999-01-01") });
    COMPARE_STATUS(later, 0);
    QCOMPARE(later.output, QByteArray());
    const Run wrongDate = cli(folder, { QStringLiteral("log"), QStringLiteral("--since"), QStringLiteral("yesterday") });
    COMPARE_STATUS(wrongDate, 2);

    const Run whole = cli(folder, { QStringLiteral("log"), QStringLiteral("--verify") });
    COMPARE_STATUS(whole, 0);
    // The count covers all four entries, the journal start included.
    QCOMPARE(whole.output, QByteArray("The journal is whole: 4 entries.\n"));
    QByteArray journal = folder.read(QStringLiteral("journal.jsonl"));
    // "revoked." occurs only in the message of entry 3, the completed revocation. The edit
    // therefore changes entry 3, and the chain is found broken at entry 4, whose recorded SHA-256
    // of its predecessor no longer matches.
    folder.write(QStringLiteral("journal.jsonl"), journal.replace("revoked.", "kept."));
    const Run edited = cli(folder, { QStringLiteral("log"), QStringLiteral("--verify") });
    // A journal found changed is status 1, distinct from usage errors (2) and refusals (3). The
    // explanation goes to standard error only.
    COMPARE_STATUS(edited, 1);
    QCOMPARE(edited.errors,
        QStringLiteral("Entry 4 differs from the one written: the SHA-256 it records of the entry before it does not "
                       "match (entry 3 or entry 4 was changed, or entries were removed between them).\n"));
}

// The main road of a script: requests made elsewhere issued, listed, one revoked, a new list.
void TestCli::issueListRevokeAndCrl()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const QTemporaryDir elsewhere;
    const QString webRequest = requestElsewhere(elsewhere.path(), QStringLiteral("www.example.org"));
    const QString mailRequest = requestElsewhere(elsewhere.path(), QStringLiteral("mail.example.org"));

    const Run web = cliWithPassword(folder,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
            webRequest, QStringLiteral("--days"), QStringLiteral("30") });
    COMPARE_STATUS(web, 0);
    // Standard output carries the new serial alone on a line, for a script to capture. Serials
    // count up from 01 in the CA that setUp left empty.
    QCOMPARE(web.output, QByteArray("01\n"));
    // A validity beyond the CA certificate's end: said, and taken all the same.
    const Run mail = cliWithPassword(folder,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("email"), QStringLiteral("--csr"),
            mailRequest, QStringLiteral("--days"), QStringLiteral("10957"), QStringLiteral("--ignore-client-rules") });
    COMPARE_STATUS(mail, 0);
    QCOMPARE(mail.output, QByteArray("02\n"));
    const QString webCertificate = folder.path(QStringLiteral("certificates/01.pem"));
    const QString mailCertificate = folder.path(QStringLiteral("certificates/02.pem"));
    // TestCa::verify returns 0 when openssl verify accepts the certificate against this CA.
    QCOMPARE(TestCa::verify(folder, webCertificate), 0);
    QCOMPARE(TestCa::verify(folder, mailCertificate), 0);

    // The list as JSON: one object per certificate, in database order, each member of its type.
    QJsonArray certificates = listed(folder);
    QCOMPARE(certificates.size(), 2);
    const QJsonObject first = certificates.at(0).toObject();
    // Exactly six members, sorted alphabetically by keys().
    QCOMPARE(first.keys(),
        (QStringList { QStringLiteral("notAfter"), QStringLiteral("reason"), QStringLiteral("revoked"),
            QStringLiteral("serial"), QStringLiteral("status"), QStringLiteral("subject") }));
    QCOMPARE(first.value(QStringLiteral("serial")).toString(), QStringLiteral("01"));
    QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("valid"));
    // A valid certificate has JSON null for revoked and reason, not an empty string and not a
    // missing member.
    QVERIFY(first.value(QStringLiteral("revoked")).isNull());
    QVERIFY(first.value(QStringLiteral("reason")).isNull());
    QVERIFY(first.value(QStringLiteral("subject")).toString().contains(QStringLiteral("CN=www.example.org")));
    // notAfter is the certificate's own end, in UTC.
    const QString notAfter = first.value(QStringLiteral("notAfter")).toString();
    QVERIFY2(notAfter.endsWith(QLatin1Char('Z')), qPrintable(notAfter));
    const QByteArray end = opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-enddate"), QStringLiteral("-dateopt"),
            QStringLiteral("iso_8601"), QStringLiteral("-in"), webCertificate });
    // "notAfter=2027-01-12 04:40:00Z"
    const QString opensslEnd = QString::fromLatin1(end.trimmed()).section(QLatin1Char('='), 1);
    // The space openssl prints between date and time becomes a T so that Qt::ISODate parses it.
    // QDateTime values are compared, not strings, so two spellings of the same moment still match.
    QCOMPARE(QDateTime::fromString(notAfter, Qt::ISODate),
        QDateTime::fromString(QString(opensslEnd).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate));
    QCOMPARE(certificates.at(1).toObject().value(QStringLiteral("serial")).toString(), QStringLiteral("02"));

    // The list as text: the window's rows.
    const Run rows = cli(folder, { QStringLiteral("list") });
    COMPARE_STATUS(rows, 0);
    // trimmed() drops the final line feed, so two certificates give exactly two rows.
    const QList<QByteArray> lines = rows.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).contains("01") && lines.at(0).contains("www.example.org"));
    QVERIFY(lines.at(1).contains("02") && lines.at(1).contains("mail.example.org"));

    const Run revoked = cliWithPassword(folder,
        { QStringLiteral("revoke"), QStringLiteral("01"), QStringLiteral("--reason"),
            QStringLiteral("keyCompromise") });
    COMPARE_STATUS(revoked, 0);
    QCOMPARE(revoked.output, QByteArray());
    // After revocation the database line of 01 has letter R. Its third field holds the revocation
    // time, a comma and the reason given with --reason.
    QList<QByteArray> fields = databaseLine(folder, QStringLiteral("01"));
    QCOMPARE(fields.value(0), QByteArray("R"));
    QVERIFY2(fields.value(2).endsWith(",keyCompromise"), fields.value(2).constData());
    // Revoking 01 leaves 02's line valid.
    QCOMPARE(databaseLine(folder, QStringLiteral("02")).value(0), QByteArray("V"));
    certificates = listed(folder);
    const QJsonObject revokedOne = certificates.at(0).toObject();
    QCOMPARE(revokedOne.value(QStringLiteral("status")).toString(), QStringLiteral("revoked"));
    QCOMPARE(revokedOne.value(QStringLiteral("reason")).toString(), QStringLiteral("keyCompromise"));
    // Once revoked, the member holds a time that Qt::ISODate can parse.
    QVERIFY(QDateTime::fromString(revokedOne.value(QStringLiteral("revoked")).toString(), Qt::ISODate).isValid());
    QCOMPARE(certificates.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("valid"));

    const Run crl = cliWithPassword(folder, { QStringLiteral("crl") });
    COMPARE_STATUS(crl, 0);
    const QString list = folder.path(QStringLiteral("revocationslist.crl"));
    // crl prints the absolute path of the list it wrote, followed by a line feed.
    QCOMPARE(crl.output, list.toUtf8() + '\n');
    const QStringList withList = { QStringLiteral("-crl_check"), QStringLiteral("-CRLfile"), list };
    QString said;
    // With -crl_check, openssl consults the list for the certificate being checked. 01 fails with
    // "certificate revoked", while 02 passes against the same list two lines below.
    QVERIFY(TestCa::verify(folder, webCertificate, withList, &said) != 0);
    QVERIFY2(said.contains(QStringLiteral("certificate revoked")), qPrintable(said));
    QCOMPARE(TestCa::verify(folder, mailCertificate, withList), 0);

    // What the viewer shows, for scripts.
    const Run shown = cli(folder, { QStringLiteral("show"), QStringLiteral("01") });
    COMPARE_STATUS(shown, 0);
    QVERIFY(shown.output.contains("www.example.org"));
    // The holder's details come first, then a blank line, then the text dump that begins
    // "Certificate:".
    QVERIFY(shown.output.contains("\n\nCertificate:\n"));
    // "crl" in place of a serial shows the revocation list.
    const Run shownList = cli(folder, { QStringLiteral("show"), QStringLiteral("crl") });
    COMPARE_STATUS(shownList, 0);
    QVERIFY(shownList.output.contains("Certificate Revocation List"));
}

// OpenSSL keeps V and S until `openssl ca -updatedb`: past its end date a certificate lists as
// expired and cannot be revoked.
void TestCli::expiredWhateverTheLetterSays()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    // Each status letter appears with past and future end times. Both UTCTime (two-digit year) and
    // GeneralizedTime (four-digit year) forms occur; R and S lines carry a revocation time and
    // reason after the comma.
    const QByteArray database = "V\t201231235959Z\t\t01\tunknown\t/CN=a\n"
                                "V\t491231235959Z\t\t02\tunknown\t/CN=b\n"
                                "V\t20200101000000Z\t\t03\tunknown\t/CN=c\n"
                                "V\t20600101000000Z\t\t04\tunknown\t/CN=d\n"
                                "E\t491231235959Z\t\t05\tunknown\t/CN=e\n"
                                "R\t201231235959Z\t201201000000Z,superseded\t06\tunknown\t/CN=f\n"
                                "R\t491231235959Z\t261201000000Z,keyCompromise\t07\tunknown\t/CN=g\n"
                                "S\t201231235959Z\t201201000000Z,certificateHold\t08\tunknown\t/CN=h\n"
                                "S\t491231235959Z\t261201000000Z,certificateHold\t09\tunknown\t/CN=i\n";
    folder.write(QStringLiteral("index.txt"), database);

    const Run rows = cli(folder, { QStringLiteral("list") });
    COMPARE_STATUS(rows, 0);
    // Status comes from the letter and the end time together. A V whose end has passed (01, 03)
    // and an S whose end has passed (08) list as Expired. An E lists as Expired even with its end
    // ahead (05). An R stays Revoked whether its end has passed (06) or not (07). The status word
    // is padded with dots to one width.
    QCOMPARE(rows.output,
        QByteArray("Serial N.:  01  Status: Expired..   Subject: /CN=a\n"
                   "Serial N.:  02  Status: Valid....   Subject: /CN=b\n"
                   "Serial N.:  03  Status: Expired..   Subject: /CN=c\n"
                   "Serial N.:  04  Status: Valid....   Subject: /CN=d\n"
                   "Serial N.:  05  Status: Expired..   Subject: /CN=e\n"
                   "Serial N.:  06  Status: Revoked..   Subject: /CN=f\n"
                   "Serial N.:  07  Status: Revoked..   Subject: /CN=g\n"
                   "Serial N.:  08  Status: Expired..   Subject: /CN=h\n"
                   "Serial N.:  09  Status: Suspend..   Subject: /CN=i\n"));

    const QJsonArray certificates = listed(folder);
    QStringList statuses;
    for (const QJsonValue& certificate : certificates)
        statuses.append(certificate.toObject().value(QStringLiteral("status")).toString());
    // JSON gives the same statuses as the text rows, in lower case and in database order.
    QCOMPARE(statuses,
        QStringList({ "expired", "valid", "expired", "valid", "expired", "revoked", "revoked", "expired", "suspended" }));
    // The two-digit-year end of 01 and the four-digit-year end of 03 both come out as a four-digit
    // year in UTC with a Z.
    QCOMPARE(certificates.at(0).toObject().value(QStringLiteral("notAfter")).toString(),
        QStringLiteral("2020-12-31T23:59:59Z"));
    QCOMPARE(certificates.at(2).toObject().value(QStringLiteral("notAfter")).toString(),
        QStringLiteral("2020-01-01T00:00:00Z"));

    // 01 and 03 carry V and 08 carries S, yet all three are past their end. Revocation goes by the
    // computed status, not the letter, so each is refused with 3.
    for (const char* serial : { "01", "03", "08" }) {
        const Run revoke = cliWithPassword(folder, { QStringLiteral("revoke"), QString::fromLatin1(serial) });
        COMPARE_STATUS(revoke, 3);
        QVERIFY2(revoke.errors.contains(QStringLiteral("only a valid or suspended certificate can be revoked")),
            qPrintable(revoke.errors));
    }
    // The database is byte-identical afterwards: the refusals rewrote no letter and no line.
    QCOMPARE(folder.read(QStringLiteral("index.txt")), database);
}

// For cron and monitoring: only the valid certificates that end within the days given.
void TestCli::expiringWithin()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // in(n) is the UTCTime n days from this run, so the data never ages. For example in(10) is ten
    // days ahead and in(-3) is three days ago, in the two-digit-year form index.txt uses.
    const auto in = [&now](int days) { return now.addDays(days).toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1(); };
    folder.write(QStringLiteral("index.txt"),
        "V\t" + in(10) + "\t\t01\tunknown\t/CN=in ten days\n"
        "V\t" + in(40) + "\t\t02\tunknown\t/CN=in forty days\n"
        "V\t" + in(-3) + "\t\t03\tunknown\t/CN=ended, letter V\n"
        "E\t" + in(-9) + "\t\t04\tunknown\t/CN=expired\n"
        "R\t" + in(5) + "\t" + in(-1) + ",superseded\t05\tunknown\t/CN=revoked\n"
        "S\t" + in(5) + "\t" + in(-1) + ",certificateHold\t06\tunknown\t/CN=suspended\n");

    // Within 30 days only 01 qualifies, at 10 days. 02 at 40 days is outside the window. 03 has
    // ended despite its V. 05 and 06 end in 5 days but are revoked and suspended, and only valid
    // certificates are listed.
    const Run within30 = cli(folder, { QStringLiteral("list"), QStringLiteral("--expiring-within"), QStringLiteral("30") });
    COMPARE_STATUS(within30, 0);
    QCOMPARE(within30.output, QByteArray("Serial N.:  01  Status: Valid....   Subject: /CN=in ten days\n"));
    // Widening to 60 days takes in 02 as well, still in database order.
    const Run json = cli(folder,
        { QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--expiring-within"), QStringLiteral("60") });
    COMPARE_STATUS(json, 0);
    QStringList serials;
    for (const QJsonValue& certificate : QJsonDocument::fromJson(json.output).array())
        serials.append(certificate.toObject().value(QStringLiteral("serial")).toString());
    QCOMPARE(serials, QStringList({ "01", "02" }));
    // Zero days matches nothing, not even 03, whose end has already passed. The output is empty
    // with status 0.
    const Run none = cli(folder, { QStringLiteral("list"), QStringLiteral("--expiring-within"), QStringLiteral("0") });
    COMPARE_STATUS(none, 0);
    QCOMPARE(none.output, QByteArray());
    // A negative count is a usage error (2) that quotes the value given.
    const Run wrong = cli(folder, { QStringLiteral("list"), QStringLiteral("--expiring-within"), QStringLiteral("-1") });
    COMPARE_STATUS(wrong, 2);
    QVERIFY2(wrong.errors.contains(QStringLiteral("Invalid --expiring-within '-1'")), qPrintable(wrong.errors));
}

// A new certificate from the request kept at issuance; the old one revoked as superseded when asked.
void TestCli::renewal()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    // With unique_subject = yes, openssl ca refuses a second valid certificate with the same
    // subject, which a renewal issues. The issuance reports on standard error that it set the file
    // to "no".
    folder.write(QStringLiteral("index.txt.attr"), "unique_subject = yes\n"); // made before renewal existed
    const QTemporaryDir elsewhere;
    const Run issued = cliWithPassword(folder,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
            requestElsewhere(elsewhere.path(), QStringLiteral("www.example.org")) });
    COMPARE_STATUS(issued, 0);
    QVERIFY2(issued.errors.contains(QStringLiteral("  index.txt.attr now says unique_subject = no")),
        qPrintable(issued.errors));

    // By default a renewal leaves the old certificate valid. The new serial goes to standard
    // output, the message to standard error.
    const Run kept = cliWithPassword(folder, { QStringLiteral("renew"), QStringLiteral("01"), QStringLiteral("--days"), QStringLiteral("30") });
    COMPARE_STATUS(kept, 0);
    QCOMPARE(kept.output, QByteArray("02\n"));
    QCOMPARE(kept.errors, QStringLiteral("A new certificate has been created (serial n. 02).\n"));
    QCOMPARE(databaseLine(folder, QStringLiteral("01")).value(0), QByteArray("V"));

    // "2" is accepted for 02. --revoke-old revokes the old certificate with reason superseded,
    // after the new one is made, as the order of the two messages shows.
    const Run replaced = cliWithPassword(folder, { QStringLiteral("renew"), QStringLiteral("2"), QStringLiteral("--revoke-old") });
    COMPARE_STATUS(replaced, 0);
    QCOMPARE(replaced.output, QByteArray("03\n"));
    QCOMPARE(replaced.errors,
        QStringLiteral("A new certificate has been created (serial n. 03).\nCertificate n. 02 revoked.\n"));
    QVERIFY(databaseLine(folder, QStringLiteral("02")).value(2).endsWith(",superseded"));
    QCOMPARE(TestCa::verify(folder, folder.path(QStringLiteral("certificates/03.pem"))), 0);

    // A renewal is held to the rules of today's clients as an issuance is.
    const QStringList tooLong = { QStringLiteral("renew"), QStringLiteral("03"), QStringLiteral("--days"), QStringLiteral("900") };
    const QByteArray databaseBefore = folder.read(QStringLiteral("index.txt"));
    const Run refused = cliWithPassword(folder, tooLong);
    COMPARE_STATUS(refused, 3);
    QVERIFY2(refused.errors.contains(QStringLiteral("825 days")), qPrintable(refused.errors));
    // The refused renewal leaves index.txt byte-identical.
    QCOMPARE(folder.read(QStringLiteral("index.txt")), databaseBefore);
    const Run allowed = cliWithPassword(folder, tooLong + QStringList { QStringLiteral("--ignore-client-rules") });
    COMPARE_STATUS(allowed, 0);
    QCOMPARE(allowed.output, QByteArray("04\n"));

    // TestCa::issue does not go through the CLI, so no request is kept for 05, and renewal has
    // nothing to sign again.
    TestCa::issue(folder, QStringLiteral("old.example.org"), caPassword); // 05, its request not kept
    // Refused with 3 and no serial printed: a script capturing standard output gets nothing.
    const Run notKept = cliWithPassword(folder, { QStringLiteral("renew"), QStringLiteral("05") });
    COMPARE_STATUS(notKept, 3);
    QVERIFY2(notKept.errors.startsWith(QStringLiteral("The request of certificate n. 05 was not kept")),
        qPrintable(notKept.errors));
    QCOMPARE(notKept.output, QByteArray());
}

void TestCli::newCertificate_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<bool>("ownFolder");
    QTest::addColumn<QString>("fileName"); // without suffix; "" when only its place matters

    // The space in the name becomes an underscore in the file name.
    QTest::newRow("blank, into temporary/") << QStringLiteral("Jane Doe") << false << QStringLiteral("Jane_Doe");
    // As a path, "../x y" would climb out of the output folder. Only where the two files land is
    // checked, so the row leaves the file name open.
    QTest::newRow("hostile, into its own folder") << QStringLiteral("../x y") << true << QString();
}

void TestCli::newCertificate()
{
    QFETCH(QString, commonName);
    QFETCH(bool, ownFolder);
    QFETCH(QString, fileName);
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const QTemporaryDir elsewhere;
    // Without --out-dir, the files go to temporary/ in the working folder. With it, they go to a
    // folder outside the working folder entirely.
    const QString output
        = ownFolder ? elsewhere.path() + QStringLiteral("/out") : folder.path(QStringLiteral("temporary"));
    // Either folder exists before the run, so entryList below lists a real folder in both rows.
    QDir().mkpath(output);
    // A person's name: an e-mail certificate, which needs no host name.
    QStringList arguments { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("email"),
        QStringLiteral("--cn"), commonName, QStringLiteral("--days"), QStringLiteral("90") };
    if (ownFolder)
        arguments << QStringLiteral("--out-dir") << output;

    const Run run = cliWithPassword(folder, arguments);
    COMPARE_STATUS(run, 0);
    QCOMPARE(run.output, QByteArray("01\n"));

    // Two files, NAME.key and NAME.pem, in the folder asked for and nowhere else.
    const QStringList files = QDir(output).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Exactly two files, hidden ones counted, so a stray leftover fails the test.
    QCOMPARE(files.size(), 2);
    // Files are sorted by name and ".key" comes before ".pem", so files.at(0) is the key, and
    // cutting its four-character suffix gives NAME.
    const QString name = files.at(0).chopped(4);
    QCOMPARE(files, (QStringList { name + QStringLiteral(".key"), name + QStringLiteral(".pem") }));
    if (!fileName.isEmpty())
        QCOMPARE(name, fileName);
    // elsewhere holds nothing but out: the "../" in the common name put no file beside it.
    if (ownFolder)
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("out") });

    const QString key = output + QLatin1Char('/') + files.at(0);
    const QString certificate = output + QLatin1Char('/') + files.at(1);
    // The private key is readable and writable by its owner only.
    QCOMPARE(modeOf(key), 0600);
    QCOMPARE(TestCa::verify(folder, certificate), 0);
    const QByteArray certificateKey = opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-pubkey"), QStringLiteral("-in"),
            certificate });
    // Checked first because two failed openssl runs both yield "" and would compare equal below.
    QVERIFY(!certificateKey.isEmpty());
    // The public key derived from the key file equals the certificate's, so the two files belong
    // together.
    QCOMPARE(
        opensslOutput(folder.root(), { QStringLiteral("pkey"), QStringLiteral("-pubout"), QStringLiteral("-in"), key }),
        certificateKey);
    const QByteArray subject = opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject"), QStringLiteral("-nameopt"),
            QStringLiteral("multiline,utf8"), QStringLiteral("-in"), certificate });
    // multiline prints "commonName" padded to a fixed column. utf8 prints the name without
    // escapes, so it is compared as given, "../x y" included.
    QVERIFY2(subject.contains("commonName                = " + commonName.toUtf8() + '\n'), subject.constData());
}

void TestCli::windowFilesStayAsTheyWere_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("absent") << false;
    QTest::newRow("present") << true;
}

// The window's pending key and request and its last certificate are its own: issue and new go round them.
void TestCli::windowFilesStayAsTheyWere()
{
    QFETCH(bool, present);
    const TestFolder folder;
    setUp(folder, EmptyCa);
    // The window's pending key, pending request and last certificate, all in temporary/, the
    // folder "new" writes to when no --out-dir is given.
    const QStringList windowFiles { QStringLiteral("temporary/key.pem"), QStringLiteral("temporary/req.pem"),
        QStringLiteral("temporary/cert.cer") };
    if (present) {
        for (const QString& file : windowFiles)
            folder.write(file, "the window's " + file.toUtf8() + '\n');
    }
    const QTemporaryDir elsewhere;
    const Run issued = cliWithPassword(folder,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("application"), QStringLiteral("--csr"),
            requestElsewhere(elsewhere.path(), QStringLiteral("app.example.org")), QStringLiteral("--days"),
            QStringLiteral("365") });
    COMPARE_STATUS(issued, 0);
    const Run made = cliWithPassword(folder,
        { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("email"), QStringLiteral("--cn"),
            QStringLiteral("Sales Office"), QStringLiteral("--days"), QStringLiteral("365") });
    COMPARE_STATUS(made, 0);
    // In the absent row the files must stay absent: neither command created them on its own
    // account.
    for (const QString& file : windowFiles) {
        QCOMPARE(folder.exists(file), present);
        if (present)
            QCOMPARE(folder.read(file), "the window's " + file.toUtf8() + '\n');
    }
}

void TestCli::initCreatesAndReplaces()
{
    const TestFolder folder;
    // Only the chosen data, not sameCountry: this test issues no certificate, so the country
    // policy never comes into play.
    TestCa::chooseData(folder); // the CA data init makes the CA of
    const QString certificate = folder.path(QStringLiteral("cacert.pem"));
    // pkey decrypts the key with the password from standard input and prints the public key.
    // opensslOutput gives "" on failure, so the result is true only when the password opens the
    // key.
    const auto keyOpens = [&folder](const QString& password) {
        return !opensslOutput(folder.root(),
            { QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("private/cakey.pem"),
                QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-pubout") },
            password.toUtf8() + '\n')
                    .isEmpty();
    };

    const Run created
        = cliWithPassword(folder, { QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("3650") });
    COMPARE_STATUS(created, 0);
    // init prints the absolute path of the CA certificate it wrote.
    QCOMPARE(created.output, certificate.toUtf8() + '\n');
    QCOMPARE(TestCa::verify(folder, certificate), 0);
    QVERIFY(keyOpens(caPassword));
    const QByteArray firstCertificate = folder.read(QStringLiteral("cacert.pem"));
    const QByteArray firstKey = folder.read(QStringLiteral("private/cakey.pem"));

    const Run again
        = cliWithPassword(folder, { QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("3650") });
    // A second init without --replace is refused (3) and leaves both certificate and key
    // byte-identical.
    COMPARE_STATUS(again, 3);
    QCOMPARE(again.output, QByteArray());
    QVERIFY2(again.errors.contains(QStringLiteral("use --replace")), qPrintable(again.errors));
    QCOMPARE(folder.read(QStringLiteral("cacert.pem")), firstCertificate);
    QCOMPARE(folder.read(QStringLiteral("private/cakey.pem")), firstKey);

    const QString newPassword = QStringLiteral("another secret");
    // The replacement uses another password and 365 days. Afterwards the certificate is a new one
    // and the key opens only with the new password.
    const Run replaced = cliWithPassword(folder,
        { QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("365"), QStringLiteral("--replace") },
        newPassword);
    COMPARE_STATUS(replaced, 0);
    QVERIFY(folder.read(QStringLiteral("cacert.pem")) != firstCertificate);
    QCOMPARE(TestCa::verify(folder, certificate), 0);
    QVERIFY(keyOpens(newPassword));
}

void TestCli::publishUrl()
{
    const TestFolder folder;
    TestCa::chooseData(folder);
    const QString url = QStringLiteral("http://ca.lan:8080");
    // https is refused as a usage error (2) before anything is written: no CA certificate exists
    // afterwards.
    const Run refused = cliWithPassword(folder,
        { QStringLiteral("init"), QStringLiteral("--publish-url"), QStringLiteral("https://ca.lan") });
    COMPARE_STATUS(refused, 2);
    QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("cacert.pem"))));
    // The URL is given with a trailing slash. The value shown afterwards has none.
    COMPARE_STATUS(cliWithPassword(folder, { QStringLiteral("init"), QStringLiteral("--publish-url"), url + '/' }), 0);

    const Run shown = cli(folder, { QStringLiteral("publish-url") });
    COMPARE_STATUS(shown, 0);
    QCOMPARE(shown.output, url.toUtf8() + '\n');
    const Run issued = cliWithPassword(folder,
        { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
            QStringLiteral("nas.lan"), QStringLiteral("--key-type"), QStringLiteral("ec-p256") });
    COMPARE_STATUS(issued, 0);
    const QString extensions = QString::fromUtf8(opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("authorityInfoAccess"),
            QStringLiteral("-in"), QStringLiteral("certificates/01.pem") }));
    // The OCSP address is the published URL followed by "/ocsp".
    QVERIFY2(extensions.contains(QStringLiteral("OCSP - URI:http://ca.lan:8080/ocsp")), qPrintable(extensions));
    // Without a list, one is due; once signed, it is not.
    const Run firstList = cliWithPassword(folder, { QStringLiteral("crl"), QStringLiteral("--if-due") });
    COMPARE_STATUS(firstList, 0);
    QCOMPARE(firstList.output, folder.path(QStringLiteral("revocationslist.crl")).toUtf8() + '\n');
    // Right after a list is signed, a second --if-due run signs nothing: standard output is empty,
    // a message goes to standard error, and the status stays 0.
    const Run notDue = cliWithPassword(folder, { QStringLiteral("crl"), QStringLiteral("--if-due") });
    COMPARE_STATUS(notDue, 0);
    QCOMPARE(notDue.output, QByteArray());
    QVERIFY2(notDue.errors.startsWith(QStringLiteral("The revocation list is not due")), qPrintable(notDue.errors));

    // Each pair is the arguments after publish-url and part of the usage message expected. The
    // cases are --none with a URL, --no-ocsp without one, a comma in the URL, and two URLs.
    const QList<QPair<QStringList, QString>> usage { { { QStringLiteral("--none"), url }, QStringLiteral("not both") },
        { { QStringLiteral("--no-ocsp") }, QStringLiteral("goes with a URL") },
        { { QStringLiteral("http://ca.lan/a,b") }, QStringLiteral("only letters") },
        { { url, QStringLiteral("http://other") }, QStringLiteral("Unexpected argument") } };
    for (const auto& [arguments, said] : usage) {
        const Run wrong = cli(folder, QStringList { QStringLiteral("publish-url") } + arguments);
        COMPARE_STATUS(wrong, 2);
        QVERIFY2(wrong.errors.contains(said), qPrintable(wrong.errors));
    }
    // With --no-ocsp the URL is still set and shown on standard output, while standard error notes
    // there is no OCSP responder.
    COMPARE_STATUS(cli(folder, { QStringLiteral("publish-url"), QStringLiteral("http://pki.lan"), QStringLiteral("--no-ocsp") }), 0);
    const Run withoutResponder = cli(folder, { QStringLiteral("publish-url") });
    QCOMPARE(withoutResponder.output, QByteArray("http://pki.lan\n"));
    QVERIFY(withoutResponder.errors.contains(QStringLiteral("no OCSP responder")));
    // --none clears the URL: nothing is shown on standard output, and a message goes to standard
    // error.
    COMPARE_STATUS(cli(folder, { QStringLiteral("publish-url"), QStringLiteral("--none") }), 0);
    const Run none = cli(folder, { QStringLiteral("publish-url") });
    QCOMPARE(none.output, QByteArray());
    QVERIFY(none.errors.startsWith(QStringLiteral("No publication URL is set")));
}

void TestCli::keyTypesChainAndPkcs12()
{
    const TestFolder folder;
    // The data only: init below makes a CA with a P-384 key instead of the default one.
    sameCountry(folder);
    const Run created = cliWithPassword(folder,
        { QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("365"), QStringLiteral("--key-type"),
            QStringLiteral("ec-p384") });
    COMPARE_STATUS(created, 0);
    QVERIFY(opensslOutput(folder.root(), { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-text"),
                                              QStringLiteral("-in"), QStringLiteral("cacert.pem") })
                .contains("NIST CURVE: P-384"));

    const QTemporaryDir out;
    // The export password file holds "export secret" on one line. The same text is given to
    // openssl pkcs12 on standard input further down to open the result.
    const QString passwordFile = out.filePath(QStringLiteral("p12.pass"));
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("export secret\n") > 0);
    file.close();
    const QString p12 = out.filePath(QStringLiteral("www.p12"));
    const Run made = cliWithPassword(folder,
        { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
            QStringLiteral("www.example.test"), QStringLiteral("--days"), QStringLiteral("90"), QStringLiteral("--out-dir"),
            out.path(), QStringLiteral("--key-type"), QStringLiteral("ed25519"), QStringLiteral("--chain"),
            QStringLiteral("--p12"), p12, QStringLiteral("--export-password-file"), passwordFile,
            QStringLiteral("--p12-legacy") });
    COMPARE_STATUS(made, 0);
    QCOMPARE(made.output, QByteArray("01\n"));
    // The exact listing of out: the key, the certificate and the chain named after the common
    // name, the PKCS#12 file at the path given, and the password file itself.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
        (QStringList { "p12.pass", "www.example.test.chain.pem", "www.example.test.key", "www.example.test.pem",
            "www.p12" }));
    QVERIFY(opensslOutput(folder.root(), { QStringLiteral("pkey"), QStringLiteral("-noout"), QStringLiteral("-text"),
                                              QStringLiteral("-in"), out.filePath(QStringLiteral("www.example.test.key")) })
                .contains("ED25519"));
    // The chain: the certificate, then the CA certificate; it verifies.
    const QString chain = out.filePath(QStringLiteral("www.example.test.chain.pem"));
    QCOMPARE(TestCa::verify(folder, chain), 0);
    QFile chainFile(chain);
    QVERIFY(chainFile.open(QIODevice::ReadOnly));
    const QByteArray chainText = chainFile.readAll();
    // Two certificates: the holder's, then the CA's.
    QCOMPARE(chainText.count("-----BEGIN CERTIFICATE-----"), 2);
    // cacert.pem's line ends are turned into line feeds before comparing, so a CA file with CR LF
    // ends still matches the chain's tail.
    QVERIFY(chainText.endsWith(folder.read(QStringLiteral("cacert.pem")).replace("\r\n", "\n")));
    // The chain holds only public certificates and is readable by all, unlike the key and the
    // PKCS#12 file, which are 0600.
    QCOMPARE(modeOf(chain), 0644);
    // The PKCS#12 file in the older systems' protection, under the password of the file.
    QString info;
    int status = -1;
    // -info -noout prints how the file is protected without writing out its contents. The password
    // comes on standard input, as -passin stdin asks.
    runProgram(systemOpenSsl(),
        { QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-in"), p12 },
        {}, &status, "export secret\n", &info);
    QCOMPARE(status, 0);
    // --p12-legacy gives a SHA-1 MAC and a triple-DES keybag, the algorithms older systems read.
    QVERIFY2(info.contains(QStringLiteral("MAC: sha1")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC")), qPrintable(info));
    QCOMPARE(modeOf(p12), 0600);
}

// The password is tried on the CA key before any run that signs: a wrong one is said as such, exit 3.
void TestCli::wrongPasswordChangesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("issue") << QStringLiteral("issue");
    QTest::newRow("revoke") << QStringLiteral("revoke");
    QTest::newRow("new") << QStringLiteral("new");
    QTest::newRow("crl") << QStringLiteral("crl");
}

void TestCli::wrongPasswordChangesNothing()
{
    QFETCH(QString, command);
    const TestFolder folder;
    setUp(folder, WithCa);
    const QTemporaryDir elsewhere;
    // The default arguments are "revoke 01". issue, new and crl replace them with their own.
    QStringList arguments { command, QStringLiteral("01") };
    if (command == QLatin1String("issue"))
        arguments = { command, QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
            requestElsewhere(elsewhere.path(), QStringLiteral("two.example.org")) };
    else if (command == QLatin1String("new"))
        arguments = { command, QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
            QStringLiteral("two.example.org"), QStringLiteral("--out-dir"), elsewhere.path() };
    else if (command == QLatin1String("crl"))
        arguments = { command };
    const QByteArray database = folder.read(QStringLiteral("index.txt"));
    const QByteArray serial = folder.read(QStringLiteral("serial.txt"));
    // Both files hold data before the run, so the byte comparisons afterwards prove something.
    QVERIFY(!database.isEmpty() && !serial.isEmpty());

    const Run run = cliWithPassword(folder, arguments, QStringLiteral("not the password"));
    COMPARE_STATUS(run, 3);
    QCOMPARE(run.errors, QStringLiteral("The CA key password is wrong.\n"));
    QCOMPARE(run.output, QByteArray());
    QCOMPARE(folder.read(QStringLiteral("index.txt")), database);
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), serial);
    // 02 would be the next serial. Its absence, and the absence of a list, show that nothing was
    // signed.
    QVERIFY(!folder.exists(QStringLiteral("certificates/02.pem")));
    QVERIFY(!folder.exists(QStringLiteral("revocationslist.crl")));
    // For issue, elsewhere holds the request and key that requestElsewhere made. For new, the
    // --out-dir folder receives neither key nor certificate.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files).size(), command == QLatin1String("issue") ? 2 : 0);
}

void TestCli::exitStatuses_data()
{
    // An int, since QTest columns carry the Setup value as a plain number.
    QTest::addColumn<int>("setup");
    // "@request" stands for a readable file, "@missing" for a file that is not there.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    // Rows up to "two password sources" are usage errors (2); the rest are refusals (3).
    const QString stdinPassword = QStringLiteral("--password-stdin");
    const QStringList issue { stdinPassword, QStringLiteral("issue"), QStringLiteral("--type"),
        QStringLiteral("server"), QStringLiteral("--csr") };
    QTest::newRow("no command") << int(WithCa) << QStringList() << 2 << QStringLiteral("No command given");
    QTest::newRow("unknown command") << int(WithCa) << QStringList { QStringLiteral("frobnicate") } << 2
                                     << QStringLiteral("Unknown command 'frobnicate'");
    QTest::newRow("unknown option") << int(WithCa)
                                    << QStringList { QStringLiteral("--frobnicate"), QStringLiteral("list") } << 2
                                    << QStringLiteral("frobnicate");
    QTest::newRow("unknown option of a command")
        << int(WithCa) << QStringList { QStringLiteral("list"), QStringLiteral("--frobnicate") } << 2
        << QStringLiteral("frobnicate");
    QTest::newRow("days not a number") << int(
        WithCa) << issue + QStringList { QStringLiteral("@request"), QStringLiteral("--days"), QStringLiteral("abc") }
                                       << 2 << QStringLiteral("--days 'abc'");
    // 18250 is the largest --days accepted; one more is a usage error.
    QTest::newRow("days beyond 18250") << int(
        WithCa) << issue + QStringList { QStringLiteral("@request"), QStringLiteral("--days"), QStringLiteral("18251") }
                                       << 2 << QStringLiteral("--days '18251'");
    // 3600 seconds is the largest --wait accepted; 3601 is a usage error.
    QTest::newRow("wait beyond an hour")
        << int(WithCa) << QStringList { QStringLiteral("--wait"), QStringLiteral("3601"), QStringLiteral("crl") } << 2
        << QStringLiteral("--wait takes a number of seconds from 0 to 3600.");
    QTest::newRow("days without a value")
        << int(WithCa) << issue + QStringList { QStringLiteral("@request"), QStringLiteral("--days") } << 2
        << QStringLiteral("--days");
    QTest::newRow("unknown type") << int(WithCa)
                                  << QStringList { stdinPassword, QStringLiteral("issue"), QStringLiteral("--type"),
                                         QStringLiteral("web"), QStringLiteral("--csr"), QStringLiteral("@request") }
                                  << 2 << QStringLiteral("'web'");
    QTest::newRow("unknown reason") << int(WithCa)
                                    << QStringList { stdinPassword, QStringLiteral("revoke"), QStringLiteral("01"),
                                           QStringLiteral("--reason"), QStringLiteral("because") }
                                    << 2 << QStringLiteral("'because'");
    const QStringList newCertificate { stdinPassword, QStringLiteral("new"), QStringLiteral("--type"),
        QStringLiteral("server"), QStringLiteral("--cn"), QStringLiteral("x") };
    QTest::newRow("unknown key type") << int(WithCa)
                                      << newCertificate + QStringList { QStringLiteral("--key-type"), QStringLiteral("rsa1024") }
                                      << 2 << QStringLiteral("Unknown key type 'rsa1024'");
    QTest::newRow("init with an unknown key type")
        << int(NoCa)
        << QStringList { stdinPassword, QStringLiteral("init"), QStringLiteral("--days"), QStringLiteral("30"),
               QStringLiteral("--key-type"), QStringLiteral("dsa") }
        << 2 << QStringLiteral("Unknown key type 'dsa'");
    // @missing is given as the PKCS#12 path, but the run stops first on the missing
    // --export-password-file.
    QTest::newRow("p12 without its password file")
        << int(WithCa) << newCertificate + QStringList { QStringLiteral("--p12"), QStringLiteral("@missing") } << 2
        << QStringLiteral("Missing --export-password-file");
    QTest::newRow("p12-legacy without p12") << int(WithCa) << newCertificate + QStringList { QStringLiteral("--p12-legacy") }
                                            << 2 << QStringLiteral("go with --p12 FILE");
    // replaceInStrings makes "@missing/x.p12" a file in a folder that does not exist. That is a
    // refusal (3), not a usage error.
    QTest::newRow("p12 in a folder that is not there")
        << int(WithCa)
        << newCertificate
            + QStringList { QStringLiteral("--p12"), QStringLiteral("@missing/x.p12"), QStringLiteral("--export-password-file"),
                  QStringLiteral("@request") }
        << 3 << QStringLiteral("Cannot write in the folder ");
    QTest::newRow("unreadable export password file")
        << int(WithCa)
        << newCertificate
            + QStringList { QStringLiteral("--p12"), QStringLiteral("@missing"), QStringLiteral("--export-password-file"),
                  QStringLiteral("@missing") }
        << 3 << QStringLiteral("Cannot read ");
    QTest::newRow("no serial") << int(WithCa) << QStringList { stdinPassword, QStringLiteral("revoke") } << 2
                               << QStringLiteral("Missing SERIAL");
    // cli always gives the CLI a pipe on standard input, never a terminal, so with no password
    // option there is no way to ask, and the run stops with a usage error.
    QTest::newRow("no password, no terminal")
        << int(WithCa) << QStringList { QStringLiteral("crl") } << 2 << QStringLiteral("No CA key password");
    QTest::newRow("two password sources") << int(WithCa)
                                          << QStringList { stdinPassword, QStringLiteral("--password-file"),
                                                 QStringLiteral("@request"), QStringLiteral("crl") }
                                          << 2 << QStringLiteral("not both");

    QTest::newRow("issue without a CA") << int(NoCa) << issue + QStringList { QStringLiteral("@request") } << 3
                                        << QStringLiteral("holds no Tessaro CA");
    QTest::newRow("crl without a CA") << int(NoCa) << QStringList { stdinPassword, QStringLiteral("crl") } << 3
                                      << QStringLiteral("holds no Tessaro CA");
    QTest::newRow("unknown serial") << int(WithCa)
                                    << QStringList { stdinPassword, QStringLiteral("revoke"), QStringLiteral("7F") }
                                    << 3 << QStringLiteral("7F");
    QTest::newRow("revoked already") << int(WithRevoked)
                                     << QStringList { stdinPassword, QStringLiteral("revoke"), QStringLiteral("01") }
                                     << 3 << QStringLiteral("only a valid or suspended certificate can be revoked");
    QTest::newRow("unreadable request") << int(WithCa) << issue + QStringList { QStringLiteral("@missing") } << 3
                                        << QStringLiteral("Cannot read ");
    // exitStatuses writes "not a request" into the @request file, so this row hands over a
    // readable file that is not a request.
    QTest::newRow("a text that is no request")
        << int(WithCa) << issue + QStringList { QStringLiteral("@request") } << 3
        << QStringLiteral("The text is not a PEM certificate request that OpenSSL can read. No certificate was issued.");
    QTest::newRow("a bad alternative name")
        << int(WithCa)
        << QStringList { stdinPassword, QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"),
               QStringLiteral("--cn"), QStringLiteral("www.example.org"), QStringLiteral("--san"),
               QStringLiteral("api.example.org,bad_name") }
        << 3 << QStringLiteral("\"bad_name\" is not an alternative name.");
    QTest::newRow("unreadable password file")
        << int(WithCa)
        << QStringList { QStringLiteral("--password-file"), QStringLiteral("@missing"), QStringLiteral("crl") } << 3
        << QStringLiteral("Cannot read ");
    // Under WithUnreadableDatabase, index.txt is a folder; the error names the file.
    QTest::newRow("list of an unreadable database")
        << int(WithUnreadableDatabase) << QStringList { QStringLiteral("list") } << 3 << QStringLiteral("index.txt");
    QTest::newRow("show an unknown serial")
        << int(WithCa) << QStringList { QStringLiteral("show"), QStringLiteral("7F") } << 3 << QStringLiteral("7F");
    QTest::newRow("show a list that is not there")
        << int(WithCa) << QStringList { QStringLiteral("show"), QStringLiteral("crl") } << 3
        << QStringLiteral("File not found: ");
}

// Usage errors (2) and refusals (3) print nothing on standard output and change nothing.
void TestCli::exitStatuses()
{
    QFETCH(int, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    const TestFolder folder;
    setUp(folder, setup);
    const QTemporaryDir elsewhere;
    const QString request = elsewhere.path() + QStringLiteral("/request.csr");
    QFile file(request);
    // The readable file that stands for @request. Its text is not a request, which the "a text
    // that is no request" row relies on.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a request\n") > 0);
    file.close();
    // replaceInStrings substitutes inside each argument, so "@missing/x.p12" and "@missing" both
    // become paths under a file that does not exist.
    arguments.replaceInStrings(QStringLiteral("@request"), request);
    arguments.replaceInStrings(QStringLiteral("@missing"), elsewhere.path() + QStringLiteral("/missing"));
    const QByteArray database = folder.read(QStringLiteral("index.txt"));
    const QByteArray certificate = folder.read(QStringLiteral("cacert.pem"));

    // The password is always piped in, even to rows that do not ask for it. Standard input is then
    // a pipe in every row, and rows without --password-stdin still cannot fall back on a terminal.
    const Run run = cli(folder, arguments, caPassword.toUtf8() + '\n');
    COMPARE_STATUS(run, status);
    // Standard output stays empty on every failure, and the database and CA certificate are
    // byte-identical.
    QCOMPARE(run.output, QByteArray());
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    QCOMPARE(folder.read(QStringLiteral("index.txt")), database);
    QCOMPARE(folder.read(QStringLiteral("cacert.pem")), certificate);
}

// Another program's operation on the folder: the command waits for it, then gives up unchanged.
void TestCli::busyFolderIsRefused()
{
    const TestFolder folder;
    setUp(folder, WithCa);
    // The test process takes the folder's lock itself, with no wait, and keeps it until the
    // function returns and the lock is destroyed.
    OperationLock lock(folder.root());
    QVERIFY(lock.acquire(std::chrono::milliseconds(0)));
    const QByteArray database = folder.read(QStringLiteral("index.txt"));

    // After the patience asked for (30 s when none is), as after the default one.
    const Run run = cliWithPassword(
        folder, { QStringLiteral("revoke"), QStringLiteral("01"), QStringLiteral("--wait"), QStringLiteral("1") });
    COMPARE_STATUS(run, 3);
    QVERIFY2(run.errors.contains(QStringLiteral("is busy")), qPrintable(run.errors));
    QCOMPARE(folder.read(QStringLiteral("index.txt")), database);
}

// A request or certificate that today's clients refuse is refused (3), the rule named, unless
// --ignore-client-rules; a customer's request is checked like one pasted in the window.
void TestCli::clientRules_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("ignorable");
    // "Tessaro Server" is neither a host name nor an IP address, which a server certificate needs.
    QTest::newRow("no host name") << QStringLiteral("Tessaro Server") << QStringLiteral("rsa:2048") << QStringList {}
                                  << QStringLiteral("This Server certificate names no host name or IP address") << true;
    QTest::newRow("900 days") << QStringLiteral("www.example.org") << QStringLiteral("rsa:2048")
                              << QStringList { QStringLiteral("--days"), QStringLiteral("900") }
                              << QStringLiteral("This Server certificate would be valid for 900 days") << true;
    // Typed email, so the 825-day server limit does not apply, and the refusal checked is the one
    // about outliving the CA certificate.
    QTest::newRow("after the CA") << QStringLiteral("www.example.org") << QStringLiteral("rsa:2048")
                                  << QStringList { QStringLiteral("--type"), QStringLiteral("email"),
                                         QStringLiteral("--days"), QStringLiteral("4000") }
                                  << QStringLiteral("after the CA certificate ends on") << true;
    // The only row that --ignore-client-rules cannot override: a 1024-bit RSA key is refused
    // either way.
    QTest::newRow("RSA 1024") << QStringLiteral("www.example.org") << QStringLiteral("rsa:1024") << QStringList {}
                              << QStringLiteral("The request's key is RSA 1024 bits: Tessaro certifies RSA keys of at "
                                                "least 2048 bits")
                              << false;
}

void TestCli::clientRules()
{
    QFETCH(QString, commonName);
    QFETCH(QString, key);
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    QFETCH(bool, ignorable);
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const QTemporaryDir elsewhere;
    const QString request = elsewhere.filePath(QStringLiteral("request.csr"));
    // -keyout /dev/null throws the key away; only the request is needed.
    opensslOutput(elsewhere.path(),
        { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), key, QStringLiteral("-nodes"),
            QStringLiteral("-subj"), QStringLiteral("/C=GB/CN=") + commonName, QStringLiteral("-keyout"),
            QStringLiteral("/dev/null"), QStringLiteral("-out"), request });
    // opensslOutput hides openssl's failure, so the request file's existence is checked instead.
    QVERIFY(QFile::exists(request));
    QStringList arguments { QStringLiteral("issue"), QStringLiteral("--csr"), request };
    // Server unless the row gives its own --type.
    if (!options.contains(QStringLiteral("--type")))
        arguments << QStringLiteral("--type") << QStringLiteral("server");
    arguments << options;
    const QByteArray database = folder.read(QStringLiteral("index.txt"));

    const Run refused = cliWithPassword(folder, arguments);
    COMPARE_STATUS(refused, 3);
    QCOMPARE(refused.output, QByteArray());
    QVERIFY2(refused.errors.contains(said), qPrintable(refused.errors));
    // The hint to use --ignore-client-rules appears exactly when the rule can be overridden.
    QCOMPARE(refused.errors.contains(QStringLiteral("Give --ignore-client-rules to issue it all the same.")), ignorable);
    QCOMPARE(folder.read(QStringLiteral("index.txt")), database);

    // operator<< appends to arguments and passes the result, so this is the same command plus the
    // override.
    const Run anyway = cliWithPassword(folder, arguments << QStringLiteral("--ignore-client-rules"));
    // Rows that can be overridden issue 01. The RSA 1024 row is refused again, with nothing on
    // standard output.
    COMPARE_STATUS(anyway, ignorable ? 0 : 3);
    QCOMPARE(anyway.output, ignorable ? QByteArray("01\n") : QByteArray());
}

// --san adds names to the common name's; a server certificate's validity is 825 days unless given.
void TestCli::alternativeNames()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const Run made = cliWithPassword(folder,
        { QStringLiteral("new"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--cn"),
            QStringLiteral("www.example.test"), QStringLiteral("--san"), QStringLiteral("api.example.test 10.1.2.3") });
    COMPARE_STATUS(made, 0);
    // No --out-dir, so the certificate lands in temporary/ under the common name.
    const QString certificate = folder.path(QStringLiteral("temporary/www.example.test.pem"));
    const QByteArray names = opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"), QStringLiteral("-ext"),
            QStringLiteral("subjectAltName") });
    QVERIFY2(names.contains("DNS:www.example.test, DNS:api.example.test, IP Address:10.1.2.3"), names.constData());
    // Both the extra host name and the IP address pass openssl's name checks.
    for (const QStringList& check : { QStringList { QStringLiteral("-verify_hostname"), QStringLiteral("api.example.test") },
             QStringList { QStringLiteral("-verify_ip"), QStringLiteral("10.1.2.3") } })
        QCOMPARE(TestCa::verify(folder, certificate, check), 0);
    // An address that is not listed fails verification.
    QVERIFY(TestCa::verify(folder, certificate, { QStringLiteral("-verify_ip"), QStringLiteral("10.1.2.4") }) != 0);

    const QByteArray dates = opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"), QStringLiteral("-dates"),
            QStringLiteral("-dateopt"), QStringLiteral("iso_8601") });
    const QList<QByteArray> lines = dates.trimmed().split('\n');
    // Reads the time after "=" on a line of -dates output, with the space turned into a T so that
    // Qt::ISODate parses it.
    const auto moment = [](const QByteArray& line) {
        return QDateTime::fromString(QString::fromLatin1(line.mid(line.indexOf('=') + 1)).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    };
    // Lines come as notBefore then notAfter. With no --days, the two lie 825 days apart.
    QCOMPARE(moment(lines.value(0)).daysTo(moment(lines.value(1))), 825);

    // A request's own names, then those given.
    const QTemporaryDir elsewhere;
    const QString request = elsewhere.filePath(QStringLiteral("shop.csr"));
    // The request carries a name of its own, store.example.test, in its subjectAltName extension.
    opensslOutput(elsewhere.path(),
        { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/C=GB/CN=shop.example.test"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:store.example.test"),
            QStringLiteral("-keyout"), QStringLiteral("/dev/null"), QStringLiteral("-out"), request });
    const Run issued = cliWithPassword(folder,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"), request,
            QStringLiteral("--san"), QStringLiteral("api.example.test") });
    COMPARE_STATUS(issued, 0);
    // 02, since "new" above made 01.
    const QByteArray issuedNames = opensslOutput(folder.root(),
        { QStringLiteral("x509"), QStringLiteral("-in"), folder.path(QStringLiteral("certificates/02.pem")),
            QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("subjectAltName") });
    // The order is the common name, then the request's own names, then those given with --san.
    QVERIFY2(issuedNames.contains("DNS:shop.example.test, DNS:store.example.test, DNS:api.example.test"),
        issuedNames.constData());
}

void TestCli::passwordSources_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("relativePath");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");

    // Only the first line is the password, and the line ending is removed.
    QTest::newRow("standard input, LF, more lines") << false << false << QByteArray("ca secret\nanother line\n") << 0;
    QTest::newRow("standard input, CR LF") << false << false << QByteArray("ca secret\r\n") << 0;
    QTest::newRow("standard input, no line end") << false << false << QByteArray("ca secret") << 0;
    QTest::newRow("file, LF") << true << false << QByteArray("ca secret\n") << 0;
    QTest::newRow("file, CR LF, more lines") << true << false << QByteArray("ca secret\r\nanother line\r\n") << 0;
    // Blanks and tabs around the password in a file are dropped.
    QTest::newRow("file, blanks around") << true << false << QByteArray("  ca secret\t\n") << 0;
    QTest::newRow("file, relative to the current folder") << true << true << QByteArray("ca secret\n") << 0;
    // Only the first line counts, so "wrong" is tried and refused (3).
    QTest::newRow("file, second line") << true << false << QByteArray("wrong\nca secret\n") << 3;
}

void TestCli::passwordSources()
{
    QFETCH(bool, fromFile);
    QFETCH(bool, relativePath);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    const TestFolder folder;
    setUp(folder, WithCa);
    const QTemporaryDir elsewhere;

    Run run;
    if (fromFile) {
        const QString passwordFile = elsewhere.path() + QStringLiteral("/ca.pass");
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(input) == input.size());
        file.close();
        // Run with elsewhere as the current folder, so the relative "ca.pass" resolves there and
        // not against the working folder.
        run = cli(folder,
            { QStringLiteral("--password-file"), relativePath ? QStringLiteral("ca.pass") : passwordFile,
                QStringLiteral("crl") },
            {}, elsewhere.path());
    } else {
        run = cli(folder, { QStringLiteral("--password-stdin"), QStringLiteral("crl") }, input);
    }
    COMPARE_STATUS(run, status);
    // The list exists exactly when the password was accepted and crl ran.
    QCOMPARE(folder.exists(QStringLiteral("revocationslist.crl")), status == 0);
}

void TestCli::passwordAskedOnTerminal_data()
{
    QTest::addColumn<bool>("interrupted");
    QTest::newRow("answered") << false;
    QTest::newRow("interrupted at the prompt") << true;
}

// On a terminal the password is asked without echo, and echo comes back however the prompt ends.
void TestCli::passwordAskedOnTerminal()
{
    QFETCH(bool, interrupted);
    const TestFolder folder;
    setUp(folder, WithCa);

    // O_NOCTTY keeps the test process from taking the pseudo-terminal as its controlling terminal.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        QSKIP("no pseudo-terminal here");
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    // The subordinate side that the CLI will read as its standard input; the test types into the
    // other side.
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(side >= 0);
    // Both descriptors are closed on every way out of the function, failures and skips included.
    const auto closeBoth = qScopeGuard([&] {
        ::close(side);
        ::close(terminal);
    });
    termios settings {};
    QCOMPARE(::tcgetattr(side, &settings), 0);
    // Echo is on at the start, so the later finding that it is off shows the CLI turned it off.
    QVERIFY(settings.c_lflag & ECHO);

    QProcess process;
    // The modifier runs in the child after fork and before exec. Only standard input becomes the
    // terminal; standard error stays a pipe, which is where the prompt is read.
    process.setChildProcessModifier([side] { ::dup2(side, STDIN_FILENO); });
    process.setReadChannel(QProcess::StandardError);
    // No password option is given, so with a terminal on standard input the CLI has to ask.
    process.start(QStringLiteral(TESSARO_CLI), { QStringLiteral("--workdir"), folder.root(), QStringLiteral("crl") });
    QByteArray prompt;
    // Reads until the whole prompt has arrived, each wait lasting up to 60 seconds. It must then
    // be the prompt and nothing else.
    while (!prompt.contains("CA key password: ") && process.waitForReadyRead(60000))
        prompt += process.readAllStandardError();
    QCOMPARE(prompt, QByteArray("CA key password: "));
    QCOMPARE(::tcgetattr(side, &settings), 0);
    // While the prompt waits, echo is off on the terminal.
    QVERIFY(!(settings.c_lflag & ECHO));

    if (interrupted) {
        ::kill(pid_t(process.processId()), SIGINT);
    } else {
        const QByteArray typed = caPassword.toUtf8() + '\n';
        // Writing to the controlling side is a person typing: the password and Enter.
        QCOMPARE(::write(terminal, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
    }
    QVERIFY(process.waitForFinished(60000));
    if (interrupted) {
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QVERIFY(!folder.exists(QStringLiteral("revocationslist.crl")));
    } else {
        if (process.exitCode() != 0)
            qWarning("tessaro-cli said: %s", process.readAllStandardError().constData());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(folder.exists(QStringLiteral("revocationslist.crl")));
    }
    // Whether answered or interrupted, echo is back on afterwards.
    QCOMPARE(::tcgetattr(side, &settings), 0);
    QVERIFY(settings.c_lflag & ECHO);
    // Nothing typed was shown on the terminal.
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char shown[256];
    const ssize_t count = ::read(terminal, shown, sizeof shown);
    // A count of -1 is taken as nothing shown.
    QVERIFY(!QByteArray(shown, count > 0 ? int(count) : 0).contains("secret"));
}

// The password reaches OpenSSL on its standard input only: a stub installation records each run's
// arguments and environment.
void TestCli::passwordNeverInArguments()
{
    // A string found nowhere else, so any match below in arguments, environment, records or files
    // can only come from a run of these tests.
    const QString canary = QStringLiteral("canary CLI 3d91b6f2");
    // The stub records the arguments and environment of every OpenSSL call the CLI makes.
    OpenSslStub stub;
    const TestFolder folder;
    setUp(folder, NoCa);
    // The CA is made with the canary as its key password before configurations/openssl.conf is
    // pointed at the stub.
    TestCa::create(folder, canary);
    // The configuration now names the stub's root as openssl_root; every CLI run below uses it.
    folder.write(QStringLiteral("configurations/openssl.conf"), "openssl_root = " + stub.root().toUtf8() + '\n');
    const QTemporaryDir elsewhere;
    const QString passwordFile = elsewhere.path() + QStringLiteral("/ca.pass");
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(canary.toUtf8() + '\n') > 0);
    file.close();

    // The runs happen in list order, and each depends on the one before. The issuance makes 01,
    // the revocation revokes it using the password file, the crl run signs the list, and "new"
    // makes a PKCS#12 file whose export password is the same file.
    const QList<Run> runs {
        cliWithPassword(folder,
            { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
                requestElsewhere(elsewhere.path(), QStringLiteral("www.example.org")) },
            canary),
        cli(folder,
            { QStringLiteral("--password-file"), passwordFile, QStringLiteral("revoke"), QStringLiteral("01") }),
        cliWithPassword(folder, { QStringLiteral("crl") }, canary),
        // The same secret protects a PKCS#12 file: read from its file, it goes to OpenSSL on standard input.
        cli(folder,
            { QStringLiteral("--password-file"), passwordFile, QStringLiteral("new"), QStringLiteral("--type"),
                QStringLiteral("email"), QStringLiteral("--cn"), QStringLiteral("p12 holder"), QStringLiteral("--days"),
                QStringLiteral("365"), QStringLiteral("--out-dir"), elsewhere.path(), QStringLiteral("--p12"),
                elsewhere.path() + QStringLiteral("/holder.p12"),
                QStringLiteral("--export-password-file"), passwordFile }),
    };
    for (const Run& run : runs) {
        // Each run succeeds and prints the canary on neither output.
        COMPARE_STATUS(run, 0);
        QVERIFY(!run.output.contains(canary.toUtf8()));
        QVERIFY(!run.errors.contains(canary));
    }

    const QList<OpenSslStub::Call> calls = stub.calls();
    // At least three OpenSSL calls recorded for the four runs.
    QVERIFY(calls.size() >= 3);
    int passwordsByStandardInput = 0;
    for (const OpenSslStub::Call& call : calls) {
        for (const QString& argument : call.arguments)
            QVERIFY2(!argument.contains(canary), qPrintable(call.arguments.join(QLatin1Char(' '))));
        for (const QByteArray& variable : call.environment)
            QVERIFY2(!variable.contains(canary.toUtf8()), variable.constData());
        // Wherever a password is passed in, the argument after -passin must be "stdin".
        const qsizetype option = call.arguments.indexOf(QStringLiteral("-passin"));
        if (option >= 0) {
            QCOMPARE(call.arguments.value(option + 1), QStringLiteral("stdin"));
            ++passwordsByStandardInput;
        }
    }
    QVERIFY(passwordsByStandardInput >= 3);
    // The PKCS#12 export takes its password the same way, with -passout stdin.
    QVERIFY(std::any_of(calls.begin(), calls.end(), [](const OpenSslStub::Call& call) {
        const qsizetype option = call.arguments.indexOf(QStringLiteral("-passout"));
        return call.arguments.contains(QStringLiteral("pkcs12")) && option >= 0
            && call.arguments.value(option + 1) == QLatin1String("stdin");
    }));
    // The stub's records hold no trace of the canary, whatever it read on standard input.
    QVERIFY(!stub.records().contains(canary.toUtf8()));
    // No file under the working folder, hidden ones included, holds the canary.
    QCOMPARE(filesHolding(folder.root(), canary), QStringList());
    // The runs did their work with it.
    QCOMPARE(databaseLine(folder, QStringLiteral("01")).value(0), QByteArray("R"));
    QVERIFY(folder.exists(QStringLiteral("revocationslist.crl")));
}

void TestCli::acmeKeyNewKeepsKeysForTheAcmeServer()
{
    const TestFolder folder;
    setUp(folder, EmptyCa);
    const Run first = cli(folder, { QStringLiteral("acme-key"), QStringLiteral("new") });
    COMPARE_STATUS(first, 0);
    const Run second = cli(folder, { QStringLiteral("acme-key"), QStringLiteral("new") });
    COMPARE_STATUS(second, 0);
    // The first run prints two lines. The second line is a base64url key that decodes to 32 bytes.
    const QList<QByteArray> printed = first.output.trimmed().split('\n');
    QCOMPARE(printed.size(), 2);
    QCOMPARE(QByteArray::fromBase64(printed.at(1), QByteArray::Base64UrlEncoding).size(), 32);
    // Both keys kept, one a line, owner-only.
    QCOMPARE(folder.read(QStringLiteral("acme/binding-keys")),
        printed.at(0) + ' ' + printed.at(1) + '\n' + second.output.trimmed().replace('\n', ' ') + '\n');
    QCOMPARE(folder.mode(QStringLiteral("acme/binding-keys")), 0600);
    // An unknown subcommand of acme-key is a usage error.
    COMPARE_STATUS(cli(folder, { QStringLiteral("acme-key"), QStringLiteral("old") }), 2);
}

// Runs the tests under a QCoreApplication, with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
