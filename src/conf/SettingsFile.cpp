/*
 * Reads and rewrites single keys of a configuration file line by line, using ConfLine to classify
 * and split each line. Reading returns the value of the last matching key line, and writing
 * replaces every matching line and saves with CR LF line ends.
 */
#include "SettingsFile.h"

#include "ConfLine.h"
#include "TextFile.h"
#include "app/Failure.h"

#include <QDir>

namespace Module1 {

QString leggi_chiave(const QString& path, const QString& key)
{
    QString result;
    // Every matching line is read, so the last one wins, and with no match the result is an empty
    // string. A matching line with no "=" throws a Failure naming the trimmed line and the file.
    for (const QString& line : TextFile::readLines(path)) {
        if (ConfLine::classify(line) != ConfLine::Kind::Key)
            continue;
        const ConfLine::KeyLine keyLine = ConfLine::split(line);
        if (keyLine.key != key)
            continue;
        if (!keyLine.hasValue())
            throw Failure(QStringLiteral("The line \"%1\" of %2 has no \"=\".")
                              .arg(ConfLine::trimBlanks(line), QDir::toNativeSeparators(path)));
        result = keyLine.value();
    }
    return result;
}

void scrivi_chiave(const QString& path, const QString& key, const QString& value)
{
    QStringList lines = TextFile::readLines(path);
    for (QString& line : lines) {
        // A key with no line in the file is not added, yet the file is still rewritten through
        // replaceContent, which is given the name with ".old" added.
        if (ConfLine::classify(line) == ConfLine::Kind::Key && ConfLine::split(line).key == key)
            line = key + QStringLiteral(" = ") + value;
    }
    TextFile::replaceContent(path, TextFile::joinCrLf(lines), path + QStringLiteral(".old"));
}

} // namespace Module1
