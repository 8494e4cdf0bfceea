/*
 * Holds "now" as fourteen ASCII digits for byte comparisons, and provides two helpers: one cuts
 * field 2 from a database line, and one parses a date field into a UTC QDateTime.
 */
#include "core/database/ExpiryCheck.h"

#include <algorithm>

ExpiryCheck::ExpiryCheck(const QDateTime& now)
{
    const QByteArray text = now.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // Copies at most fourteen bytes and writes no terminator, because hasPassed compares fixed
    // lengths with memcmp.
    std::copy_n(text.constData(), std::min<qsizetype>(text.size(), sizeof m_now), m_now);
}

QByteArrayView ExpiryCheck::endDateOf(QByteArrayView line)
{
    const qsizetype first = line.indexOf('\t');
    if (first < 0)
        return {};
    const qsizetype second = line.indexOf('\t', first + 1);
    if (second < 0)
        return {};
    // With a TAB at index 1 and the next at 15, this gives the 13 bytes from index 2, the length
    // of the YYMMDDHHMMSSZ form.
    return line.sliced(first + 1, second - first - 1);
}

QDateTime ExpiryCheck::timeOf(QByteArrayView field)
{
    // UTCTime's years 50 to 99 are 19xx, 00 to 49 are 20xx.
    if (field.endsWith('Z'))
        field.chop(1);
    const QString text = QString::fromLatin1(field);
    QDateTime moment;
    if (text.size() == 12) {
        moment = QDateTime::fromString(text, QStringLiteral("yyMMddHHmmss"));
        // "yy" reads as 19yy.
        if (moment.isValid() && moment.date().year() < 1950)
            moment = moment.addYears(100);
    } else if (text.size() == 14) {
        moment = QDateTime::fromString(text, QStringLiteral("yyyyMMddHHmmss"));
    }
    if (moment.isValid())
        moment.setTimeSpec(Qt::UTC);
    return moment;
}
