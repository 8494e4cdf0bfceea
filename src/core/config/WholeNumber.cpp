/*
 * Parses user-typed numbers into 16-bit integers by hand. The sign, the whole digits and an
 * optional fraction are split apart. The fraction is only looked at digit by digit for rounding
 * and is never turned into a floating value.
 */
#include "core/config/WholeNumber.h"

#include "core/config/ConfLine.h"
#include "core/Failure.h"

#include <QLocale>

namespace WholeNumber {

namespace {

// The signed 16-bit range, used both for the check and for the message.
constexpr int smallest = -32768;
constexpr int largest = 32767;

bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

Failure outOfRange(const QString& shown)
{
    return Failure(QStringLiteral("\"%1\" is out of range: the number must lie between %2 and %3.")
                       .arg(shown)
                       .arg(smallest)
                       .arg(largest));
}

} // namespace

int toInt16(const QString& text)
{
    const QString number = ConfLine::trimBlanks(text);
    if (number.isEmpty())
        throw Failure(QStringLiteral("A whole number is required, but none was given."));

    // Sign, whole part and fraction, read digit by digit so that rounding is exact.
    QStringView rest(number);
    bool negative = false;
    // Only one leading sign is taken; "+-5" leaves "-5", which fails as not a number.
    if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+'))) {
        negative = rest.front() == QLatin1Char('-');
        rest = rest.mid(1);
    }
    const QString separator = QLocale::system().decimalPoint();
    QStringView whole = rest;
    QStringView fraction;
    if (const qsizetype at = rest.indexOf(separator); at >= 0) {
        whole = rest.left(at);
        fraction = rest.mid(at + separator.size());
    }
    // ".5" and "5." are accepted; a bare sign or a bare separator is not.
    if ((whole.isEmpty() && fraction.isEmpty()) || !allDigits(whole) || !allDigits(fraction))
        throw Failure(QStringLiteral("\"%1\" is not a number.").arg(number));

    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole = whole.mid(1);
    // After stripping leading zeros (one zero stays for "000"), six or more digits are out of
    // range at once, so toLong never sees a long string; "40000" passes here and fails the range
    // check below.
    if (whole.size() > 5)
        throw outOfRange(number);
    long magnitude = whole.isEmpty() ? 0 : whole.toString().toLong();

    // Round to the nearest whole number, a half to the even one.
    if (!fraction.isEmpty()) {
        const int firstDigit = fraction.front().digitValue();
        bool moreThanHalf = firstDigit > 5;
        if (firstDigit == 5) {
            for (const QChar c : fraction.mid(1))
                moreThanHalf = moreThanHalf || c != QLatin1Char('0');
        }
        const bool half = firstDigit == 5 && !moreThanHalf;
        // Examples: "2.5" is a half with even 2, so it stays 2; "3.5" is a half with odd 3 and
        // becomes 4; "3.51" is more than half and becomes 4.
        if (moreThanHalf || (half && magnitude % 2 == 1))
            ++magnitude;
    }
    // The sign is applied after rounding, so halves round the same way on both sides: "-2.5" gives
    // -2, and "-32768" passes with magnitude 32768.
    const long value = negative ? -magnitude : magnitude;
    if (value < smallest || value > largest)
        throw outOfRange(number);
    return int(value);
}

} // namespace WholeNumber
