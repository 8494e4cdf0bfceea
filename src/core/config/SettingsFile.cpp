/*
 * Reads and rewrites single key lines of configuration files through TextFile and ConfLine. value
 * and formValue both go through lastMatchingLine, which scans every line so that the last match
 * wins. They differ only in how the text after "=" is taken: value uses ConfLine::split, while
 * formValue trims the raw remainder and unescapes it with ConfValue. setValue reads the whole
 * file, lets withValue replace the matching lines, and hands the result to
 * TextFile::replaceContent with path + ".old" as the work file.
 */
#include "core/config/SettingsFile.h"

#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/TextFile.h"
#include "core/Failure.h"

#include <QDir>

namespace SettingsFile {

namespace {

// The last key line whose key equals `key`, or "" when none does; fails on a match without "=".
QString lastMatchingLine(const QString& path, const QString& key)
{
    // Overwritten by each match, so a key repeated in several sections yields its last occurrence.
    QString result;
    for (const QString& line : TextFile::readLines(path)) {
        if (ConfLine::classify(line) != ConfLine::Kind::Key)
            continue;
        const ConfLine::KeyLine keyLine = ConfLine::split(line);
        if (keyLine.key != key)
            continue;
        // A line with the key but no "=" is an error rather than skipped, even when a later line
        // would match.
        if (!keyLine.hasValue())
            throw Failure(QStringLiteral("The line \"%1\" of %2 has no \"=\".")
                              .arg(ConfLine::trimBlanks(line), QDir::toNativeSeparators(path)));
        result = line;
    }
    return result;
}

} // namespace

QString value(const QString& path, const QString& key)
{
    const QString line = lastMatchingLine(path, key);
    return line.isEmpty() ? QString() : ConfLine::split(line).value();
}

QString formValue(const QString& path, const QString& key)
{
    const QString line = lastMatchingLine(path, key);
    if (line.isEmpty())
        return {};
    return ConfValue::unescape(ConfLine::trimBlanks(line.mid(line.indexOf(QLatin1Char('=')) + 1)));
}

QByteArray withValue(const QByteArray& content, const QString& key, const QString& value)
{
    // Lines that do not match are written back as read, byte for byte.
    QByteArrayList lines = TextFile::splitLines(content);
    for (QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        // Only key lines are rewritten; comments and section headers stay as they are even when
        // they contain the key.
        if (ConfLine::classify(text) == ConfLine::Kind::Key && ConfLine::split(text).key == key)
            line = (key + QStringLiteral(" = ") + value).toUtf8();
    }
    return TextFile::joinCrLf(lines);
}

void setValue(const QString& path, const QString& key, const QString& value)
{
    TextFile::replaceContent(path, withValue(TextFile::readAll(path), key, value), path + QStringLiteral(".old"));
}

} // namespace SettingsFile
