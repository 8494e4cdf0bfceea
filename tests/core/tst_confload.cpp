// Loading configuration files into the line table and the subject fields; the default validity.
#include "core/Failure.h"
#include "core/config/ConfLoad.h"
#include "core/config/SubjectFields.h"
#include "support/TestFolder.h"

#include <QTest>

namespace {

// Writes small configuration texts into a TestFolder and checks how ConfLoad::load fills a
// ConfTable and a SubjectFields, and how ConfLoad::readValidity reads default_days. The table is
// read up to lastEntry, the index of the last stored line. entries holds keys or whole comment
// lines, values holds the text after a single equal sign, and afterFirstEqual holds everything
// after the first one. designTexts gives each field a placeholder, so a test can tell which fields
// a load changed. description turns a thrown Failure into its text so that failures compare as
// strings. Several tests also check what the table holds after a failure.
QStringList storedKeys(const ConfTable& table)
{
    QStringList keys;
    // The range is inclusive up to lastEntry, so an empty table, with lastEntry -1, gives an empty
    // list.
    for (int i = 0; i <= table.lastEntry; ++i)
        keys.append(table.entries[i]);
    return keys;
}

QStringList storedValues(const ConfTable& table)
{
    QStringList values;
    for (int i = 0; i <= table.lastEntry; ++i)
        values.append(table.values[i]);
    return values;
}

// Placeholders in field order: country, organization, unit, common name, email. A field still
// holding its placeholder was not touched by the load.
SubjectFields designTexts()
{
    return { QStringLiteral("D2"), QStringLiteral("D4"), QStringLiteral("D6"), QStringLiteral("D8"), QStringLiteral("D10") };
}

// Returns the Failure's description, or "(no failure)" when nothing is thrown; other exception
// types pass through to the test.
QString description(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.description();
    }
    return QStringLiteral("(no failure)");
}

QByteArray numberedLines(int count)
{
    QByteArray content;
    // Each key line is followed by a blank line, so a file has count non-blank lines but twice as
    // many line ends. For example, 2 gives "key0 = 0", a blank line, "key1 = 1" and a blank line.
    for (int i = 0; i < count; ++i)
        content += "key" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\r\n\r\n";
    return content;
}

} // namespace

class TestConfLoad : public QObject {
    Q_OBJECT

private slots:
    void storesCommentAndKeyLines_data();
    void storesCommentAndKeyLines();
    void fillsTheFields_data();
    void fillsTheFields();
    void tableKeepsTheFileText();
    void capacity_data();
    void capacity();
    void fieldKeyWithoutEqualSignFailsAfterEarlierLines();
    void missingFileLeavesTheTable();
    void defaultDaysOfTheSuppliedFile();
    void defaultDays_data();
    void defaultDays();
    void defaultDaysFailures_data();
    void defaultDaysFailures();
};

void TestConfLoad::storesCommentAndKeyLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    // Taken together, the rows show these rules. Blank and all-space lines take no slot. Keys and
    // values lose their spaces but keep tabs. Lines starting with # are stored whole and
    // untrimmed, with no value. Two equal signs, none, or nothing after the sign give an empty
    // value. LF and CRLF ends both work, and a last line without an end still counts.
    QTest::newRow("blank lines take no slot") << QByteArray("[ ca ]\r\n\r\n   \r\ndefault_ca = CA_default\r\n")
                                              << QStringList { "[ ca ]", "default_ca" } << QStringList { "", "CA_default" };
    QTest::newRow("spacing does not survive") << QByteArray("   dir   =   .   \r\n") << QStringList { "dir" }
                                              << QStringList { "." };
    QTest::newRow("comment keeps its blanks") << QByteArray("   # a note = 1  \r\nx = 1\r\n")
                                              << QStringList { "   # a note = 1  ", "x" } << QStringList { "", "1" };
    QTest::newRow("first line a comment") << QByteArray("# top\r\n[ req ]\r\n") << QStringList { "# top", "[ req ]" }
                                          << QStringList { "", "" };
    QTest::newRow("two equal signs give no value") << QByteArray("x = a = b\r\n") << QStringList { "x" }
                                                   << QStringList { "" };
    QTest::newRow("no equal sign") << QByteArray("  lonely key  \r\n") << QStringList { "lonely key" }
                                   << QStringList { "" };
    QTest::newRow("empty value") << QByteArray("a =\r\n") << QStringList { "a" } << QStringList { "" };
    QTest::newRow("duplicates stay in order") << QByteArray("a = 1\r\na = 2\r\n") << QStringList { "a", "a" }
                                              << QStringList { "1", "2" };
    QTest::newRow("a tab is no blank") << QByteArray("\tkey = v\r\n") << QStringList { "\tkey" } << QStringList { "v" };
    QTest::newRow("LF line ends") << QByteArray("a = 1\nb = 2") << QStringList { "a", "b" } << QStringList { "1", "2" };
    QTest::newRow("empty file") << QByteArray() << QStringList {} << QStringList {};
    QTest::newRow("blank lines only") << QByteArray("\r\n   \r\n\n") << QStringList {} << QStringList {};
}

void TestConfLoad::storesCommentAndKeyLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("t.conf"), content);
    ConfTable table;
    // A stale count shows that load starts the table afresh instead of appending; an empty file
    // must bring it back to -1.
    table.lastEntry = 7; // left from an earlier load
    SubjectFields fields = designTexts();
    ConfLoad::load(table, folder.path(QStringLiteral("t.conf")), fields);
    QCOMPARE(table.lastEntry, int(keys.size()) - 1);
    QCOMPARE(storedKeys(table), keys);
    QCOMPARE(storedValues(table), values);
}

void TestConfLoad::fillsTheFields_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("fields"); // countryBox, companyBox, departmentBox, commonNameBox, emailBox

    QTest::newRow("all five") << QByteArray("[ req_distinguished_name ]\r\ncountryName_default = IT\r\n"
                                            "organizationName_default = Acme\r\n"
                                            "organizationalUnitName_default = Sales\r\n"
                                            "commonName_default = www.acme.example\r\n"
                                            "emailAddress_default = a@acme.example\r\n")
                              << QStringList { "IT", "Acme", "Sales", "www.acme.example", "a@acme.example" };
    QTest::newRow("missing keys keep their text") << QByteArray("commonName_default = only\r\n")
                                                  << QStringList { "D2", "D4", "D6", "only", "D10" };
    // Section headers do not scope field keys: a later section's key replaces an earlier one.
    QTest::newRow("the last occurrence wins")
        << QByteArray("[ a ]\r\ncountryName_default = IT\r\n[ b ]\r\ncountryName_default = FR\r\n")
        << QStringList { "FR", "D4", "D6", "D8", "D10" };
    QTest::newRow("a field key in a comment puts nothing")
        << QByteArray("#countryName_default = IT\r\n  # commonName_default = x\r\n")
        << QStringList { "D2", "D4", "D6", "D8", "D10" };
    QTest::newRow("an empty value empties the field") << QByteArray("countryName_default =\r\n")
                                                      << QStringList { "", "D4", "D6", "D8", "D10" };
    QTest::newRow("blanks around are trimmed") << QByteArray("  organizationName_default  =   Acme Ltd   \r\n")
                                               << QStringList { "D2", "Acme Ltd", "D6", "D8", "D10" };
    // In the file the text reads O\'Brien \"Best\" \# 1 \$bar C:\\temp\\, and each backslash pair
    // becomes the character after the backslash.
    QTest::newRow("escapes are undone")
        << QByteArray("organizationName_default = O\\'Brien \\\"Best\\\" \\# 1 \\$bar C:\\\\temp\\\\\r\n")
        << QStringList { "D2", "O'Brien \"Best\" # 1 $bar C:\\temp\\", "D6", "D8", "D10" };
    QTest::newRow("equal signs stay in the value") << QByteArray("commonName_default = a=b = c\r\n")
                                                   << QStringList { "D2", "D4", "D6", "a=b = c", "D10" };
    // Field keys match case-sensitively, so this line fills nothing.
    QTest::newRow("keys differ by case") << QByteArray("CountryName_default = IT\r\n")
                                         << QStringList { "D2", "D4", "D6", "D8", "D10" };
}

void TestConfLoad::fillsTheFields()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("t.conf"), content);
    ConfTable table;
    SubjectFields loaded = designTexts();
    ConfLoad::load(table, folder.path(QStringLiteral("t.conf")), loaded);
    QCOMPARE((QStringList { loaded.country, loaded.organization, loaded.unit, loaded.commonName, loaded.email }), fields);
}

// The table keeps the raw text. values keeps the escapes, and a line with a second equal sign has
// an empty values entry while afterFirstEqual holds "a=b". Only the field gets the unescaped text.
void TestConfLoad::tableKeepsTheFileText()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("t.conf"), "organizationName_default = O\\'Brien\r\ncommonName_default = a=b\r\n");
    ConfTable table;
    SubjectFields fields;
    ConfLoad::load(table, folder.path(QStringLiteral("t.conf")), fields);
    QCOMPARE(table.values[0], QStringLiteral("O\\'Brien"));
    QCOMPARE(table.afterFirstEqual[0], std::optional<QString>(QStringLiteral("O\\'Brien")));
    QCOMPARE(table.values[1], QString());
    QCOMPARE(table.afterFirstEqual[1], std::optional<QString>(QStringLiteral("a=b")));
    QCOMPARE(fields.organization, QStringLiteral("O'Brien"));
}

void TestConfLoad::capacity_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("loads");
    // 151 non-blank lines fill indexes 0 to 150; a 152nd throws.
    QTest::newRow("151 lines") << 151 << true;
    QTest::newRow("152 lines") << 152 << false;
}

void TestConfLoad::capacity()
{
    QFETCH(int, lines);
    QFETCH(bool, loads);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("t.conf"), numberedLines(lines));
    const QString path = folder.path(QStringLiteral("t.conf"));
    ConfTable table;
    SubjectFields fields;
    // The lambda captures by reference, so the table can be inspected after a throw.
    const QString outcome = description([&] { ConfLoad::load(table, path, fields); });
    QCOMPARE(outcome,
        loads ? QStringLiteral("(no failure)")
              : QStringLiteral("%1 has more than 151 lines that are not blank, which is more than Tessaro can load.")
                    .arg(path));
    // Both rows end with key150 at index 150, so on overflow the lines before the extra one stay
    // stored.
    QCOMPARE(table.lastEntry, 150);
    QCOMPARE(table.entries[150], QStringLiteral("key150"));
}

void TestConfLoad::fieldKeyWithoutEqualSignFailsAfterEarlierLines()
{
    TestFolder folder(TestFolder::Content::Empty);
    // A field key alone on a line, with no equal sign, throws while fields are being filled. The
    // table keeps the two earlier lines, the comment among them, and the country placeholder is
    // not touched.
    folder.write(QStringLiteral("t.conf"), "a = 1\r\n# note\r\n  countryName_default  \r\nb = 2\r\n");
    const QString path = folder.path(QStringLiteral("t.conf"));
    ConfTable table;
    SubjectFields fields = designTexts();
    QCOMPARE(description([&] { ConfLoad::load(table, path, fields); }),
        QStringLiteral("The line \"countryName_default\" of %1 has no \"=\".").arg(path));
    QCOMPARE(table.lastEntry, 1);
    QCOMPARE(storedKeys(table), (QStringList { "a", "# note" }));
    QCOMPARE(fields.country, QStringLiteral("D2"));

    // Without fields to fill, the same line is an ordinary key line.
    int days = 5;
    // readValidity takes no fields, so it stores all four lines; with no default_days line, days
    // keeps the caller's value.
    ConfLoad::readValidity(table, path, days);
    QCOMPARE(table.lastEntry, 3);
    QCOMPARE(days, 5);
}

void TestConfLoad::missingFileLeavesTheTable()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("t.conf"), "a = 1\r\nb = 2\r\n");
    ConfTable table;
    SubjectFields fields;
    ConfLoad::load(table, folder.path(QStringLiteral("t.conf")), fields);
    const QString missing = folder.path(QStringLiteral("missing.conf"));
    // A missing file throws with the system's error text and leaves the two lines of the earlier
    // load in place.
    QCOMPARE(description([&] { ConfLoad::load(table, missing, fields); }),
        QStringLiteral("Cannot open %1: No such file or directory").arg(missing));
    QCOMPARE(table.lastEntry, 1);
    QCOMPARE(storedKeys(table), (QStringList { "a", "b" }));
}

void TestConfLoad::defaultDaysOfTheSuppliedFile()
{
    // The only test here that uses a full TestFolder, reading the supplied base profile.
    TestFolder folder;
    ConfTable table;
    int days = 0;
    ConfLoad::readValidity(table, folder.path(QStringLiteral("configurations/openssl_base.conf")), days);
    QCOMPARE(days, 10957);
}

void TestConfLoad::defaultDays_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("days");
    // Later default_days lines replace earlier ones across sections. Halves round to even: 2.5
    // gives 2 and 3.5 gives 4. Spaces around the equal sign are ignored. default_crl_days and a
    // commented line do not count, leaving the caller's 42.
    QTest::newRow("the later line wins") << QByteArray("default_days = 365\r\n[ req ]\r\ndefault_days = 730\r\n") << 730;
    QTest::newRow("2.5 rounds to 2") << QByteArray("default_days = 2.5\r\n") << 2;
    QTest::newRow("3.5 rounds to 4") << QByteArray("default_days = 3.5\r\n") << 4;
    QTest::newRow("spacing") << QByteArray("  default_days=   90  \r\n") << 90;
    QTest::newRow("no line keeps the value") << QByteArray("default_crl_days = 30\r\n#default_days = 1\r\n") << 42;
}

void TestConfLoad::defaultDays()
{
    QFETCH(QByteArray, content);
    QFETCH(int, days);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("t.conf"), content);
    ConfTable table;
    // The value kept when no default_days line is found.
    int validityDays = 42;
    ConfLoad::readValidity(table, folder.path(QStringLiteral("t.conf")), validityDays);
    QCOMPARE(validityDays, days);
}

void TestConfLoad::defaultDaysFailures_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("reason"); // %1: the file
    QTest::newRow("abc") << QByteArray("default_days = abc")
                         << QStringLiteral("The default validity (default_days) in %1 cannot be used. \"abc\" is not a number.");
    // The value must fit between -32768 and 32767, so 40000 is rejected even though it is a whole
    // number.
    QTest::newRow("40000") << QByteArray("default_days = 40000")
                           << QStringLiteral("The default validity (default_days) in %1 cannot be used. \"40000\" is out "
                                             "of range: the number must lie between -32768 and 32767.");
    QTest::newRow("empty") << QByteArray("default_days =")
                           << QStringLiteral("The default validity (default_days) in %1 cannot be used. A whole number is "
                                             "required, but none was given.");
    // Unlike other keys in readValidity, default_days with no equal sign fails.
    QTest::newRow("no equal sign") << QByteArray("default_days")
                                   << QStringLiteral("The line \"default_days\" of %1 has no \"=\".");
}

void TestConfLoad::defaultDaysFailures()
{
    QFETCH(QByteArray, badLine);
    QFETCH(QString, reason);
    TestFolder folder(TestFolder::Content::Empty);
    // The bad line is the fifth text line, after a good default_days and a blank line. The checks
    // therefore show that 365 was applied and three lines stored (the blank one takes no slot)
    // before the throw, and that nothing after it, not even z, is stored.
    folder.write(QStringLiteral("t.conf"), "a = 1\r\ndefault_days = 365\r\n\r\n[ req ]\r\n" + badLine + "\r\nz = 9\r\n");
    const QString path = folder.path(QStringLiteral("t.conf"));
    ConfTable table;
    int days = 0;
    QCOMPARE(description([&] { ConfLoad::readValidity(table, path, days); }), reason.arg(path));
    QCOMPARE(storedKeys(table), (QStringList { "a", "default_days", "[ req ]" }));
    QCOMPARE(days, 365);
}

QTEST_GUILESS_MAIN(TestConfLoad)
#include "tst_confload.moc"
