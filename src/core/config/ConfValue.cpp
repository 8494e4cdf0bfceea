/*
 * Converts between a value as typed and as stored in an OpenSSL configuration file by adding or
 * dropping backslashes, and detects line breaks that would split a stored line.
 */
#include "core/config/ConfValue.h"

namespace ConfValue {

QString escape(const QString& typed)
{
    QString written;
    written.reserve(typed.size());
    for (const QChar c : typed) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('#')
            || c == QLatin1Char('$'))
            written += QLatin1Char('\\');
        written += c;
    }
    return written;
}

QString unescape(const QString& written)
{
    QString typed;
    typed.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        // A backslash as the last character has nothing after it and is kept, so "a\" comes back
        // as "a\".
        if (written.at(i) == QLatin1Char('\\') && i + 1 < written.size())
            ++i;
        typed += written.at(i);
    }
    return typed;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace ConfValue
