/*
 * Line helpers shared by the settings and OpenSSL configuration readers: trimming spaces,
 * classifying a line and cutting it at "=".
 */
#include "core/config/ConfLine.h"

namespace ConfLine {

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

Kind classify(const QString& line)
{
    const QString trimmed = trimBlanks(line);
    if (trimmed.isEmpty())
        return Kind::Blank;
    if (trimmed.startsWith(QLatin1Char('#')))
        return Kind::Comment;
    return Kind::Key;
}

KeyLine split(const QString& line)
{
    KeyLine result;
    // Keeps every "=": "a = b = c" gives the fields "a ", " b ", " c" and the key "a".
    result.fields = line.split(QLatin1Char('='));
    result.key = trimBlanks(result.fields.constFirst());
    return result;
}

} // namespace ConfLine
