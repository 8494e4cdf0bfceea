// Writing the line table back: the subject fields, the profiles and the layout of the written file.
#include "core/Failure.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfWrite.h"
#include "core/config/Profiles.h"
#include "core/config/RevocationAddresses.h"
#include "core/config/SubjectFields.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// These are the typed subject fields in struct order: country, organization, unit, common name,
// e-mail. The lineRules rows expect them in the matching `*_default` lines.
SubjectFields typedFields()
{
    return { QStringLiteral("IT"), QStringLiteral("Acme"), QStringLiteral("Sales"), QStringLiteral("www.acme.example"),
        QStringLiteral("a@acme.example") };
}

// Lowers the largest file this process may write, as a full disk would, until the end of the scope.
class FileSizeLimit {
public:
    // The old limits are read first so that the destructor can put them back. Only the soft limit
    // is lowered, and the hard limit stays, which lets the destructor raise the soft limit again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default, exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process. With the
        // signal ignored, the write fails with EFBIG instead, and the code under test can report
        // that.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, m_old.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no write can cross the low limit while SIGXFSZ
    // has its default, fatal action again.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // This holds the limits from before the constructor ran; the destructor sets them back.
    rlimit m_old {};
    // This is the SIGXFSZ disposition that std::signal returned, restored by the destructor.
    void (*m_oldHandler)(int) = nullptr;
};

// It writes the given bytes as t.conf in a fresh empty folder and loads them, so the table and the
// file on disk start out matching. The subject fields that the load reads are discarded.
struct LoadedFile {
    explicit LoadedFile(const QByteArray& content)
        : folder(TestFolder::Content::Empty)
        , path(folder.path(QStringLiteral("t.conf")))
    {
        folder.write(QStringLiteral("t.conf"), content);
        SubjectFields ignored;
        ConfLoad::load(table, path, ignored);
    }
    QByteArray content() const { return folder.read(QStringLiteral("t.conf")); }

    // `folder` must be declared before `path`, because members are built in declaration order and
    // the path is asked of the folder in the initializer list.
    TestFolder folder;
    QString path;
    ConfTable table;
};

// It turns a thrown Failure into its description, so a test can compare the message as plain text.
// It returns a fixed marker text when the action throws nothing, which makes a missing failure
// show up as a mismatch.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.description();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

// Each test loads a file through LoadedFile or TestFolder, writes it with ConfWrite::save or
// Profiles::writeExtensions, and compares the resulting bytes.
class TestConfWrite : public QObject {
    Q_OBJECT

private slots:
    void lineRules_data();
    void lineRules();
    void fieldValuesAreEscapedAndComeBack();
    void refusals_data();
    void refusals();
    void profiles_data();
    void profiles();
    void caProfileSignsCertificatesAndLists();
    void extensionsKeepTheLoadedFieldLines();
    void extensionsTwiceGiveTheSameFile();
    void readOnlyFileIsRefused_data();
    void readOnlyFileIsRefused();
    void failedWriteLeavesTheOldFile();
    void sameProfileAgainLeavesTheFileAlone();
    void revocationAddresses_data();
    void revocationAddresses();
};

// Each row loads `loaded` and saves it with typedFields and the Server profile. `written` is the
// whole expected file: key lines as "key = value", CR LF line ends, one empty line before each
// header and no empty lines elsewhere.
void TestConfWrite::lineRules_data()
{
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QByteArray>("written");

    // Blanks around the line and around "=" are trimmed to one blank on each side of "=". The
    // value of a key that is neither a field nor a profile key is kept.
    QTest::newRow("spacing") << QByteArray("  dir=.  \r\n") << QByteArray("dir = .\r\n");
    // Runs of empty lines before a header shrink to one. Empty lines between key lines and at the
    // end of the file are dropped.
    QTest::newRow("one empty line before each header, none elsewhere")
        << QByteArray("a = 1\r\n\r\n\r\n[ s ]\r\nb = 2\r\n\r\nc = 3\r\n\r\n")
        << QByteArray("a = 1\r\n\r\n[ s ]\r\nb = 2\r\nc = 3\r\n");
    // The empty-line rule holds even at the start, so a file whose first line is a header gains a
    // leading empty line.
    QTest::newRow("a header first begins the file with an empty line") << QByteArray("[ s ]\r\na = 1\r\n")
                                                                        << QByteArray("\r\n[ s ]\r\na = 1\r\n");
    QTest::newRow("a header gains an empty line") << QByteArray("x = 1\r\n[ req_attributes ]\r\n")
                                                  << QByteArray("x = 1\r\n\r\n[ req_attributes ]\r\n");
    // Comment lines are written exactly as read, leading and trailing blanks included, unlike key
    // lines.
    QTest::newRow("comments as read") << QByteArray("# top\r\n   # note = 1  \r\na = 1\r\n")
                                      << QByteArray("# top\r\n   # note = 1  \r\na = 1\r\n");
    // These lines carry profile and field key names, but because they are commented out, neither
    // the Server profile nor the typed fields touch them.
    QTest::newRow("commented extension lines untouched")
        << QByteArray("#nsCertType = 0x40\r\n  #keyUsage = x\r\n#countryName_default = US\r\n")
        << QByteArray("#nsCertType = 0x40\r\n  #keyUsage = x\r\n#countryName_default = US\r\n");
    QTest::newRow("duplicates keep their order") << QByteArray("a = 2\r\na = 1\r\n") << QByteArray("a = 2\r\na = 1\r\n");
    // An empty value is still written with the blank after "=".
    QTest::newRow("an empty value keeps the blank") << QByteArray("a =\r\n") << QByteArray("a = \r\n");
    // A line without "=" is trimmed and written back as plain text.
    QTest::newRow("a key line without = keeps its text") << QByteArray("  lonely key  \r\n")
                                                          << QByteArray("lonely key\r\n");
    // Only the first "=" separates key from value, so "x=a = b" gives key "x" and value "a = b".
    QTest::newRow("a key line with two = keeps its value") << QByteArray("x=a = b\r\n") << QByteArray("x = a = b\r\n");
    // Values of keys the writer does not set, "$dir" references and backslash escapes included,
    // come back as the file held them, without being unescaped and escaped again.
    QTest::newRow("other values are kept as the file holds them") << QByteArray("certs = $dir/certs\r\nn = O\\'x\r\n")
                                                                  << QByteArray("certs = $dir/certs\r\nn = O\\'x\r\n");
    // A line that begins with a tab is written back unchanged, tab included.
    QTest::newRow("a tab-led line keeps its text") << QByteArray("\t# not a comment\r\n")
                                                   << QByteArray("\t# not a comment\r\n");
    // Found by fuzzing: the value of a header line that holds "=" was dropped.
    QTest::newRow("a header with = keeps its value") << QByteArray("[ x = y\r\n") << QByteArray("\r\n[ x = y\r\n");
    // A last line without a line end gets CR LF too.
    QTest::newRow("LF line ends become CR LF") << QByteArray("a = 1\nb = 2") << QByteArray("a = 1\r\nb = 2\r\n");
    // Every `*_default` line takes the typed value, whatever it held before. "countryName" without
    // the suffix is not a field line and keeps its value. The spacing of "commonName_default=x" is
    // corrected as well.
    QTest::newRow("field lines take the fields")
        << QByteArray("[ req_distinguished_name ]\r\ncountryName = PRESS ENTER\r\ncountryName_default = US\r\n"
                      "organizationName_default = x\r\norganizationalUnitName_default = x\r\n"
                      "commonName_default=x\r\nemailAddress_default = x\r\n")
        << QByteArray("\r\n[ req_distinguished_name ]\r\ncountryName = PRESS ENTER\r\ncountryName_default = IT\r\n"
                      "organizationName_default = Acme\r\norganizationalUnitName_default = Sales\r\n"
                      "commonName_default = www.acme.example\r\nemailAddress_default = a@acme.example\r\n");
    // The profile reaches every matching key in any section. Both keyUsage lines change,
    // "nsCertType=y" gets the server value, and the bare "extendedKeyUsage" line gains "=
    // serverAuth".
    QTest::newRow("profile in two sections")
        << QByteArray("[ a ]\r\nkeyUsage = x\r\nnsCertType=y\r\n[ b ]\r\nkeyUsage = z\r\nextendedKeyUsage\r\n")
        << QByteArray("\r\n[ a ]\r\nkeyUsage = digitalSignature,dataEncipherment,nonRepudiation,keyEncipherment\r\n"
                      "nsCertType = server\r\n\r\n[ b ]\r\n"
                      "keyUsage = digitalSignature,dataEncipherment,nonRepudiation,keyEncipherment\r\n"
                      "extendedKeyUsage = serverAuth\r\n");
}

// This also checks that the folder holds only t.conf after saving, so no other file is left next
// to it.
void TestConfWrite::lineRules()
{
    QFETCH(QByteArray, loaded);
    QFETCH(QByteArray, written);
    LoadedFile file(loaded);
    QCOMPARE(ConfWrite::save(file.table, file.path, typedFields(), Profiles::forType(QStringLiteral("Server"))).outcome,
        SaveOutcome::Saved);
    QCOMPARE(file.content(), written);
    QCOMPARE(QDir(file.folder.root()).entryList(QDir::Files), QStringList { "t.conf" });
}

// All five field lines hold "x", so every written value comes from `typed`. The file has no
// profile keys, so the empty Profile changes nothing else.
void TestConfWrite::fieldValuesAreEscapedAndComeBack()
{
    LoadedFile file("organizationName_default = x\r\ncommonName_default = x\r\ncountryName_default = x\r\n"
                    "organizationalUnitName_default = x\r\nemailAddress_default = x\r\n");
    SubjectFields typed = typedFields();
    // The blanks around the text are dropped on writing. Reloading then gives the trimmed text
    // with all escapes undone, while "a=b" needs no escaping at all.
    typed.organization = QStringLiteral("  O'Brien \"Best\" # 1 $bar C:\\temp\\  ");
    typed.commonName = QStringLiteral("a=b");
    QCOMPARE(ConfWrite::save(file.table, file.path, typed, Profile {}).outcome, SaveOutcome::Saved);
    QCOMPARE(file.content(),
        QByteArray("organizationName_default = O\\'Brien \\\"Best\\\" \\# 1 \\$bar C:\\\\temp\\\\\r\n"
                   "commonName_default = a=b\r\ncountryName_default = IT\r\n"
                   "organizationalUnitName_default = Sales\r\nemailAddress_default = a@acme.example\r\n"));
    // Loading the written file again shows that ConfLoad undoes the escaping done by ConfWrite.
    SubjectFields shown;
    ConfLoad::load(file.table, file.path, shown);
    QCOMPARE(shown.organization, QStringLiteral("O'Brien \"Best\" # 1 $bar C:\\temp\\"));
    QCOMPARE(shown.commonName, QStringLiteral("a=b"));
}

// Each row replaces one typed field; `field` indexes the pointer array in refusals. A blank common
// name yields RequiredFieldMissing, and the other rows yield Refused, in every case without
// changing the file.
void TestConfWrite::refusals_data()
{
    QTest::addColumn<int>("field"); // 0..4: countryBox, companyBox, departmentBox, commonNameBox, emailBox
    QTest::addColumn<QString>("text");
    QTest::addColumn<SaveOutcome>("outcome");
    QTest::newRow("empty common name") << 3 << QString() << SaveOutcome::RequiredFieldMissing;
    QTest::newRow("common name of blanks") << 3 << QStringLiteral("  ") << SaveOutcome::RequiredFieldMissing;
    // Any CR or LF in a value is refused, even a value that is only a line break.
    QTest::newRow("line feed in the company") << 1 << QStringLiteral("Acme\n[ evil ]") << SaveOutcome::Refused;
    QTest::newRow("carriage return in the e-mail") << 4 << QStringLiteral("a@b\rc") << SaveOutcome::Refused;
    QTest::newRow("a line break alone") << 2 << QStringLiteral("\r\n") << SaveOutcome::Refused;
    // A tab is refused here, although hasLineBreak ignores tabs, so the save checks more than line
    // breaks.
    QTest::newRow("a tab in the common name") << 3 << QStringLiteral("a\tb") << SaveOutcome::Refused;
    QTest::newRow("a country of three letters") << 0 << QStringLiteral("GBR") << SaveOutcome::Refused;
    // A 65-character ASCII common name is 65 bytes in UTF-8, and the test expects it to be
    // refused.
    QTest::newRow("a common name of 65 bytes") << 3 << QString(65, QLatin1Char('a')) << SaveOutcome::Refused;
}

void TestConfWrite::refusals()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(SaveOutcome, outcome);
    const QByteArray original("countryName_default=US\r\n\r\nkeyUsage = x\r\n");
    LoadedFile file(original);
    SubjectFields typed = typedFields();
    QString* const fields[] = { &typed.country, &typed.organization, &typed.unit, &typed.commonName, &typed.email };
    *fields[field] = text;
    // The CA profile would rewrite the keyUsage line, so an unchanged file shows that the check
    // came before any write.
    const SaveResult result = ConfWrite::save(file.table, file.path, typed, Profiles::certificateAuthority());
    QCOMPARE(result.outcome, outcome);
    // `refusal` carries text only when the outcome is Refused; it stays empty for
    // RequiredFieldMissing.
    QCOMPARE(result.refusal.isEmpty(), outcome != SaveOutcome::Refused);
    QCOMPARE(file.content(), original);
}

// The type names are matched case-sensitively. "server" matches none of them and gives a profile
// with empty values, written as "key = " on all three lines.
void TestConfWrite::profiles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("lines");
    QTest::newRow("Server") << QStringLiteral("Server")
                            << QByteArray("nsCertType = server\r\n"
                                          "keyUsage = digitalSignature,dataEncipherment,nonRepudiation,keyEncipherment\r\n"
                                          "extendedKeyUsage = serverAuth\r\n");
    QTest::newRow("E-mail") << QStringLiteral("E-mail")
                            << QByteArray("nsCertType = client, email\r\n"
                                          "keyUsage = digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment\r\n"
                                          "extendedKeyUsage = clientAuth, emailProtection, 1.3.6.1.4.1.311.20.2.2\r\n");
    QTest::newRow("Application") << QStringLiteral("Application")
                                 << QByteArray("nsCertType = client, objsign\r\n"
                                               "keyUsage = keyEncipherment, dataEncipherment\r\n"
                                               "extendedKeyUsage = codeSigning\r\n");
    // With an unknown type, all three lines still change; their values are emptied rather than
    // left as "a", "b", "c".
    QTest::newRow("case counts") << QStringLiteral("server")
                                 << QByteArray("nsCertType = \r\nkeyUsage = \r\nextendedKeyUsage = \r\n");
}

// save and writeExtensions must produce the same bytes for the profile lines. The file has no
// field lines, so the typed fields that save takes add nothing.
void TestConfWrite::profiles()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, lines);
    LoadedFile viaSave("nsCertType = a\r\nkeyUsage = b\r\nextendedKeyUsage = c\r\n");
    QCOMPARE(ConfWrite::save(viaSave.table, viaSave.path, typedFields(), Profiles::forType(type)).outcome,
        SaveOutcome::Saved);
    QCOMPARE(viaSave.content(), lines);
    // A second, separately loaded copy is used, so the writeExtensions result does not depend on
    // the table that save already changed.
    LoadedFile viaExtensions("nsCertType = a\r\nkeyUsage = b\r\nextendedKeyUsage = c\r\n");
    Profiles::writeExtensions(viaExtensions.table, viaExtensions.path, Profiles::forType(type));
    QCOMPARE(viaExtensions.content(), lines);
}

// The CA profile's keyUsage value starts with "critical", and its extendedKeyUsage value lists the
// usages of all three other profiles together.
void TestConfWrite::caProfileSignsCertificatesAndLists()
{
    LoadedFile file("nsCertType = a\r\nkeyUsage = b\r\nextendedKeyUsage = c\r\n");
    QCOMPARE(ConfWrite::save(file.table, file.path, typedFields(), Profiles::certificateAuthority()).outcome,
        SaveOutcome::Saved);
    QCOMPARE(file.content(),
        QByteArray("nsCertType = sslCA,emailCA,objCA\r\nkeyUsage = critical, keyCertSign, cRLSign\r\n"
                   "extendedKeyUsage = serverAuth, clientAuth, emailProtection, codeSigning, 1.3.6.1.4.1.311.20.2.2\r\n"));
}

// writeExtensions changes only profile lines. The field lines keep their escaped values rather
// than being unescaped or escaped again, though their spacing is still corrected, and the
// commented nsCertType line stays. No nsCertType line is added, because the file has none.
void TestConfWrite::extensionsKeepTheLoadedFieldLines()
{
    LoadedFile file("  organizationName_default=O\\'Brien\r\ncommonName_default = a=b\r\n\r\n[ ext ]\r\n"
                    "#nsCertType = 0x40\r\nkeyUsage = old\r\n");
    Profiles::writeExtensions(file.table, file.path, Profiles::forType(QStringLiteral("Application")));
    QCOMPARE(file.content(),
        QByteArray("organizationName_default = O\\'Brien\r\ncommonName_default = a=b\r\n\r\n[ ext ]\r\n"
                   "#nsCertType = 0x40\r\nkeyUsage = keyEncipherment, dataEncipherment\r\n"));
}

// This uses the full sample configuration from the test data. Writing the same profile twice must
// give identical bytes, so a second write neither adds nor reorders anything.
void TestConfWrite::extensionsTwiceGiveTheSameFile()
{
    TestFolder folder;
    TestCa::chooseData(folder);
    const QString path = folder.path(QStringLiteral("configurations/openssl_base.conf"));
    ConfTable table;
    int days = 0;
    // `days` is only an out-parameter for readValidity; its value is not checked here.
    ConfLoad::readValidity(table, path, days);
    Profiles::writeExtensions(table, path, Profiles::forType(QStringLiteral("E-mail")));
    const QByteArray once = folder.read(QStringLiteral("configurations/openssl_base.conf"));
    // The table is read from the path again before the second write, so that write starts from the
    // file that the first one produced.
    ConfLoad::readValidity(table, path, days);
    Profiles::writeExtensions(table, path, Profiles::forType(QStringLiteral("E-mail")));
    QCOMPARE(folder.read(QStringLiteral("configurations/openssl_base.conf")), once);
    // This checks three things: the E-mail value reached the nsCertType line, the last field line
    // is followed by exactly one empty line before the next header, and the commented nsCertType
    // line survived.
    QVERIFY(once.contains("\r\nnsCertType = client, email\r\n"));
    QVERIFY(once.contains("\r\nemailAddress_default = admin@example.com\r\n\r\n[ req_attributes ]\r\n"));
    QVERIFY(once.contains("\r\n#nsCertType = 0x40\r\n"));
}

// Both write paths must refuse a read-only file with the same message.
void TestConfWrite::readOnlyFileIsRefused_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("ConfWrite::save") << true;
    QTest::newRow("Profiles::writeExtensions") << false;
}

void TestConfWrite::readOnlyFileIsRefused()
{
    QFETCH(bool, save);
    const QByteArray original("countryName_default=US\r\nkeyUsage = x\r\n");
    LoadedFile file(original);
    // Only read bits remain for owner and group, so the file cannot be opened for writing.
    QFile::setPermissions(file.path, QFile::ReadOwner | QFile::ReadGroup);
    const QString failure = failureOf([&] {
        if (save)
            ConfWrite::save(file.table, file.path, typedFields(), Profiles::certificateAuthority());
        else
            Profiles::writeExtensions(file.table, file.path, Profiles::certificateAuthority());
    });
    // The message names the full path. The unchanged content below shows that nothing was written
    // before the refusal.
    QCOMPARE(failure, QStringLiteral("Cannot write %1: the file is read-only.").arg(file.path));
    QCOMPARE(file.content(), original);
}

// The file is far longer than the 256-byte limit: 50 lines of about 43 bytes each, roughly 2100
// bytes. Writing the whole file again must therefore fail part way.
void TestConfWrite::failedWriteLeavesTheOldFile()
{
    QByteArray original;
    for (int i = 0; i < 50; ++i)
        original += "key" + QByteArray::number(i) + " = a value that makes the file long\r\n";
    original += "keyUsage = x\r\n"; // so that the profile changes the file
    LoadedFile file(original);
    QString failure;
    {
        // The limit lives only inside this block, so it is lifted before the test reads the file
        // or the folder is removed.
        const FileSizeLimit limit(256);
        failure = failureOf(
            [&] { Profiles::writeExtensions(file.table, file.path, Profiles::certificateAuthority()); });
    }
    // After the path, the message carries the system's text for EFBIG.
    QCOMPARE(failure, QStringLiteral("Cannot write %1: File too large").arg(file.path));
    QCOMPARE(file.content(), original);
    // The file keeps its old bytes and stays the only file in the folder, so a failed write leaves
    // nothing half-written behind.
    QCOMPARE(QDir(file.folder.root()).entryList(QDir::Files), QStringList { "t.conf" });
}

// Issuing again with the same type rewrites nothing; another type rewrites the file.
void TestConfWrite::sameProfileAgainLeavesTheFileAlone()
{
    LoadedFile file("keyUsage = x\r\nextendedKeyUsage = y\r\n");
    // The lambda returns the file's inode number, or 0 when stat fails. A file replaced by a new
    // one gets a different inode, while an untouched file keeps its own.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(file.path).constData(), &info) == 0 ? info.st_ino : 0;
    };
    Profiles::writeExtensions(file.table, file.path, Profiles::forType(QStringLiteral("Server")));
    const QByteArray server = file.content();
    const auto written = inode();
    Profiles::writeExtensions(file.table, file.path, Profiles::forType(QStringLiteral("Server")));
    // An equal inode after the second Server write shows the file was not replaced, not merely
    // that its bytes came out the same.
    QCOMPARE(inode(), written);
    QCOMPARE(file.content(), server);
    Profiles::writeExtensions(file.table, file.path, Profiles::forType(QStringLiteral("E-mail")));
    // A different profile must replace the file, so the inode changes along with the content.
    QVERIFY(inode() != written);
    QVERIFY(file.content() != server);
}

// Three addresses go, in order, to nsCaRevocationUrl, nsRevocationUrl and URI.1 of the points
// section. A given address uncomments its line and fills in the value. An empty one comments the
// line out. crlDistributionPoints follows the third address.
void TestConfWrite::revocationAddresses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QByteArray>("written");
    const QByteArray supplied("[ e ]\r\n#nsCaRevocationUrl =\r\n#nsRevocationUrl =\r\n"
                              "#crlDistributionPoints = @points\r\n[ points ]\r\nURI.1 =\r\n");
    const QByteArray given("[ e ]\r\nnsCaRevocationUrl = http://a.example/ca.crl\r\nnsRevocationUrl = "
                           "http://a.example/rev.crl\r\ncrlDistributionPoints = @points\r\n[ points ]\r\n"
                           "URI.1 = http://a.example/dp.crl\r\n");
    const QStringList three { QStringLiteral("http://a.example/ca.crl"), QStringLiteral("http://a.example/rev.crl"),
        QStringLiteral("http://a.example/dp.crl") };
    QTest::newRow("given: each line in its place") << supplied << three << given;
    // Blank-only text counts as empty, so "  " comments out its line like "".
    QTest::newRow("emptied: each line commented out") << given << QStringList { "", "  ", "" } << supplied;
    QTest::newRow("the distribution point alone")
        << supplied << QStringList { "", "", "http://a.example/dp.crl" }
        << QByteArray("[ e ]\r\n#nsCaRevocationUrl =\r\n#nsRevocationUrl =\r\ncrlDistributionPoints = @points\r\n"
                      "[ points ]\r\nURI.1 = http://a.example/dp.crl\r\n");
    // The line end becomes CR LF, and the address is escaped the way ConfValue escapes it, with
    // "#" and "$" each gaining a backslash.
    QTest::newRow("escaped for OpenSSL") << QByteArray("nsRevocationUrl = x\n") << QStringList { "", "http://a.example/#$x", "" }
                                         << QByteArray("nsRevocationUrl = http://a.example/\\#\\$x\r\n");
    // No line is added where there is none, and comments that are no such line stay as they are.
    QTest::newRow("a file without the lines") << QByteArray("[ e ]\r\nkeyUsage = a\r\n#nsRevocationUrl\r\n") << three
                                              << QByteArray("[ e ]\r\nkeyUsage = a\r\n#nsRevocationUrl\r\n");
    // A crlDistributionPoints line whose value is not "@points" is left as written, even when the
    // third address is empty.
    QTest::newRow("a distribution point written by hand")
        << QByteArray("crlDistributionPoints = URI:http://b.example/dp.crl\r\n") << QStringList { "", "", "" }
        << QByteArray("crlDistributionPoints = URI:http://b.example/dp.crl\r\n");
}

void TestConfWrite::revocationAddresses()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, addresses);
    QFETCH(QByteArray, written);
    QCOMPARE(RevocationAddresses::withAddresses(content, addresses), written);
}

QTEST_GUILESS_MAIN(TestConfWrite)
#include "tst_confwrite.moc"
