// The checks after a CA-changing OpenSSL run, on the database texts they judge, and the reading of
// OpenSSL's output files through the real openssl.
#include "core/Session.h"
#include "core/safety/CaChecks.h"
#include "core/database/CaDatabase.h"
#include "core/safety/PemStructure.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QTest>

namespace {
// Builds one line of the database text as OpenSSL's CA keeps it in index.txt: six tab-separated
// fields (status, expiry, revocation, serial, file name, subject) and a closing LF. With the
// defaults, line("V", "01", "/CN=a") has an empty revocation field between the two tabs after the
// fixed expiry.
QByteArray line(const char* status, const char* serial, const char* subject, const char* revoked = "")
{
    // Each line ends in "\n", so joined calls make a whole database text. Dropping the last byte
    // of such a text leaves its final line without a line end, which the rows named "cut short"
    // build on.
    return QByteArray(status) + "\t271111000000Z\t" + revoked + "\t" + serial + "\tunknown\t" + subject + "\n";
}
} // namespace

// QtTest runs each private slot as a test; every X_data slot fills a table whose rows its X slot
// reads with QFETCH, and X then runs once per row.
class TestCaChecks : public QObject {
    Q_OBJECT

private slots:
    void canonicalSerial_data();
    void canonicalSerial();
    void nextSerial_data();
    void nextSerial();
    void serialOf_data();
    void serialOf();
    void parse_data();
    void parse();
    void oneLineAdded_data();
    void oneLineAdded();
    void lineRevoked_data();
    void lineRevoked();
    void serialMovedOnByOne_data();
    void serialMovedOnByOne();
    void readable_data();
    void readable();
    void structure_data();
    void structure();
    void endedByItself();
};

// The rows fix the canonical form: upper-case hex, an even number of digits, and leading zero
// bytes dropped down to one byte. So "abc" becomes "0ABC", "0001" becomes "01" and "0" becomes
// "00". Text that is not plain hex, a "0x" prefix included, and an empty input give an empty
// result.
void TestCaChecks::canonicalSerial_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("as OpenSSL writes it") << QByteArray("01") << QByteArray("01");
    QTest::newRow("odd length") << QByteArray("1") << QByteArray("01");
    QTest::newRow("leading zeros") << QByteArray("0001") << QByteArray("01");
    QTest::newRow("zero") << QByteArray("0") << QByteArray("00");
    QTest::newRow("lower case") << QByteArray("1a") << QByteArray("1A");
    QTest::newRow("three digits") << QByteArray("abc") << QByteArray("0ABC");
    QTest::newRow("not hexadecimal") << QByteArray("0x1") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestCaChecks::canonicalSerial()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, canonical);
    QCOMPARE(CaDatabase::canonicalSerial(hex), canonical);
}

// nextSerial adds one and answers in canonical form. Lower-case input is taken, and a carry out of
// the top byte adds a byte: "FF" gives "0100". The long row has 20 hex digits, 80 bits, so the sum
// is not bound to a 64-bit integer.
void TestCaChecks::nextSerial_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("next");
    QTest::newRow("01") << QByteArray("01") << QByteArray("02");
    QTest::newRow("09") << QByteArray("09") << QByteArray("0A");
    QTest::newRow("0F") << QByteArray("0F") << QByteArray("10");
    QTest::newRow("FF grows a byte") << QByteArray("FF") << QByteArray("0100");
    QTest::newRow("zero") << QByteArray("00") << QByteArray("01");
    QTest::newRow("lower case") << QByteArray("1f") << QByteArray("20");
    QTest::newRow("long") << QByteArray("0FFFFFFFFFFFFFFFFFFF") << QByteArray("10000000000000000000");
}

void TestCaChecks::nextSerial()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, next);
    QCOMPARE(CaDatabase::nextSerial(hex), next);
}

// serialOf only accepts a serial followed by a line end, LF or CR LF. A text cut short before its
// line end, an empty line, an empty file and non-hex digits all give an empty result, which the
// checks treat as no serial.
void TestCaChecks::serialOf_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("written by OpenSSL") << QByteArray("02\n") << QByteArray("02");
    QTest::newRow("written by the reset") << QByteArray("01\r\n") << QByteArray("01");
    QTest::newRow("no line end: cut short") << QByteArray("02") << QByteArray();
    QTest::newRow("empty line") << QByteArray("\n") << QByteArray();
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("not hexadecimal") << QByteArray("zz\n") << QByteArray();
}

void TestCaChecks::serialOf()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, serial);
    QCOMPARE(CaDatabase::serialOf(content), serial);
}

// parse stops at the first bad line and returns its problem as text together with the lines read
// before it. Lines in the messages count from 1, and the field count is quoted as found.
void TestCaChecks::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("problem");
    // The second line has a revocation field of time and reason, so a revoked line still has the
    // same six tab-separated fields.
    const QByteArray two = line("V", "01", "/CN=a") + line("R", "02", "/CN=b", "251111000000Z,keyCompromise");
    QTest::newRow("empty database") << QByteArray() << 0 << QString();
    QTest::newRow("two lines") << two << 2 << QString();
    QTest::newRow("cut short") << two.left(two.size() - 1) << 1
                               << QStringLiteral("line 2 has no line end: the file was cut short");
    QTest::newRow("five fields") << QByteArray("V\t271111000000Z\t\t01\tunknown\n") << 0
                                 << QStringLiteral("line 1 has 5 fields instead of 6");
    QTest::newRow("unknown status") << line("X", "01", "/CN=a") << 0
                                    << QStringLiteral("line 1 has no valid status letter");
    QTest::newRow("serial not hexadecimal") << line("V", "0G", "/CN=a") << 0
                                            << QStringLiteral("line 1 has no valid serial number");
    // Forty NUL bytes, as a full disk may leave, hold no LF at all, so the first line is reported
    // as cut short before its fields are looked at.
    QTest::newRow("zeros of a full disk") << QByteArray(40, '\0') << 0
                                          << QStringLiteral("line 1 has no line end: the file was cut short");
}

// Both the problem and the count of parsed lines are compared, so a parse that stops must still
// hand back the whole lines before the bad one.
void TestCaChecks::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lines);
    QFETCH(QString, problem);
    const CaDatabase::Content parsed = CaDatabase::parse(content);
    QCOMPARE(parsed.problem, problem);
    QCOMPARE(parsed.lines.size(), lines);
}

// oneLineAdded takes index.txt before and after an issuing run. It wants the earlier text kept as
// it was, followed by exactly one whole new line that is valid and carries the expected serial.
// Each row breaks one of these conditions, and the message names which one.
void TestCaChecks::oneLineAdded_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("problem");
    const QByteArray one = line("V", "01", "/CN=a");
    const QByteArray two = one + line("V", "02", "/CN=b");
    // An empty database before the run is allowed; the first certificate issued is then the one
    // new line.
    QTest::newRow("first certificate") << QByteArray() << line("V", "02", "/CN=b") << QString();
    QTest::newRow("one more") << one << two << QString();
    QTest::newRow("empty after a full disk")
        << one << QByteArray() << QStringLiteral("index.txt no longer holds every line it held before the run.");
    QTest::newRow("an earlier line changed")
        << one << line("R", "01", "/CN=a") + line("V", "02", "/CN=b")
        << QStringLiteral("index.txt no longer holds every line it held before the run.");
    QTest::newRow("no new line") << one << one << QStringLiteral("index.txt has 0 new lines instead of one.");
    QTest::newRow("two new lines") << QByteArray() << two
                                   << QStringLiteral("index.txt has 2 new lines instead of one.");
    QTest::newRow("new line cut short") << one << two.left(two.size() - 1)
                                        << QStringLiteral("The new line of index.txt is not whole: line 1 has no line "
                                                          "end: the file was cut short.");
    const QString notTheNewOne = QStringLiteral("The new line of index.txt is not that of the valid certificate 02.");
    // A new line with another serial and a new line that is not valid get the same message.
    QTest::newRow("another serial") << one << one + line("V", "03", "/CN=b") << notTheNewOne;
    QTest::newRow("not valid") << one << one + line("R", "02", "/CN=b") << notTheNewOne;
}

void TestCaChecks::oneLineAdded()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, problem);
    // Every row expects 02 as the serial the run should have added.
    QCOMPARE(CaChecks::oneLineAdded(before, after, "02"), problem);
}

// lineRevoked compares index.txt before and after a revocation. The number of lines must stay the
// same. The line of the given serial must read R, with a revocation field and its subject
// unchanged. Every other line must stay as it was.
void TestCaChecks::lineRevoked_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("problem");
    const QByteArray first = line("V", "01", "/CN=a");
    const QByteArray last = line("V", "03", "/CN=c");
    const QByteArray revoked = line("R", "02", "/CN=b", "251111000000Z,keyCompromise");
    const QString notRevoked = QStringLiteral("The line of certificate 02 in index.txt does not read revoked.");
    QTest::newRow("revoked") << first + revoked + last << QString();
    QTest::newRow("unchanged") << first + line("V", "02", "/CN=b") + last << notRevoked;
    // An empty file is first caught by the line count, 0 against the 3 lines before.
    QTest::newRow("empty after a full disk")
        << QByteArray() << QStringLiteral("index.txt has a different number of lines: 0 instead of 3.");
    // Ten bytes of the last line leave it without its LF, which is reported as a cut rather than
    // as a changed line.
    QTest::newRow("cut short") << first + revoked + last.left(10) << QStringLiteral("index.txt was cut short.");
    QTest::newRow("another line changed")
        << first + revoked + line("E", "03", "/CN=c")
        << QStringLiteral("Line 3 of index.txt changed, though it is not the revoked certificate's.");
    // A line marked R with another subject, or with no revocation time, is still not taken as
    // revoked.
    QTest::newRow("subject changed") << first + line("R", "02", "/CN=x", "251111000000Z") + last << notRevoked;
    QTest::newRow("no revocation date") << first + line("R", "02", "/CN=b") + last << notRevoked;
}

// Each row's after text is compared with the same three-line before text. The checks that follow
// the row's check do not depend on the row and run again for every row.
void TestCaChecks::lineRevoked()
{
    QFETCH(QByteArray, after);
    QFETCH(QString, problem);
    const QByteArray before = line("V", "01", "/CN=a") + line("V", "02", "/CN=b") + line("V", "03", "/CN=c");
    QCOMPARE(CaChecks::lineRevoked(before, after, "02"), problem);
    // A serial with no line in the database gets its own message, even though nothing changed.
    QCOMPARE(CaChecks::lineRevoked(line("V", "01", "/CN=a"), line("V", "01", "/CN=a"), "02"),
        QStringLiteral("index.txt has no line for certificate 02."));
    // The serial names the same number whatever its leading zeros and case.
    QCOMPARE(CaChecks::lineRevoked(line("V", "000A", "/CN=z"), line("R", "000A", "/CN=z", "251111000000Z"), "0a"),
        QString());
    // The first line, the last line (its revoked form longer), and a change beyond the revoked line.
    const QByteArray afterFirst = before.sliced(before.indexOf('\n') + 1);
    // The first line grows when it is revoked, which moves the lines after it; those lines must
    // still be found unchanged.
    QCOMPARE(CaChecks::lineRevoked(before, line("R", "01", "/CN=a", "251111000000Z") + afterFirst, "01"), QString());
    const QByteArray beforeLast = before.first(before.lastIndexOf("V\t"));
    QCOMPARE(CaChecks::lineRevoked(before, beforeLast + line("R", "03", "/CN=c", "251111000000Z,keyCompromise"), "03"),
        QString());
    QCOMPARE(CaChecks::lineRevoked(
                 before, line("R", "01", "/CN=a", "251111000000Z") + line("V", "02", "/CN=B") + line("V", "03", "/CN=c"), "01"),
        QStringLiteral("Line 2 of index.txt changed, though it is not the revoked certificate's."));
}

// serialMovedOnByOne wants serial.txt to hold the serial that follows the one held before the run.
// From 09 that is 0A, and the message quotes both what is held and what should be held.
void TestCaChecks::serialMovedOnByOne_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("problem");
    QTest::newRow("by one") << QByteArray("0A\n") << QString();
    QTest::newRow("not moved") << QByteArray("09\n") << QStringLiteral("serial.txt holds 09 instead of 0A.");
    QTest::newRow("by two") << QByteArray("0B\n") << QStringLiteral("serial.txt holds 0B instead of 0A.");
    // An empty serial.txt gets its own message instead of a comparison.
    QTest::newRow("empty after a full disk") << QByteArray() << QStringLiteral("serial.txt holds no serial number.");
}

void TestCaChecks::serialMovedOnByOne()
{
    QFETCH(QByteArray, after);
    QFETCH(QString, problem);
    QCOMPARE(CaChecks::serialMovedOnByOne("09", after), problem);
}

// Each row gives a kind of object, a file in the CA folder, the key password where one is needed,
// and the start of the expected message.
void TestCaChecks::readable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("problem"); // a beginning of it
    // Kinds are stored as ints in the table and cast back to CaChecks::Kind in readable().
    const int certificate = int(CaChecks::Kind::Certificate);
    const int list = int(CaChecks::Kind::RevocationList);
    const int key = int(CaChecks::Kind::PrivateKey);
    QTest::newRow("certificate") << certificate << QStringLiteral("cacert.pem") << QString() << QString();
    QTest::newRow("list") << list << QStringLiteral("revocationslist.crl") << QString() << QString();
    QTest::newRow("key with its password") << key << QStringLiteral("private/cakey.pem")
                                           << QStringLiteral("ca secret") << QString();
    // Only the start of the message is fixed; readable() compares with startsWith, so any text
    // after it is free.
    QTest::newRow("key with another password")
        << key << QStringLiteral("private/cakey.pem") << QStringLiteral("wrong")
        << QStringLiteral("OpenSSL cannot read private/cakey.pem as a private key");
    // No row writes certificates/09.pem, so this row tests a file that was never made.
    QTest::newRow("missing") << certificate << QStringLiteral("certificates/09.pem") << QString()
                             << QStringLiteral("certificates/09.pem was not written.");
    QTest::newRow("empty") << list << QStringLiteral("empty.crl") << QString() << QStringLiteral("empty.crl is empty.");
    QTest::newRow("cut short") << certificate << QStringLiteral("half.pem") << QString()
                               << QStringLiteral("half.pem is not a whole certificate: no line \"-----END CERTIFICATE-----\".");
    // A revocation list checked as a certificate is turned down because it has no BEGIN line with
    // the certificate's label.
    QTest::newRow("a list is no certificate")
        << certificate << QStringLiteral("revocationslist.crl") << QString()
        << QStringLiteral("revocationslist.crl is not a whole certificate: no line \"-----BEGIN CERTIFICATE-----\".");
    // temporary/cert.cer is made by TestCa::issue. This row expects it to be accepted although
    // OpenSSL's text form comes before its PEM block.
    QTest::newRow("issued, with its text form") << certificate << QStringLiteral("temporary/cert.cer") << QString()
                                                << QString();
}

void TestCaChecks::readable()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, problem);
    // The folder is static, so the CA and its files are made once for all rows. The cacert.pem
    // check shows whether an earlier row has already made them.
    static TestFolder folder(TestFolder::Content::Supplied);
    if (!folder.exists(QStringLiteral("cacert.pem"))) {
        TestCa::create(folder);
        TestCa::makeCrl(folder, QStringLiteral("revocationslist.crl"));
        folder.write(QStringLiteral("empty.crl"), {});
        // half.pem holds the first 300 bytes of the CA certificate. That is enough for the BEGIN
        // line but not the END line, as the "cut short" row expects.
        folder.write(QStringLiteral("half.pem"), folder.read(QStringLiteral("cacert.pem")).left(300));
        TestCa::issue(folder, QStringLiteral("www.example.com"));
    }
    Session session(folder.root());
    // The checks run the openssl program given by systemOpenSsl(), so the files are judged by a
    // real openssl run.
    session.openSslProgram = systemOpenSsl();
    const QString found = CaChecks::readable(session, CaChecks::Kind(kind), file, password);
    // An empty expected problem must match exactly. Otherwise the result only has to start with
    // it, and on a failure the text found is printed.
    if (problem.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.startsWith(problem), qPrintable(found));
}

// What a full disk or a killed run leaves of OpenSSL's output is never taken for whole: every
// beginning of a real certificate (with OpenSSL's text form before it) and of a real revocation list,
// alone or padded with zeros, and the whole files with damage inside.
void TestCaChecks::structure_data()
{
    // Each row names an output file and the PEM label of the object in it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("certificate") << QStringLiteral("temporary/cert.cer") << QByteArray("CERTIFICATE");
    QTest::newRow("revocation list") << QStringLiteral("list.crl") << QByteArray("X509 CRL");
}

void TestCaChecks::structure()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, label);
    // As in readable(), the static folder keeps the CA, the issued certificate and the list for
    // both rows.
    static TestFolder folder(TestFolder::Content::Supplied);
    if (!folder.exists(QStringLiteral("cacert.pem"))) {
        TestCa::create(folder);
        TestCa::issue(folder, QStringLiteral("www.example.com"));
        TestCa::makeCrl(folder, QStringLiteral("list.crl"));
    }
    const QByteArray whole = folder.read(file);
    // The untouched file must pass, whatever text comes before its PEM block.
    QCOMPARE(PemStructure::signedObjectProblem(whole, label), QString());
    // The last line break is all a cut may take.
    QCOMPARE(PemStructure::signedObjectProblem(whole.chopped(1), label), QString());
    // size runs from 0 to whole.size() - 2, so every prefix missing at least two bytes must fail.
    // With the chopped(1) case above, every length is covered: a 1000-byte file has prefixes of 0
    // to 998 bytes that must fail and a 999-byte one that passes.
    for (qsizetype size = 0; size < whole.size() - 1; ++size) {
        const QByteArray cut = whole.left(size);
        QVERIFY2(!PemStructure::signedObjectProblem(cut, label).isEmpty(), qPrintable(QString::number(size)));
        // Pads each cut with NUL bytes up to the next multiple of 4096. A cut of 5000 bytes has
        // 5000 % 4096 = 904, so it gets 3192 zeros and becomes 8192 bytes. A cut of 0 bytes gets a
        // full 4096 zeros.
        const QByteArray padded = cut + QByteArray(4096 - size % 4096, '\0');
        QVERIFY2(!PemStructure::signedObjectProblem(padded, label).isEmpty(), qPrintable(QString::number(size)));
    }

    // The body starts after "-----BEGIN " (11 bytes), the label and "-----\n" (6 bytes), so at 17
    // plus the label's size from the BEGIN. For "CERTIFICATE" that is 28 bytes.
    const qsizetype body = whole.indexOf("-----BEGIN " + label) + label.size() + 17;
    // The text between the body start and the first "-----END" is decoded from base64 into the
    // object's DER bytes.
    const QByteArray der = QByteArray::fromBase64(whole.mid(body, whole.indexOf("-----END") - body));
    // pem() wraps DER bytes as a single base64 line between BEGIN and END lines, so the checks
    // below change the DER and nothing else of the layout.
    const auto pem = [&](const QByteArray& content) {
        return "-----BEGIN " + label + "-----\n" + content.toBase64() + "\n-----END " + label + "-----\n";
    };
    // The re-wrapped DER has one long base64 line, not OpenSSL's short lines, and it must still
    // pass.
    QCOMPARE(PemStructure::signedObjectProblem(pem(der), label), QString());
    const QString notSigned = QStringLiteral("its DER is not one whole signed object");
    // One extra trailing byte and a missing last byte both break the rule that the DER is exactly
    // one signed object.
    QCOMPARE(PemStructure::signedObjectProblem(pem(der + '\0'), label), notSigned);
    QCOMPARE(PemStructure::signedObjectProblem(pem(der.left(der.size() - 1)), label), notSigned);
    QByteArray longer = der; // 30 82 HH LL: the whole object said to be one byte longer than it is
    // Raises the low byte of the two-byte length that follows 30 82, so the outer object claims
    // one more byte than there is.
    longer[3] = char(longer.at(3) + 1);
    QCOMPARE(PemStructure::signedObjectProblem(pem(longer), label), notSigned);
    QByteArray badText = pem(der);
    // Puts '*' ten bytes into the base64 line after the BEGIN line's LF. That character is not
    // base64, so the decoding itself is reported.
    badText[badText.indexOf('\n') + 10] = '*';
    QCOMPARE(PemStructure::signedObjectProblem(badText, label), QStringLiteral("its base64 text does not decode"));
}

// endedByItself judges a ProcessResult. A run that never started gets its own message. A started
// run with a non-zero exit code passes this check. A timeout or a crash each gives the notEnded
// message.
void TestCaChecks::endedByItself()
{
    // A default ProcessResult is taken as a run that was not started.
    ProcessResult result;
    const QString notEnded
        = QStringLiteral("The OpenSSL run did not end by itself, so what it wrote cannot be trusted.");
    QCOMPARE(CaChecks::endedByItself(result), QStringLiteral("OpenSSL could not be started."));
    result.started = true;
    result.exitCode = 1;
    // An exit code of 1 alone raises no problem here.
    QCOMPARE(CaChecks::endedByItself(result), QString());
    result.timedOut = true;
    QCOMPARE(CaChecks::endedByItself(result), notEnded);
    // timedOut is cleared so that the crash is tested on its own.
    result.timedOut = false;
    result.crashed = true;
    QCOMPARE(CaChecks::endedByItself(result), notEnded);
}

// Gives the test a main that runs every slot without a GUI application.
QTEST_GUILESS_MAIN(TestCaChecks)
#include "tst_cachecks.moc"
