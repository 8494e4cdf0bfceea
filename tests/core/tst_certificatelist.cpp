// The certificate list read from OpenSSL's CA database.
#include "core/Failure.h"
#include "core/database/CertificateEnd.h"
#include "core/database/CertificateListModel.h"
#include "support/TestFolder.h"

#include <QTest>

#include <algorithm>

namespace {
// Builds one database line of six tab-separated fields: the status letter, a fixed UTCTime end
// date, an empty revocation field, the serial, the file name "unknown" and the subject, ended by
// LF.
QByteArray line(const char* status, const char* serial, const char* subject)
{
    return QByteArray(status) + "\t491111000000Z\t\t" + serial + "\tunknown\t" + subject + "\n";
}

// Returns the text of each row in order, as the list shows it.
QStringList rows(const CertificateListModel& model)
{
    QStringList result;
    for (int i = 0; i < model.count(); ++i)
        result.append(model.rowText(i));
    return result;
}

// Everything the list shows and the search reads of each row, and the counts.
QStringList shown(const CertificateListModel& model)
{
    QStringList result;
    for (int i = 0; i < model.count(); ++i)
        result.append(model.rowText(i) + QLatin1Char('|') + QString::number(int(model.standing(i))) + QLatin1Char('|')
            + model.endNote(i));
    result.append(QStringLiteral("ending soon: %1").arg(model.endingSoonCount()));
    QStringList notPlain;
    for (quint32 row : model.rowsNotPlain())
        notPlain.append(QString::number(row));
    result.append(QStringLiteral("not plain: ") + notPlain.join(QLatin1Char(',')));
    return result;
}

// A fixed "now" for the edit tests, so which rows end within 30 days does not depend on when the
// test runs.
const QDateTime listedAt(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);

// Four valid rows as seen from listedAt. Row 02 ends in 19 days and counts as ending soon. Row 03
// has a subject with escaped non-ASCII bytes, so it is not plain. Rows 01 and 04 end a year after
// listedAt.
const QByteArray editedDatabase = "V\t271213100000Z\t\t01\tunknown\t/CN=plain\n"
                                  "V\t270101000000Z\t\t02\tunknown\t/CN=ending soon\n"
                                  "V\t271213100000Z\t\t03\tunknown\t/CN=\\xC3\\xA9t\\xC3\\xA9\n"
                                  "V\t271213100000Z\t\t04\tunknown\t/CN=last\n";
} // namespace

class TestCertificateList : public QObject {
    Q_OBJECT

private slots:
    void rowTexts_data();
    void rowTexts();
    void malformedLineKeepsTheRowsBeforeIt();
    void missingFileLeavesTheListAsItWas();
    void manyLinesHaveNoLimit();
    void rowsWhoseTextIsNotTheirBytes();
    void expiredWhateverTheLetterSays_data();
    void expiredWhateverTheLetterSays();
    void endDatesInSight();
    void certificateEndOfWhatIsNoCertificate();
    void editShowsWhatALoadWouldShow_data();
    void editShowsWhatALoadWouldShow();
    void editThatCannotBeShownLeavesTheRows_data();
    void editThatCannotBeShownLeavesTheRows();
};

// Each row reads "Serial N.:  <serial>  Status: <word>   Subject: <subject>". V, R, E and S become
// nine-character words padded with dots, and any other letter is shown as it stands.
void TestCertificateList::rowTexts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // An empty file gives no rows and no error.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("valid and revoked")
        << line("V", "01", "/C=GB/O=Example/CN=Example Root CA") + line("R", "0A", "/CN=b")
        << QStringList { QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /C=GB/O=Example/CN=Example Root CA"),
               QStringLiteral("Serial N.:  0A  Status: Revoked..   Subject: /CN=b") };
    // Serials are shown as written, whatever their length.
    QTest::newRow("expired and suspended") << line("E", "0100", "/CN=e") + line("S", "10000", "/CN=s")
                                           << QStringList { QStringLiteral("Serial N.:  0100  Status: Expired..   Subject: /CN=e"),
                                                  QStringLiteral("Serial N.:  10000  Status: Suspend..   Subject: /CN=s") };
    // Letters are matched exactly, so lowercase v is not taken as valid.
    QTest::newRow("other letters as themselves") << line("v", "01", "/CN=a") + line("X", "02", "/CN=b")
                                                 << QStringList { QStringLiteral("Serial N.:  01  Status: v   Subject: /CN=a"),
                                                        QStringLiteral("Serial N.:  02  Status: X   Subject: /CN=b") };
    // Only lines ended by LF are rows, and trailing bytes after the last LF are ignored.
    QTest::newRow("last line without LF is not a row")
        << line("V", "01", "/CN=a") + QByteArray("V\t27\t\t02\tunknown\t/CN=b")
        << QStringList { QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=a") };
    // The file is taken only up to its first CR. The text before that CR has no LF, so not a
    // single row is read.
    QTest::newRow("CR LF line ends: only the text before the first CR")
        << QByteArray("V\t27\t\t01\tunknown\t/CN=a\r\nV\t27\t\t02\tunknown\t/CN=b\r\n") << QStringList();
    // Each \xHH escape in the subject stands for one byte, and the bytes are read as UTF-8, here
    // with characters of two, three and four bytes.
    QTest::newRow("UTF-8 subject written with escapes")
        << line("V", "03", "/CN=Societ\\xC3\\xA0 \\xE2\\x82\\xAC \\xF0\\x9F\\x94\\x91")
        << QStringList { QStringLiteral("Serial N.:  03  Status: Valid....   Subject: /CN=Società € 🔑") };
    // The revocation date and reason in the third field appear nowhere in the row text.
    QTest::newRow("revocation date and reason field") << QByteArray("R\t27\t261212000000Z,keyCompromise\t05\tunknown\t/CN=r\n")
                                                      << QStringList { QStringLiteral("Serial N.:  05  Status: Revoked..   Subject: /CN=r") };
}

// load() fills the model from index.txt, and both count() and rowCount() must agree with the
// expected rows.
void TestCertificateList::rowTexts()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(rows(model), expected);
    QCOMPARE(model.rowCount(), expected.size());
}

// A line with fewer than six fields, here one with five fields or an empty line, throws a Failure
// that names the line counted from one. The rows before it stay loaded, and the row after it is
// not read.
void TestCertificateList::malformedLineKeepsTheRowsBeforeIt()
{
    TestFolder folder(TestFolder::Content::Empty);
    for (const QByteArray& bad : { QByteArray("V\t27\t\t02\tunknown\n"), QByteArray("\n") }) {
        folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a") + bad + line("V", "03", "/CN=c"));
        CertificateListModel model;
        try {
            model.load(folder.path(QStringLiteral("index.txt")));
            QFAIL("a line with fewer than six fields must fail");
        } catch (const Failure& failure) {
            QVERIFY2(failure.description().startsWith(QStringLiteral("Line 2 of ")), qPrintable(failure.description()));
        }
        QCOMPARE(rows(model), QStringList { QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=a") });
    }
}

// A file that cannot be read throws, and the rows from the earlier load stay as they were.
void TestCertificateList::missingFileLeavesTheListAsItWas()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    folder.remove(QStringLiteral("index.txt"));
    QVERIFY_THROWS_EXCEPTION(Failure, model.load(folder.path(QStringLiteral("index.txt"))));
    QCOMPARE(model.count(), 1);
}

// Half a million lines (about 18 MB) are also past the size from which the file is read into
// memory backed by huge pages.
void TestCertificateList::manyLinesHaveNoLimit()
{
    TestFolder folder(TestFolder::Content::Empty);
    QByteArray content;
    // Serials run upward from 1 in upper-case hex, padded to at least two digits. Each line is 32
    // bytes plus the serial, 34 to 37 bytes in all, so the file comes to about 18 MB.
    for (int i = 0; i < 500000; ++i)
        content += line("V", QByteArray::number(i + 1, 16).toUpper().rightJustified(2, '0').constData(), "/CN=x");
    // Keeps the content above 16 MiB even if the line format changes.
    QVERIFY(content.size() > 16 * 1024 * 1024);
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(model.count(), 500000);
    // Row 39999 holds serial 40000, which is 9C40 in hex, and row 499999 holds 500000, which is
    // 7A120.
    QCOMPARE(model.rowText(39999), QStringLiteral("Serial N.:  9C40  Status: Valid....   Subject: /CN=x"));
    QCOMPARE(model.rowText(499999), QStringLiteral("Serial N.:  7A120  Status: Valid....   Subject: /CN=x"));
    // content() must give back the file's bytes unchanged.
    QVERIFY(model.content() == content);
}

// The search compares the bytes of plain rows directly; every other row must be noted, wherever
// the byte that makes it so lies.
void TestCertificateList::rowsWhoseTextIsNotTheirBytes()
{
    QByteArray content;
    std::vector<quint32> expected;
    // Records the 0-based index of each line expected not to be plain, taken as the number of LFs
    // already in the content before the line is added.
    auto add = [&](const QByteArray& line, bool plain) {
        if (!plain)
            expected.push_back(quint32(std::count(content.cbegin(), content.cend(), '\n')));
        content += line;
    };
    // For each position in a 19-byte subject, four lines put a backslash or one of three bytes
    // above 127 at that position. A fifth line holds only that many 'a's, so it is empty at
    // position 0, and it stays plain.
    for (int position = 0; position < 19; ++position) {
        for (char odd : { '\\', '\xC3', '\x80', '\xFF' }) {
            QByteArray subject(19, 'a');
            subject[position] = odd;
            add(line("V", "01", subject.constData()), false);
        }
        add(line("V", "01", QByteArray(position, 'a').constData()), true);
    }
    // Odd bytes in the status letter or in the serial also make a row not plain.
    add(line("\xC3\xA9", "02", "/CN=a"), false);
    add(line("V", "0\xC3\xA9", "/CN=a"), false);
    add(line("V", "0\\", "/CN=a"), false);
    // This row stays plain although its end date and file name fields hold bytes above 127 and a
    // seventh field holds a backslash escape, so odd bytes in those fields do not count.
    add(QByteArray("V\t27\xC3\xA9\t\t03\tunknown \xC3\xA9\t/CN=a\t\\x41 after the subject\n"), true);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    // The not-plain rows must be exactly these indices, in increasing order.
    QCOMPARE(model.rowsNotPlain(), expected);
}

// OpenSSL keeps V until `openssl ca -updatedb`: a valid or suspended certificate past its end date
// lists as expired.
void TestCertificateList::expiredWhateverTheLetterSays_data()
{
    QTest::addColumn<QByteArray>("letter");
    QTest::addColumn<QByteArray>("endDate");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("word");
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);
    // Both twelve-digit UTCTime and fourteen-digit GeneralizedTime are read. Two-digit years 50 to
    // 99 fall in the 1900s and 00 to 49 in the 2000s, as the rows for 99, 50 and 49 show.
    QTest::newRow("valid, UTCTime past") << QByteArray("V") << QByteArray("201231235959Z") << now << "Expired..";
    QTest::newRow("valid, UTCTime future") << QByteArray("V") << QByteArray("491231235959Z") << now << "Valid....";
    QTest::newRow("valid, GeneralizedTime past") << QByteArray("V") << QByteArray("20200101000000Z") << now << "Expired..";
    QTest::newRow("valid, GeneralizedTime future") << QByteArray("V") << QByteArray("20600101000000Z") << now << "Valid....";
    QTest::newRow("valid, 99 is 1999") << QByteArray("V") << QByteArray("991231235959Z") << now << "Expired..";
    QTest::newRow("valid, 50 is 1950") << QByteArray("V") << QByteArray("500101000000Z") << now << "Expired..";
    // An end date equal to now already counts as expired, while one second later is still valid.
    QTest::newRow("valid, ends now") << QByteArray("V") << QByteArray("261213100000Z") << now << "Expired..";
    QTest::newRow("valid, ends a second later") << QByteArray("V") << QByteArray("261213100001Z") << now << "Valid....";
    QTest::newRow("valid, 2049 seen from 2050") << QByteArray("V") << QByteArray("491231235959Z")
                                                << QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::UTC) << "Expired..";
    QTest::newRow("valid, 2060 seen from 2050") << QByteArray("V") << QByteArray("20600101000000Z")
                                                << QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::UTC) << "Valid....";
    // A date of any other length, or one containing a non-digit, is not read, and the letter's
    // word stands.
    QTest::newRow("valid, date of neither form") << QByteArray("V") << QByteArray("2012312359Z") << now << "Valid....";
    QTest::newRow("valid, date not digits") << QByteArray("V") << QByteArray("20123123595xZ") << now << "Valid....";
    // A suspended certificate past its end is listed as expired too, while R stays revoked and E
    // stays expired whatever the date.
    QTest::newRow("suspended, past") << QByteArray("S") << QByteArray("201231235959Z") << now << "Expired..";
    QTest::newRow("suspended, future") << QByteArray("S") << QByteArray("491231235959Z") << now << "Suspend..";
    QTest::newRow("expired, future") << QByteArray("E") << QByteArray("491231235959Z") << now << "Expired..";
    QTest::newRow("revoked, past") << QByteArray("R") << QByteArray("201231235959Z") << now << "Revoked..";
    QTest::newRow("revoked, future") << QByteArray("R") << QByteArray("491231235959Z") << now << "Revoked..";
    // An unknown letter is shown as it stands, even when the date is past.
    QTest::newRow("other letter, past") << QByteArray("X") << QByteArray("201231235959Z") << now << "X";
}

void TestCertificateList::expiredWhateverTheLetterSays()
{
    QFETCH(QByteArray, letter);
    QFETCH(QByteArray, endDate);
    QFETCH(QDateTime, now);
    QFETCH(QString, word);
    TestFolder folder(TestFolder::Content::Empty);
    // The second row's subject is not plain ASCII, so its text is made the other way.
    folder.write(QStringLiteral("index.txt"),
        letter + "\t" + endDate + "\t\t0A\tunknown\t/CN=a\n" + letter + "\t" + endDate
            + "\t\t0B\tunknown\t/CN=Zo\\xC3\\xAB\n");
    CertificateListModel model;
    // load() takes the time to compare end dates against, here the fixed now of the data row.
    model.load(folder.path(QStringLiteral("index.txt")), now);
    QCOMPARE(rows(model),
        QStringList({ QStringLiteral("Serial N.:  0A  Status: ") + word + QStringLiteral("   Subject: /CN=a"),
            QStringLiteral("Serial N.:  0B  Status: ") + word + QStringLiteral("   Subject: /CN=Zoë") }));
    // isExpired is true only where the date turned a V or S row into Expired. A row whose letter
    // is already E gives false.
    QCOMPARE(model.isExpired(0), word == QStringLiteral("Expired..") && letter != "E");
    // Only the second row, index 1, has escapes, so it is the only row that is not plain.
    QCOMPARE(model.rowsNotPlain(), std::vector<quint32> { 1 });
}

void TestCertificateList::endDatesInSight()
{
    using Standing = CertificateListModel::Standing;
    struct Case {
        QByteArray line;
        Standing standing;
        QString note;
    };
    // With the time passed to load(), a valid row ends soon when its end is at most 30 days away,
    // so exactly 30 days counts and one second more does not. The day counts match rounding to the
    // nearest whole day: 18 days 14 hours shows as 19, 30 days and a second as 30, and about
    // 2172.4 days ago as 2172.
    const QList<Case> cases = {
        { "V\t270102100000Z\t\t01\tunknown\t/CN=soon\n", Standing::EndingSoon,
            "Ends within 30 days: on 2027-01-02 10:00 UTC, in 20 days." },
        { "V\t270112100000Z\t\t02\tunknown\t/CN=thirty days\n", Standing::EndingSoon,
            "Ends within 30 days: on 2027-01-12 10:00 UTC, in 30 days." },
        { "V\t270112100001Z\t\t03\tunknown\t/CN=a second more\n", Standing::Valid,
            "Ends on 2027-01-12 10:00 UTC, in 30 days." },
        { "V\t20300101000000Z\t\t04\tunknown\t/CN=far\n", Standing::Valid,
            "Ends on 2030-01-01 00:00 UTC, in 1115 days." },
        { "V\t201231235959Z\t\t05\tunknown\t/CN=past\n", Standing::Expired,
            "Expired: ended on 2020-12-31 23:59 UTC, 2172 days ago." },
        { "E\t250601000000Z\t\t06\tunknown\t/CN=expired\n", Standing::Expired,
            "Expired: ended on 2025-06-01 00:00 UTC, 560 days ago." },
        { "R\t270101000000Z\t250101000000Z,keyCompromise\t07\tunknown\t/CN=revoked\n", Standing::Revoked,
            "Revoked. End date 2027-01-01 00:00 UTC, in 19 days." },
        { "S\t270101000000Z\t\t08\tunknown\t/CN=suspended\n", Standing::Suspended,
            "Suspended. Ends on 2027-01-01 00:00 UTC, in 19 days." },
        { "V\t2701011200Z\t\t09\tunknown\t/CN=odd date\n", Standing::Valid, "End date unknown." },
    };
    QByteArray database;
    for (const Case& each : cases)
        database += each.line;
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), database);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")), QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC));
    // Only the two valid rows within 30 days count. The revoked and suspended rows that end in 19
    // days do not.
    QCOMPARE(model.endingSoonCount(), 2);
    for (int row = 0; row < int(cases.size()); ++row) {
        const QModelIndex index = model.index(row);
        // StandingRole gives the standing as an int, which is cast back here to compare it.
        QCOMPARE(Standing(model.data(index, CertificateListModel::StandingRole).toInt()), cases[row].standing);
        QCOMPARE(model.data(index, Qt::ToolTipRole).toString(), cases[row].note);
        // A screen reader hears the row text as it stands, and the same words as its description.
        QCOMPARE(model.data(index, Qt::AccessibleDescriptionRole).toString(), cases[row].note);
        // The displayed text is the same as rowText().
        QCOMPARE(model.data(index, Qt::DisplayRole).toString(), model.rowText(row));
    }
}

// The CA certificate's end is read from its DER at start-up: what is not a certificate gives no date.
void TestCertificateList::certificateEndOfWhatIsNoCertificate()
{
    const QByteArray begin = "-----BEGIN CERTIFICATE-----\n";
    const QByteArray end = "-----END CERTIFICATE-----\n";
    // Short or malformed DER byte strings, including an empty one, are each base64-encoded between
    // PEM markers. None of them yields a valid date, whether the closing marker is there or the
    // text stops right after the base64.
    for (const QByteArray& der : { QByteArray(), QByteArray("\x30"), QByteArray("\x30\x84\xff\xff\xff\xff", 6),
             QByteArray("\x30\x03\x30\x01\x02", 5), QByteArray("\x30\x04\x30\x02\xa0\x00", 6),
             QByteArray("\x30\x80\x30\x80\x00\x00", 6) }) {
        QVERIFY(!CertificateEnd::of(begin + der.toBase64() + "\n" + end).isValid());
        QVERIFY(!CertificateEnd::of(begin + der.toBase64()).isValid());
    }
    // A path that cannot be opened also gives an invalid date.
    QVERIFY(!CertificateEnd::ofFile(QStringLiteral("/nonexistent/cacert.pem")).isValid());
}

// A change this program made is shown from the lines it wrote, with the same rows, marks, notes,
// counts and search data as a load of the changed file.
void TestCertificateList::editShowsWhatALoadWouldShow_data()
{
    // Each data row gives the serial whose line is replaced (empty when lines are only added), the
    // new lines, and the whole file as it reads after that change.
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("changed");
    const QByteArray added = "V\t271213100000Z\t\t05\tunknown\t/CN=new\n";
    QTest::newRow("one line added") << QByteArray() << added << editedDatabase + added;
    const QByteArray escaped = "V\t270105000000Z\t\t05\tunknown\t/CN=n\\xC3\\xA9e soon\n";
    QTest::newRow("two lines added, one with escapes") << QByteArray() << added + escaped << editedDatabase + added + escaped;
    for (const char* serial : { "01", "02", "03", "04" }) {
        // For each serial, the lines are split out and the empty piece after the last LF is
        // dropped. The line whose fourth field matches the serial gets the letter R and, in its
        // third field, a revocation date with a reason.
        QByteArrayList lines = editedDatabase.split('\n');
        lines.removeLast();
        QByteArray revoked;
        for (QByteArray& line : lines) {
            if (line.split('\t').at(3) == serial) {
                line.replace(0, 1, "R");
                line.replace("Z\t\t", "Z\t261213100000Z,superseded\t");
                revoked = line + '\n';
            }
        }
        // revoked holds just the changed line, while the full file keeps the other lines in place.
        QTest::newRow(QByteArray("revoked ") + serial) << QByteArray(serial) << revoked << lines.join('\n') + '\n';
    }
}

void TestCertificateList::editShowsWhatALoadWouldShow()
{
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, changed);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), editedDatabase);
    CertificateListModel edited;
    edited.load(folder.path(QStringLiteral("index.txt")), listedAt);
    // apply() must accept the edit. The first two DatabaseEdit fields are left empty in every call
    // here.
    QVERIFY(edited.apply(DatabaseEdit { {}, {}, serial, lines }));
    // A second edit builds on the first.
    const QByteArray later = "V\t271213100000Z\t\t06\tunknown\t/CN=later\n";
    // A second edit with no serial appends one more line on top of the result of the first.
    QVERIFY(edited.apply(DatabaseEdit { {}, {}, {}, later }));

    // The reference model loads a file holding the same changes, read with the same time, and must
    // show exactly the same rows, notes, counts and not-plain rows.
    folder.write(QStringLiteral("index.txt"), changed + later);
    CertificateListModel loaded;
    loaded.load(folder.path(QStringLiteral("index.txt")), listedAt);
    QCOMPARE(shown(edited), shown(loaded));
}

// The list is then read again by its caller; until then it shows what it showed.
void TestCertificateList::editThatCannotBeShownLeavesTheRows_data()
{
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("lines");
    const QByteArray added = "V\t271213100000Z\t\t05\tunknown\t/CN=new\n";
    // Each case must be refused: a serial missing from the list, new lines without a final LF or
    // with five fields, two lines for one serial, and a file whose loaded text stops at a CR or
    // ends without LF.
    QTest::newRow("serial not listed") << editedDatabase << QByteArray("0A") << added;
    QTest::newRow("line without LF") << editedDatabase << QByteArray() << added.chopped(1);
    QTest::newRow("line of five fields") << editedDatabase << QByteArray() << QByteArray("V\t27\t\t05\tunknown\n");
    QTest::newRow("two lines for one serial") << editedDatabase << QByteArray("01") << added + added;
    // The load stops at the CR, so the model's rows do not cover the whole file.
    QTest::newRow("file read up to a CR") << editedDatabase + "\r" + added << QByteArray() << added;
    // The unterminated last line is not a row in the model, and the edit after it is refused.
    QTest::newRow("file ending without LF") << editedDatabase + added.chopped(1) << QByteArray() << added;
}

void TestCertificateList::editThatCannotBeShownLeavesTheRows()
{
    QFETCH(QByteArray, database);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, lines);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), database);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")), listedAt);
    const QStringList before = shown(model);
    // A refused apply() returns false and leaves every row, note and count, and the not-plain
    // list, as they were.
    QVERIFY(!model.apply(DatabaseEdit { {}, {}, serial, lines }));
    QCOMPARE(shown(model), before);
}

QTEST_GUILESS_MAIN(TestCertificateList)
#include "tst_certificatelist.moc"
