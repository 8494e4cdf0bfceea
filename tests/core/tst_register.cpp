// Reading list rows back, and the search over the list.
#include "core/database/CertificateListModel.h"
#include "core/database/CertificateSearch.h"
#include "core/database/RowText.h"
#include "support/TestFolder.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// Builds one tab-separated database row: status, end date, an empty revocation date, serial,
// "unknown" and subject. The default end date lies in 2049.
QByteArray line(const char* status, const char* serial, const char* subject, const char* endDate = "491111000000Z")
{
    return QByteArray(status) + "\t" + endDate + "\t\t" + serial + "\tunknown\t" + subject + "\n";
}

// Every row found walking from the first, with one finder.
QList<int> walk(const CertificateListModel& model, const QString& text)
{
    QList<int> found;
    const CertificateSearch::RowFinder finder(model, text);
    // Each search restarts one row after the last hit, up to count, and ends at the first negative
    // answer.
    for (int row = finder.next(0, model.count()); row >= 0; row = finder.next(row + 1, model.count()))
        found.append(row);
    return found;
}

// The rows whose whole text contains the text, by the plain definition.
QList<int> rowsContaining(const CertificateListModel& model, const QString& text)
{
    QList<int> found;
    for (int row = 0; row < model.count(); ++row) {
        // The reference the finders are compared with: a case-insensitive substring test on each
        // row's full text.
        if (model.rowText(row).contains(text, Qt::CaseInsensitive))
            found.append(row);
    }
    return found;
}

// Rows that try the search's corners: labels in subjects, escaped and raw UTF-8, a backslash that
// escapes nothing, a status letter outside ASCII, an empty subject, a field after the subject.
QByteArray trickyDatabase()
{
    // Rows come out as indices 0 to 11, in the order written here.
    return line("V", "01", "/C=GB/O=Example/CN=Example Root CA") + line("R", "0A", "/CN=server.test")
        + line("V", "10000", "/CN=Zo\\xC3\\xAB") + line("X", "ABCDEF", "/CN=kelvin k/O=Strasse")
        + line("v", "0B", "/CN=ss/O=back\\slash") + line("S", "0C", "")
        + line("E", "0D", "/CN= Subject: twice  Status: Valid....") + line("V", "0E", "/CN=Zo\xC3\xAB raw")
        + line("\xC3\xA9", "0F", "/CN=accented status") + line("V", "10", "/CN=\\xF0\\x9F\\x94\\x91 key")
        + QByteArray("V\t27\t\t11\tunknown\t/CN=eleventh\textra field\n") + line("V", "12", "/CN=a");
}

// Valid and suspended certificates past their end dates (OpenSSL still says V and S), beside ones
// that are not, in both date forms; one of them with an escaped subject.
QByteArray expiryDatabase()
{
    // Rows 0, 2 and 7 are V or S past their end dates, in two-digit and four-digit year forms. Row
    // 5 is revoked and also past its date, and row 3 ends in 2060.
    return line("V", "01", "/CN=old server", "201231235959Z") + line("V", "02", "/CN=new server")
        + line("V", "03", "/CN=Zo\\xC3\\xAB old", "20200101000000Z") + line("V", "04", "/CN=later", "20600101000000Z")
        + line("E", "05", "/CN=e") + line("R", "06", "/CN=r", "201231235959Z") + line("R", "07", "/CN=r2")
        + line("S", "08", "/CN=s", "201231235959Z") + line("S", "09", "/CN=s2");
}
} // namespace

class TestRegister : public QObject {
    Q_OBJECT

private slots:
    void serialOfRow_data();
    void serialOfRow();
    void statusOfRow_data();
    void statusOfRow();
    void search_data();
    void search();
    void searchBounds();
    void searchAsTheRowTextsSay_data();
    void searchAsTheRowTextsSay();
    void searchExpiredRows_data();
    void searchExpiredRows();
    void searchForEveryCharacter();
    void searchForPiecesOfRows();
};

void TestRegister::serialOfRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("serial");
    // The row text shape used throughout: label, serial, padded status word, label, subject.
    const QString tail = QStringLiteral("  Status: Valid....   Subject: /CN=a");
    // Serials are kept as written, with leading zeros, up to 20 hex digits.
    for (const char* serial : { "01", "0A", "0100", "FFFF", "10000", "0123456789ABCDEF0123" })
        QTest::newRow(serial) << QStringLiteral("Serial N.:  ") + QLatin1String(serial) + tail << QString::fromLatin1(serial);
    QTest::newRow("no row selected") << QString() << QString();
    // With the serial field empty, the next label is not taken as the serial.
    QTest::newRow("empty serial field") << QStringLiteral("Serial N.:  ") + tail << QString();
    // "Status:" text inside the subject does not change the serial read from the start.
    QTest::newRow("subject holding the labels")
        << QStringLiteral("Serial N.:  0B  Status: Valid....   Subject: /CN=x  Status: 1234") << QStringLiteral("0B");
}

void TestRegister::serialOfRow()
{
    QFETCH(QString, row);
    QFETCH(QString, serial);
    QCOMPARE(RowText::serial(row), serial);
}

void TestRegister::statusOfRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("status");
    // The status comes from the status field, not from "Revoked.." inside the subject.
    QTest::newRow("valid") << QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=Revoked..") << QStringLiteral("Valid....");
    QTest::newRow("revoked, long serial") << QStringLiteral("Serial N.:  10000  Status: Revoked..   Subject: /CN=a")
                                          << QStringLiteral("Revoked..");
    // An unknown status letter is shown as the letter itself.
    QTest::newRow("other letter") << QStringLiteral("Serial N.:  01  Status: X   Subject: /CN=a") << QStringLiteral("X");
    QTest::newRow("no row") << QString() << QString();
}

void TestRegister::statusOfRow()
{
    QFETCH(QString, row);
    QFETCH(QString, status);
    QCOMPARE(RowText::status(row), status);
}

void TestRegister::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows"); // every row found, walking from the first
    QTest::newRow("subject, any case") << QStringLiteral("example") << QList<int> { 0, 2 };
    QTest::newRow("status word") << QStringLiteral("valid") << QList<int> { 0, 1, 3 };
    QTest::newRow("label of every row") << QStringLiteral("Serial") << QList<int> { 0, 1, 2, 3 };
    // Only row 1 has 0A followed by a blank; 0100 does not contain "0a".
    QTest::newRow("serial") << QStringLiteral("n.:  0a ") << QList<int> { 1 };
    // The escaped subject bytes are decoded to ë before matching, and ë matches Ë.
    QTest::newRow("accented letters, any case") << QStringLiteral("ZOË") << QList<int> { 3 };
    QTest::newRow("across the labels") << QStringLiteral("valid....   subject: /c=gb") << QList<int> { 0 };
    QTest::newRow("empty text finds every row") << QString() << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("nowhere") << QStringLiteral("nowhere") << QList<int> {};
    QTest::newRow("blanks count") << QStringLiteral(" root ca") << QList<int> { 0 };
    // Nothing follows the subject, so a blank after Zoë matches no row.
    QTest::newRow("trailing blank counts") << QStringLiteral("zoë ") << QList<int> {};
}

void TestRegister::search()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"),
        line("V", "01", "/C=GB/O=Example/CN=Example Root CA") + line("V", "0A", "/CN=server.test")
            + line("R", "0100", "/CN=www.EXAMPLE.com") + line("V", "10000", "/CN=Zo\\xC3\\xAB"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QList<int> found;
    // findRow returns the first matching row from start up to but not including end, or -1 if
    // there is none.
    for (int row = CertificateSearch::findRow(model, text, 0, model.count()); row >= 0;
         row = CertificateSearch::findRow(model, text, row + 1, model.count()))
        found.append(row);
    QCOMPARE(found, rows);
}

void TestRegister::searchBounds()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a") + line("V", "02", "/CN=b"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(CertificateSearch::findRow(model, u"cn=", 1, 2), 1);
    QCOMPARE(CertificateSearch::findRow(model, u"cn=", 2, 2), -1);
    QCOMPARE(CertificateSearch::findRow(model, u"cn=b", 0, 1), -1); // the end row is not searched
    // An end past the last row is clamped, so row 1 is still found.
    QCOMPARE(CertificateSearch::findRow(model, u"cn=b", 0, 50), 1);
    // A start past the last row finds nothing, even for empty text.
    QCOMPARE(CertificateSearch::findRow(model, u"", 5, 50), -1);
    CertificateListModel empty;
    QCOMPARE(CertificateSearch::findRow(empty, u"", 0, 0), -1);
}

void TestRegister::searchAsTheRowTextsSay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");
    const QList<int> every { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    QTest::newRow("empty") << QString() << every;
    QTest::newRow("in a subject, other case") << QStringLiteral("EXAMPLE root") << QList<int> { 0 };
    QTest::newRow("a label") << QStringLiteral("serial n.:") << every;
    QTest::newRow("across every label") << QStringLiteral("l N.:  0a  STATUS: revoked..   Subject: /cn=serv")
                                        << QList<int> { 1 };
    QTest::newRow("from the status word into the subject") << QStringLiteral("....   subject: /c=gb/")
                                                           << QList<int> { 0 };
    // Rows 2 and 7 hold Zoë escaped and raw; both show the same decoded text.
    QTest::newRow("from the label into the subject") << QStringLiteral("t: /CN=Z") << QList<int> { 2, 7 };
    QTest::newRow("label text inside a subject") << QStringLiteral("Subject: twice") << QList<int> { 6 };
    // Rows 0, 2, 7, 9, 10 and 11 have status V, and row 6 carries "Status: Valid" in its subject.
    QTest::newRow("a status word in a subject")
        << QStringLiteral("status: valid") << QList<int> { 0, 2, 6, 7, 9, 10, 11 };
    QTest::newRow("a letter as its status") << QStringLiteral("Status: x ") << QList<int> { 3 };
    // Row 4's lower-case v is shown as a letter followed by blanks, not as Valid.....
    QTest::newRow("lower-case status letter") << QStringLiteral("status: V   ") << QList<int> { 4 };
    QTest::newRow("status letter outside ASCII") << QStringLiteral("STATUS: É   SUBJECT") << QList<int> { 8 };
    QTest::newRow("escaped UTF-8 subject") << QStringLiteral("ZOË") << QList<int> { 2, 7 };
    // Escapes are decoded, so their backslash text never appears in a row.
    QTest::newRow("escape text is not in the row") << QStringLiteral("\\xC3") << QList<int> {};
    // "\s" is not an escape, so the backslash stays in the subject text.
    QTest::newRow("a backslash that escapes nothing") << QStringLiteral("K\\SL") << QList<int> { 4 };
    QTest::newRow("letters outside the BMP") << QStringLiteral("🔑 KEY") << QList<int> { 9 };
    QTest::newRow("Kelvin sign folds to k") << QStringLiteral("\u212Aelvin") << QList<int> { 3 };
    QTest::newRow("long s folds to s") << QStringLiteral("\u017F\u017F/") << QList<int> { 4 };
    // Matching folds one character to one, so ß never matches the two letters ss.
    QTest::newRow("sharp s is not ss") << QStringLiteral("stra\u00DFe") << QList<int> {};
    QTest::newRow("serial, every digit") << QStringLiteral("  abcdef  ") << QList<int> { 3 };
    // The subject ends at its TAB, so the extra field is never part of the text.
    QTest::newRow("the subject ends at its TAB") << QStringLiteral("eleventh\textra") << QList<int> {};
    QTest::newRow("a subject's end") << QStringLiteral("CN=eleventh") << QList<int> { 10 };
    QTest::newRow("empty subject") << QStringLiteral("suspend..   subject: ") << QList<int> { 5 };
    QTest::newRow("one character past a row") << QStringLiteral("Subject: /CN=ax") << QList<int> {};
    QTest::newRow("longer than any row") << QString(300, QLatin1Char('a')) << QList<int> {};
    QTest::newRow("the last row whole") << QStringLiteral("serial n.:  12  status: valid....   subject: /cn=a")
                                        << QList<int> { 11 };
}

void TestRegister::searchAsTheRowTextsSay()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), trickyDatabase());
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    // The line with a field after its subject still counts as one row.
    QCOMPARE(model.count(), 12);
    QCOMPARE(rowsContaining(model, text), rows); // the table itself
    QCOMPARE(walk(model, text), rows);
}

void TestRegister::searchExpiredRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");
    // V and S rows past their end dates show Expired.. whatever their letter; row 4 has the letter
    // E.
    QTest::newRow("expired") << QStringLiteral("expired..") << QList<int> { 0, 2, 4, 7 };
    QTest::newRow("valid") << QStringLiteral("VALID") << QList<int> { 1, 3 };
    QTest::newRow("a status letter V") << QStringLiteral("status: v") << QList<int> { 1, 3 };
    QTest::newRow("suspended") << QStringLiteral("suspend..") << QList<int> { 8 };
    // Revoked rows stay Revoked.. whether or not their date has passed.
    QTest::newRow("revoked whatever its date") << QStringLiteral("revoked..") << QList<int> { 5, 6 };
    QTest::newRow("the letter's word is not there") << QStringLiteral("Valid....   Subject: /CN=old") << QList<int> {};
    QTest::newRow("the word that is there") << QStringLiteral("Expired..   Subject: /CN=old") << QList<int> { 0 };
    QTest::newRow("escaped subject") << QStringLiteral("xpired..   subject: /cn=zoë") << QList<int> { 2 };
    QTest::newRow("into the subject") << QStringLiteral("d..   Subject: /CN=s") << QList<int> { 7, 8 };
}

void TestRegister::searchExpiredRows()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), expiryDatabase());
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(rowsContaining(model, text), rows); // the table itself
    QCOMPARE(walk(model, text), rows);
}

// Every character as the text: the rows found are those whose text contains it, whatever Qt folds
// it to.
void TestRegister::searchForEveryCharacter()
{
    TestFolder folder(TestFolder::Content::Empty);
    QByteArray printable;
    // Backslash is left out because in the subject it could start an escape.
    for (char c = '!'; c <= '~'; ++c) {
        if (c != '\\')
            printable.append(c);
    }
    folder.write(QStringLiteral("index.txt"),
        line("V", "01", "/CN=" + printable) + line("R", "02", "/CN=a")
            + line("V", "03", "/CN=Zo\\xC3\\xAB \\xE2\\x84\\xAA")
            + line("\t", "04", "/CN=\x01"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    // Every UTF-16 unit from U+0001 to U+FFFF, lone surrogates included, is searched alone and
    // compared with the reference; a failure names the unit, for example U+212a.
    for (int unit = 1; unit <= 0xFFFF; ++unit) {
        const QString text { QChar(char16_t(unit)) };
        const QList<int> expected = rowsContaining(model, text);
        const QList<int> found = walk(model, text);
        if (found != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(unit, 4, 16, QLatin1Char('0'))));
    }
}

// Pieces cut from the row texts anywhere (over labels, serials and subjects), their letters' case
// changed at random: the search finds exactly the rows that contain them.
void TestRegister::searchForPiecesOfRows()
{
    // A fixed seed makes every run draw the same rows and pieces.
    QRandomGenerator random(20240611);
    const char* subjects[] = { "/C=GB/O=Company Name/CN=www.example.com", "/CN=Zo\\xC3\\xAB", "/CN=a", "",
        "/O=Status: Valid..../CN=serial", "/CN=  Subject: /CN=" };
    const char* statuses[] = { "V", "R", "E", "S", "v", "T" };
    const char* endDates[] = { "491111000000Z", "201231235959Z", "20600101000000Z", "20200101000000Z" };
    QByteArray content;
    for (int i = 0; i < 60; ++i) {
        // Serials run from 1 to 1FFFF, in upper-case hex.
        const QByteArray serial = QByteArray::number(random.bounded(1, 0x20000), 16).toUpper();
        content += line(statuses[random.bounded(6)], serial.constData(), subjects[random.bounded(6)],
            endDates[random.bounded(4)]);
    }
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    for (int round = 0; round < 2000; ++round) {
        const QString row = model.rowText(random.bounded(model.count()));
        const int start = random.bounded(int(row.size()));
        // Pieces are 1 to 39 characters long from a random start; mid stops at the row's end, so
        // pieces near the end are shorter.
        QString text = row.mid(start, random.bounded(1, 40));
        for (QChar& c : text) {
            if (random.bounded(2))
                c = c.isUpper() ? c.toLower() : c.toUpper();
        }
        // About one piece in four gets an x appended, which often makes it match no row.
        if (random.bounded(4) == 0)
            text.append(QLatin1Char('x'));
        QCOMPARE(walk(model, text), rowsContaining(model, text));
    }
}

QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
