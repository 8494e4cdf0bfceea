// What a typed field must be to reach a certificate as typed: control characters and limits.
#include "core/config/FieldRules.h"
#include "core/config/SubjectFields.h"

#include <QTest>

namespace {
SubjectFields acceptedFields()
{
    return { QStringLiteral("GB"), QStringLiteral("Acme"), QStringLiteral("Sales"), QStringLiteral("www.acme.example"),
        QStringLiteral("a@acme.example") };
}

// Expected refusal for a line feed or a carriage return. QCOMPARE matches it exactly, so it must
// equal FieldRules' text character for character.
const QString lineBreak = QStringLiteral("A field holds a line break, which a configuration file cannot take: please "
                                         "remove it. Nothing was saved.");
// Expected refusal for every other control character. The rows below show that \n and \r get
// lineBreak instead of this text.
const QString control = QStringLiteral("A field holds a tab or another control character, which a certificate cannot "
                                       "take as typed: please remove it. Nothing was saved.");
// Expected refusal for a country that is not two letters after trimming, as the rows of
// subjectLimits_data show.
const QString country = QStringLiteral("The country must be a code of two letters, such as GB. Nothing was saved.");

// Builds the common-name refusal around the UTF-8 byte count of the trimmed text. For example, 33
// copies of é are 33 × 2 = 66 bytes, which gives commonNameBytes(66).
QString commonNameBytes(int bytes)
{
    return QStringLiteral("The common name takes %1 bytes, more than the 64 that OpenSSL takes (a letter with an "
                          "accent or another character beyond ASCII takes two to four bytes). Please shorten it. "
                          "Nothing was saved.")
        .arg(bytes);
}

// Builds the refusal for a field over its character limit. The count is in characters, not bytes:
// 65 copies of é are 130 bytes but are reported as 65.
QString tooMany(const char* field, int count, int limit)
{
    return QStringLiteral("The %1 has %2 characters, more than the %3 that a certificate takes. Please shorten it. "
                          "Nothing was saved.")
        .arg(QLatin1String(field))
        .arg(count)
        .arg(limit);
}

// The three strings take 2, 3 and 4 bytes in UTF-8. The rows below repeat them to land exactly on,
// or just past, the 64-byte limit of the common name.
const QString twoBytes = QStringLiteral("é"); // U+00E9
const QString threeBytes = QStringLiteral("€"); // U+20AC
const QString fourBytes = QString::fromUtf8("\xF0\x9F\x94\x91"); // U+1F511, two UTF-16 units
} // namespace

// Qt Test runs each slot once per row that its _data method adds, and QFETCH reads that row's
// columns into locals.
class TestFieldRules : public QObject {
    Q_OBJECT

private slots:
    void controlCharacters_data();
    void controlCharacters();
    void subjectLimits_data();
    void subjectLimits();
};

// An empty refusal column means the text is accepted. The "plain" row shows that quotes, #, $ and
// backslashes pass.
void TestFieldRules::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("plain") << QStringLiteral("Acme's \"Best\" # 1 $bar C:\\temp\\") << QString();
    QTest::newRow("beyond ASCII") << twoBytes + threeBytes + fourBytes << QString();
    // U+2028 is accepted and is not reported as a line break, so only \n and \r count as line
    // ends.
    QTest::newRow("line separator is no line end to OpenSSL") << QStringLiteral("a\u2028b") << QString();
    // Without the refusal, the newline would let "[ section ]" start a line of its own in the
    // configuration file.
    QTest::newRow("line feed") << QStringLiteral("Acme\n[ section ]") << lineBreak;
    QTest::newRow("carriage return") << QStringLiteral("Acme\r") << lineBreak;
    QTest::newRow("tab") << QStringLiteral("\tAcme") << control;
    // NUL is appended as QChar(0) so that it sits in the middle of the string.
    QTest::newRow("NUL") << QStringLiteral("Ac") + QChar(0) + QStringLiteral("me") << control;
    QTest::newRow("DEL") << QStringLiteral("Acme\x7f") << control;
    // U+0085 is refused with the control text, not the line-break text, even though it is named
    // "next line".
    QTest::newRow("next line (C1)") << QStringLiteral("Acme\u0085") << control;
}

// The same text is checked on its own, then in each of the five subject fields in turn. The
// subject check must give the same refusal whatever field holds it. The country row passes even
// with text like "Acme's…", so this check looks at control characters only, not at the country
// rule.
void TestFieldRules::controlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QCOMPARE(FieldRules::controlCharacters(text), refusal);
    for (QString SubjectFields::*field : { &SubjectFields::country, &SubjectFields::organization, &SubjectFields::unit,
             &SubjectFields::commonName, &SubjectFields::email }) {
        // A fresh copy on each pass, so exactly one field carries the text and the previous
        // field's text does not linger.
        SubjectFields fields = acceptedFields();
        fields.*field = text;
        QCOMPARE(FieldRules::subjectControlCharacters(fields), refusal);
    }
}

// Each row puts its text into one field of an otherwise accepted subject. An empty refusal means
// subjectLimits accepts it.
void TestFieldRules::subjectLimits_data()
{
    QTest::addColumn<int>("field"); // 0..4: country, company, department, common name, e-mail
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("country GB") << 0 << QStringLiteral("GB") << QString();
    QTest::newRow("country in small letters") << 0 << QStringLiteral("gb") << QString();
    // Case and blanks around the code are accepted, so the country is checked after trimming and
    // without regard to case.
    QTest::newRow("country with blanks around") << 0 << QStringLiteral(" GB ") << QString();
    QTest::newRow("country of one letter") << 0 << QStringLiteral("G") << country;
    QTest::newRow("country of three letters") << 0 << QStringLiteral("GBR") << country;
    QTest::newRow("country with a digit") << 0 << QStringLiteral("G1") << country;
    QTest::newRow("country beyond ASCII") << 0 << QStringLiteral("ÉU") << country;
    QTest::newRow("country with a blank inside") << 0 << QStringLiteral("G B") << country;
    // An empty country gives no refusal here; a missing value is reported elsewhere.
    QTest::newRow("empty country is left to the required check") << 0 << QString() << QString();

    // The common name may take 64 bytes but not 65.
    QTest::newRow("common name of 64 bytes") << 3 << QString(64, QLatin1Char('a')) << QString();
    QTest::newRow("common name of 65 bytes") << 3 << QString(65, QLatin1Char('a')) << commonNameBytes(65);
    // 2 + 64 + 2 = 68 characters, but only the trimmed 64 bytes count, so the row is accepted.
    QTest::newRow("blanks around do not count")
        << 3 << QStringLiteral("  ") + QString(64, QLatin1Char('a')) + QStringLiteral("  ") << QString();
    // 32 × 2 = 64 bytes passes. 33 × 2 = 66 is refused.
    QTest::newRow("32 two-byte letters") << 3 << twoBytes.repeated(32) << QString();
    QTest::newRow("33 two-byte letters") << 3 << twoBytes.repeated(33) << commonNameBytes(66);
    // 21 × 3 + 1 = 64 bytes passes. 22 × 3 = 66 is refused.
    QTest::newRow("21 three-byte characters and a letter") << 3 << threeBytes.repeated(21) + QStringLiteral("a")
                                                           << QString();
    QTest::newRow("22 three-byte characters") << 3 << threeBytes.repeated(22) << commonNameBytes(66);
    // 16 × 4 = 64 bytes passes. One more letter makes 65, which is refused.
    QTest::newRow("16 four-byte characters") << 3 << fourBytes.repeated(16) << QString();
    QTest::newRow("16 four-byte characters and a letter") << 3 << fourBytes.repeated(16) + QStringLiteral("a")
                                                          << commonNameBytes(65);

    // 64 four-byte characters are 256 bytes and 128 UTF-16 units, yet they pass. So the company
    // limit counts whole characters, not bytes or UTF-16 units.
    QTest::newRow("company of 64 characters beyond ASCII") << 1 << fourBytes.repeated(64) << QString();
    QTest::newRow("company of 65 characters") << 1 << twoBytes.repeated(65) << tooMany("company name", 65, 64);
    QTest::newRow("department of 64 characters") << 2 << QString(64, QLatin1Char('d')) << QString();
    QTest::newRow("department of 65 characters")
        << 2 << QString(65, QLatin1Char('d')) << tooMany("department name", 65, 64);

    // 120 + 8 characters of "@x.examp" = 128, the limit. The next row's 121 + 8 = 129 is refused.
    QTest::newRow("e-mail of 128 characters") << 4 << QString(120, QLatin1Char('e')) + QStringLiteral("@x.examp")
                                              << QString();
    QTest::newRow("e-mail of 129 characters") << 4 << QString(121, QLatin1Char('e')) + QStringLiteral("@x.examp")
                                              << tooMany("e-mail address", 129, 128);
    // Refused for the non-ASCII letter alone, even though its 15 characters are far below the
    // limit.
    QTest::newRow("e-mail beyond ASCII") << 4 << QStringLiteral("zoë@example.com")
                                         << QStringLiteral("The e-mail address may hold ASCII characters only (no "
                                                           "letters with accents and no other characters beyond "
                                                           "ASCII). Nothing was saved.");
}

// The field column indexes boxes, whose order must match the 0..4 list in subjectLimits_data.
void TestFieldRules::subjectLimits()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    SubjectFields fields = acceptedFields();
    QString* const boxes[] = { &fields.country, &fields.organization, &fields.unit, &fields.commonName, &fields.email };
    *boxes[field] = text;
    QCOMPARE(FieldRules::subjectLimits(fields), refusal);
}

// Builds main() on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
