// Field values written into OpenSSL configuration files, and whole numbers read from text.
#include "core/Failure.h"
#include "core/config/ConfValue.h"
#include "core/config/WholeNumber.h"

#include <QTest>

// Qt Test runs each slot once for every row that its `_data` twin adds, so each row below is a
// separate case with its own name in the report.
class TestConfValue : public QObject {
    Q_OBJECT

private slots:
    void escapeAndUnescape_data();
    void escapeAndUnescape();
    void unescapeOfHandWrittenText_data();
    void unescapeOfHandWrittenText();
    void lineBreaks_data();
    void lineBreaks();
    void wholeNumbers_data();
    void wholeNumbers();
    void wholeNumberFailures_data();
    void wholeNumberFailures();
};

// Each row must round-trip. The typed text escapes to exactly the written text, and the written
// text unescapes back to the typed text. Backslash, both quote kinds, "#" and "$" gain a
// backslash, while "=" and non-ASCII letters pass through unchanged.
void TestConfValue::escapeAndUnescape_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("Example Ltd") << QStringLiteral("Example Ltd");
    // The trailing backslash of `C:\temp\` becomes two backslashes. Unescape must then read the
    // final pair as one literal backslash, not as an escape of the end of the text.
    QTest::newRow("every special character")
        << QStringLiteral("O'Brien \"Best\" # 1 $bar C:\\temp\\")
        << QStringLiteral("O\\'Brien \\\"Best\\\" \\# 1 \\$bar C:\\\\temp\\\\");
    QTest::newRow("variable") << QStringLiteral("$(dir)/x") << QStringLiteral("\\$(dir)/x");
    QTest::newRow("equal signs need nothing") << QStringLiteral("a=b") << QStringLiteral("a=b");
    // In a URL only the "#" is escaped; "?", "=", ":" and "/" stay as they are.
    QTest::newRow("address") << QStringLiteral("http://x.example/crl?a=1#top")
                             << QStringLiteral("http://x.example/crl?a=1\\#top");
    QTest::newRow("non-ASCII") << QStringLiteral("Zürich €") << QStringLiteral("Zürich €");
    // QString treats a null and an empty string as equal, so an empty result from either direction
    // passes this row.
    QTest::newRow("empty") << QString() << QString();
}

void TestConfValue::escapeAndUnescape()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QCOMPARE(ConfValue::escape(typed), written);
    QCOMPARE(ConfValue::unescape(written), typed);
}

void TestConfValue::unescapeOfHandWrittenText_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("shown");
    // A backslash before an ordinary letter is dropped and the letter kept, so text written by
    // hand reads as if escaped.
    QTest::newRow("escaped letter") << QStringLiteral("a\\bc") << QStringLiteral("abc");
    // A backslash with nothing after it has nothing to escape and is kept as it stands.
    QTest::newRow("lone backslash at the end") << QStringLiteral("abc\\") << QStringLiteral("abc\\");
    QTest::newRow("unescaped specials stay") << QStringLiteral("a#b $c") << QStringLiteral("a#b $c");
}

void TestConfValue::unescapeOfHandWrittenText()
{
    QFETCH(QString, written);
    QFETCH(QString, shown);
    QCOMPARE(ConfValue::unescape(written), shown);
}

// Only CR and LF count as line breaks; a tab does not, and a CR LF pair at the end is found like
// any other break.
void TestConfValue::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasLineBreak");
    QTest::newRow("none") << QStringLiteral("one line\twith a tab") << false;
    QTest::newRow("line feed") << QStringLiteral("one\nsection") << true;
    QTest::newRow("carriage return") << QStringLiteral("one\rtwo") << true;
    QTest::newRow("CR LF at the end") << QStringLiteral("one\r\n") << true;
}

void TestConfValue::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(bool, hasLineBreak);
    QCOMPARE(ConfValue::hasLineBreak(text), hasLineBreak);
}

void TestConfValue::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("plain") << QStringLiteral("365") << 365;
    QTest::newRow("blanks around") << QStringLiteral("  10957  ") << 10957;
    // Halves round to the nearest even number: 2.5 gives 2, 3.5 gives 4, 0.5 gives 0 and -2.5
    // gives -2. Anything past the half rounds away from zero's side of it, so 2.5001 gives 3.
    QTest::newRow("half rounds down to even") << QStringLiteral("2.5") << 2;
    QTest::newRow("half rounds up to even") << QStringLiteral("3.5") << 4;
    QTest::newRow("half to zero") << QStringLiteral("0.5") << 0;
    QTest::newRow("negative half") << QStringLiteral("-2.5") << -2;
    QTest::newRow("more than half") << QStringLiteral("2.5001") << 3;
    QTest::newRow("less than half") << QStringLiteral("2.4999") << 2;
    // A separator with digits on only one side is accepted: ".7" rounds to 1 and "12." reads as
    // 12.
    QTest::newRow("fraction only") << QStringLiteral(".7") << 1;
    QTest::newRow("separator without fraction") << QStringLiteral("12.") << 12;
    QTest::newRow("plus sign") << QStringLiteral("+7") << 7;
    QTest::newRow("leading zeros") << QStringLiteral("0000032767") << 32767;
    QTest::newRow("largest") << QStringLiteral("32767") << 32767;
    QTest::newRow("smallest") << QStringLiteral("-32768") << -32768;
    // The range is checked after rounding. -32768.5 lies halfway between -32769 and -32768 and
    // rounds to the even -32768, so it passes, while 32767.5 rounds to 32768 and fails among the
    // failure rows.
    QTest::newRow("smallest after rounding") << QStringLiteral("-32768.5") << -32768;
}

void TestConfValue::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(WholeNumber::toInt16(text), number);
}

// Each failure row expects the Failure description word for word. Empty or blank-only input gets
// the "none was given" text rather than the "not a number" one.
void TestConfValue::wholeNumberFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    const QString none = QStringLiteral("A whole number is required, but none was given.");
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("blanks") << QStringLiteral("   ") << none;
    const QString notANumber = QStringLiteral("\"%1\" is not a number.");
    // A space inside the digits, an exponent, a hex prefix, a comma, a lone sign or dot and a
    // second dot all fail alike. The message quotes the input exactly as given.
    for (const char* text : { "abc", "12 3", "1e3", "-", ".", "1.2.3", "0x10", "1,5" })
        QTest::newRow(text) << QString::fromLatin1(text) << notANumber.arg(QString::fromLatin1(text));
    const QString outOfRange
        = QStringLiteral("\"%1\" is out of range: the number must lie between -32768 and 32767.");
    // The 20-digit row expects an out-of-range message, not a "not a number" one, even though the
    // value overflows any built-in integer type.
    for (const char* text : { "40000", "32768", "-32769", "32767.5", "99999999999999999999" })
        QTest::newRow(text) << QString::fromLatin1(text) << outOfRange.arg(QString::fromLatin1(text));
}

void TestConfValue::wholeNumberFailures()
{
    QFETCH(QString, text);
    QFETCH(QString, description);
    // If toInt16 returns instead of throwing, QFAIL ends the row; an exception of another type is
    // not caught here.
    try {
        WholeNumber::toInt16(text);
        QFAIL("the conversion must fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.description(), description);
    }
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file rather than
// in a header.
QTEST_GUILESS_MAIN(TestConfValue)
#include "tst_confvalue.moc"
