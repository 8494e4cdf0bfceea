// The file work of the CA life cycle: the serial number, the reset of the CA data, the files of a new
// CA and of a customer's request, and the argument lists of the OpenSSL runs.
#include "core/Failure.h"
#include "core/Session.h"
#include "core/operations/CaReset.h"
#include "core/operations/IssuanceRun.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/RequestFiles.h"
#include "core/database/SerialFile.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTest>

#include <functional>

namespace {

// Runs action and returns the description of the Failure it throws, or an empty string when it
// returns normally. Exceptions of any other type are not caught here.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.description();
    }
    return {};
}

} // namespace

// Each slot works in a TestFolder of its own and calls the operation under test through a Session
// on that folder's root.
class TestCaFiles : public QObject {
    Q_OBJECT

private slots:
    void serial_data();
    void serial();
    void serialFailures_data();
    void serialFailures();
    void deletionTakesTheCaAndNothingElse();
    void deletionOfAnEmptyFolder();
    void resetWritesAnEmptyDatabase();
    void resetRefusesAReadOnlySerialFile();
    void keyBits_data();
    void keyBits();
    void keyBitsWithoutConfiguration();
    void newCaArguments();
    void newFilesGoInPlace();
    void blankRequest_data();
    void blankRequest();
    void customerRequestContent_data();
    void customerRequestContent();
    void requestRunProtectsTheKey();
    void requestArguments();
    void issueArguments();
};

// SerialFile::read returns the first line of serial.txt without its line end. LF, CR LF, a lone CR
// and no line end at all are all taken. Unlike CaDatabase::serialOf, a missing line end is
// accepted here.
void TestCaFiles::serial_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("serial");
    QTest::newRow("as OpenSSL writes it") << QByteArray("01\n") << QStringLiteral("01");
    QTest::newRow("after a reset") << QByteArray("01\r\n") << QStringLiteral("01");
    QTest::newRow("two hex digits, LF") << QByteArray("1A\n") << QStringLiteral("1A");
    QTest::newRow("two hex digits, CR LF") << QByteArray("1A\r\n") << QStringLiteral("1A");
    QTest::newRow("four digits") << QByteArray("0100\n") << QStringLiteral("0100");
    QTest::newRow("no line end") << QByteArray("0A") << QStringLiteral("0A");
    QTest::newRow("first line only") << QByteArray("0B\n0C\n") << QStringLiteral("0B");
    QTest::newRow("lone CR") << QByteArray("0D\r") << QStringLiteral("0D");
}

void TestCaFiles::serial()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, serial);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("serial.txt"), content);
    QCOMPARE(SerialFile::read(Session(folder.root())), serial);
}

void TestCaFiles::serialFailures_data()
{
    // A null QByteArray means no file is written, while QByteArray("") writes an empty file;
    // serialFailures tells them apart with isNull.
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("description"); // %1: the file
    QTest::newRow("missing") << QByteArray()
                             << QStringLiteral("The serial number file %1 is missing: create the CA first.");
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("The serial number file %1 holds no serial number.");
    // Only the first line counts: an empty first line is no serial, even with 01 on the line after
    // it.
    QTest::newRow("empty first line") << QByteArray("\r\n01\r\n")
                                      << QStringLiteral("The serial number file %1 holds no serial number.");
}

void TestCaFiles::serialFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, description);
    TestFolder folder(TestFolder::Content::Empty);
    if (!content.isNull())
        folder.write(QStringLiteral("serial.txt"), content);
    const Session session(folder.root());
    // The expected message carries the file's full path from folder.path(), filled into %1.
    QCOMPARE(failureOf([&] { SerialFile::read(session); }), description.arg(folder.path("serial.txt")));
}

// The rows show what deleteCaFiles takes. It removes every file directly in certificates/,
// whatever its name, the .crl files at the top and in revocations/, cacert.pem and
// private/cakey.pem. It keeps temporary/, other names and extensions, serial.txt, index.txt.attr,
// the configuration, index.txt and subfolders.
void TestCaFiles::deletionTakesTheCaAndNothingElse()
{
    TestFolder folder;
    const QStringList deleted { "certificates/01.pem", "certificates/0A.pem", "certificates/no_extension",
        "revocationslist.crl", "old.crl", "revocations/crl_2024-01-01_00_00_00.crl", "cacert.pem",
        "private/cakey.pem" };
    const QStringList kept { "temporary/key.pem", "temporary/req.pem", "temporary/list.crl", "revocations/notes.txt",
        "private/other.pem", "cacert.pem.bak", "index.txt.attr", "serial.txt", "configurations/openssl_ca.conf" };
    for (const QString& file : deleted + kept)
        folder.write(file, "x");
    folder.write(QStringLiteral("index.txt"), "V\t301231235959Z\t\t01\tunknown\t/CN=a\n");
    // A folder inside certificates/ must survive; only files there are deleted.
    QDir().mkpath(folder.path(QStringLiteral("certificates/inner")));

    CaReset::deleteCaFiles(Session(folder.root()));

    for (const QString& file : deleted)
        QVERIFY2(!folder.exists(file), qPrintable(file));
    for (const QString& file : kept)
        QVERIFY2(folder.exists(file), qPrintable(file));
    QVERIFY(QFileInfo(folder.path(QStringLiteral("certificates/inner"))).isDir());
    // The database is the reset's job.
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray("V\t301231235959Z\t\t01\tunknown\t/CN=a\n"));
}

// Neither step fails on an empty folder. The reset creates index.txt empty and serial.txt holding
// 01 with a CR LF line end.
void TestCaFiles::deletionOfAnEmptyFolder()
{
    TestFolder folder(TestFolder::Content::Empty);
    CaReset::deleteCaFiles(Session(folder.root()));
    CaReset::resetDatabase(Session(folder.root()));
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray());
    // An empty read alone does not prove the file is there, so its existence is checked on its
    // own.
    QVERIFY(folder.exists(QStringLiteral("index.txt")));
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
}

// resetDatabase empties index.txt and starts serial.txt again at 01 with CR LF, which
// SerialFile::read gives back as 01.
void TestCaFiles::resetWritesAnEmptyDatabase()
{
    TestFolder folder;
    folder.write(QStringLiteral("index.txt"), "V\t301231235959Z\t\t01\tunknown\t/CN=a\n");
    folder.write(QStringLiteral("serial.txt"), "02\n");
    const Session session(folder.root());
    CaReset::resetDatabase(session);
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    // A second reset right after the first does the same.
    CaReset::resetDatabase(session);
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QCOMPARE(SerialFile::read(session), QStringLiteral("01"));
}

void TestCaFiles::resetRefusesAReadOnlySerialFile()
{
    TestFolder folder;
    folder.write(QStringLiteral("index.txt"), "V\t301231235959Z\t\t01\tunknown\t/CN=a\n");
    folder.write(QStringLiteral("serial.txt"), "02\n");
    folder.setMode(QStringLiteral("serial.txt"), 0444);
    const Session session(folder.root());
    QCOMPARE(failureOf([&] { CaReset::resetDatabase(session); }),
        QStringLiteral("Cannot write %1: the file is read-only.").arg(folder.path("serial.txt")));
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("02\n"));
}

// keyBits reads default_bits from the configuration. An absent or commented-out setting, a
// non-number, an empty value, zero or a negative value all fall back to 2048.
void TestCaFiles::keyBits_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("bits");
    QTest::newRow("as supplied") << QByteArray("default_bits = 2048") << 2048;
    QTest::newRow("larger") << QByteArray("default_bits = 4096") << 4096;
    QTest::newRow("absent") << QByteArray("# default_bits = 4096") << 2048;
    QTest::newRow("not a number") << QByteArray("default_bits = many") << 2048;
    QTest::newRow("empty") << QByteArray("default_bits =") << 2048;
    QTest::newRow("zero") << QByteArray("default_bits = 0") << 2048;
    QTest::newRow("negative") << QByteArray("default_bits = -1024") << 2048;
}

void TestCaFiles::keyBits()
{
    QFETCH(QByteArray, line);
    QFETCH(int, bits);
    TestFolder folder;
    // The configuration is written with CR LF line ends and a [ req ] section, so keyBits has to
    // read CR LF text.
    folder.write(
        QStringLiteral("configurations/openssl_ca.conf"), "[ req ]\r\n" + line + "\r\ndefault_md = sha256\r\n");
    QCOMPARE(NewCaFiles::keyBits(Session(folder.root())), bits);
}

void TestCaFiles::keyBitsWithoutConfiguration()
{
    TestFolder folder(TestFolder::Content::Empty);
    // A missing configuration also gives 2048 rather than a Failure.
    QCOMPARE(NewCaFiles::keyBits(Session(folder.root())), 2048);
}

// Both runs write to .new names, so a failed run leaves cacert.pem and private/cakey.pem as they
// were. The key is encrypted with AES-256-CBC, and both runs take the password from stdin.
void TestCaFiles::newCaArguments()
{
    QCOMPARE(NewCaFiles::keyArguments(3072),
        (QStringList { "genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072", "-aes-256-cbc",
            "-pass", "stdin", "-out", "private/cakey.pem.new" }));
    // The validity goes as typed, in one argument of its own.
    QCOMPARE(NewCaFiles::certificateArguments(QStringLiteral("36 50")),
        (QStringList { "req", "-batch", "-utf8", "-new", "-x509", "-key", "private/cakey.pem.new", "-passin", "stdin",
            "-out", "cacert.pem.new", "-days", "36 50", "-config", "configurations/openssl_ca.conf" }));
}

// putNewFilesInPlace replaces private/cakey.pem and cacert.pem with their .new files and removes
// the .new names. It sets the key's mode to 0600 even when the .new key was 0644. madeWithContent
// is true for the non-empty .new key and false once that key has been moved.
void TestCaFiles::newFilesGoInPlace()
{
    TestFolder folder;
    folder.write(QStringLiteral("private/cakey.pem.new"), "new key");
    folder.setMode(QStringLiteral("private/cakey.pem.new"), 0644);
    folder.write(QStringLiteral("cacert.pem.new"), "new certificate");
    folder.write(QStringLiteral("cacert.pem"), "old certificate");
    const Session session(folder.root());
    QVERIFY(NewCaFiles::madeWithContent(session, NewCaFiles::newKey));
    NewCaFiles::putNewFilesInPlace(session);
    QCOMPARE(folder.read(QStringLiteral("private/cakey.pem")), QByteArray("new key"));
    QCOMPARE(folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    QCOMPARE(folder.read(QStringLiteral("cacert.pem")), QByteArray("new certificate"));
    QVERIFY(!folder.exists(QStringLiteral("private/cakey.pem.new")));
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem.new")));
    QVERIFY(!NewCaFiles::madeWithContent(session, NewCaFiles::newKey));

    // An empty file was not made.
    folder.write(QStringLiteral("cacert.pem.new"), "");
    // An empty .new certificate counts as not made.
    QVERIFY(!NewCaFiles::madeWithContent(session, NewCaFiles::newCertificate));
    // removeNewFiles deletes the .new files that are left, here the empty certificate.
    NewCaFiles::removeNewFiles(session);
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem.new")));
}

// By these rows, only an empty text or spaces count as blank; a line break or a tab makes the text
// not blank.
void TestCaFiles::blankRequest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("spaces") << QStringLiteral("   ") << true;
    QTest::newRow("line breaks") << QStringLiteral("\n\n") << false;
    QTest::newRow("tab") << QStringLiteral("\t") << false;
    QTest::newRow("text") << QStringLiteral("  x  ") << false;
}

void TestCaFiles::blankRequest()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(RequestFiles::isBlank(text), blank);
}

// customerRequestContent writes each LF or CR LF as CR LF, keeps spaces, encodes as UTF-8 and adds
// one more CR LF at the end. So "\n\n" becomes three CR LF, and "  abc  \n" ends in two.
void TestCaFiles::customerRequestContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("one line") << QStringLiteral("abc") << QByteArray("abc\r\n");
    QTest::newRow("lines") << QStringLiteral("-----BEGIN-----\nAAAA\n-----END-----")
                           << QByteArray("-----BEGIN-----\r\nAAAA\r\n-----END-----\r\n");
    QTest::newRow("blanks kept") << QStringLiteral("  abc  \n") << QByteArray("  abc  \r\n\r\n");
    QTest::newRow("line breaks only") << QStringLiteral("\n\n") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QByteArray("a\r\nb\r\n");
    // The non-ASCII letter comes out as its two UTF-8 bytes.
    QTest::newRow("UTF-8") << QStringLiteral("Società") << QByteArray("Societ\xc3\xa0\r\n");
}

void TestCaFiles::customerRequestContent()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, content);
    // The content is checked both as returned and as saveCustomerRequest writes it over an older
    // temporary/req.pem.
    QCOMPARE(RequestFiles::customerRequestContent(text), content);
    TestFolder folder;
    QDir().mkpath(folder.path(QStringLiteral("temporary")));
    folder.write(QStringLiteral("temporary/req.pem"), "old request\r\n");
    RequestFiles::saveCustomerRequest(Session(folder.root()), text);
    QCOMPARE(folder.read(QStringLiteral("temporary/req.pem")), content);
}

// prepareRequestRun removes the old request but keeps the old key file, setting its mode to 0600.
void TestCaFiles::requestRunProtectsTheKey()
{
    TestFolder folder;
    folder.write(QStringLiteral("temporary/req.pem"), "old request");
    folder.write(QStringLiteral("temporary/key.pem"), "old key");
    folder.setMode(QStringLiteral("temporary/key.pem"), 0644);
    RequestFiles::prepareRequestRun(Session(folder.root()));
    QVERIFY(!folder.exists(QStringLiteral("temporary/req.pem")));
    QCOMPARE(folder.read(QStringLiteral("temporary/key.pem")), QByteArray("old key"));
    QCOMPARE(folder.mode(QStringLiteral("temporary/key.pem")), 0600);
}

void TestCaFiles::requestArguments()
{
    // The request run uses openssl_base.conf and -nodes, so the new key is written without a
    // password. Both the key and the request go into temporary/.
    QCOMPARE(RequestFiles::requestArguments(),
        (QStringList { "req", "-batch", "-utf8", "-config", "configurations/openssl_base.conf", "-new", "-nodes",
            "-keyout", "temporary/key.pem", "-out", "temporary/req.pem" }));
}

void TestCaFiles::issueArguments()
{
    // The issue run reads the CA key password from stdin and writes the days as a decimal
    // argument. It takes temporary/req.pem and writes temporary/cert.cer, the file the checks
    // treat as issued. -infiles comes last because openssl ca takes every argument after it as an
    // input file.
    QCOMPARE(IssuanceRun::issueArguments(365),
        (QStringList { "ca", "-batch", "-utf8", "-passin", "stdin", "-days", "365", "-config",
            "configurations/openssl_base.conf", "-msie_hack", "-out", "temporary/cert.cer", "-infiles",
            "temporary/req.pem" }));
}

// Gives the test a main that runs every slot without a GUI application.
QTEST_GUILESS_MAIN(TestCaFiles)
#include "tst_cafiles.moc"
