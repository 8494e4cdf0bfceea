// Single key lines of the settings and configuration files (SettingsFile::value,
// SettingsFile::formValue, SettingsFile::setValue). Input: a key line, a value line, then the file.
// Whatever the file holds, the reads end or fail with a Failure; SettingsFile::setValue changes the
// matching lines only, keeps every other line byte for byte, and what it writes reads back the same.
#include "FuzzSupport.h"
#include "core/Failure.h"
#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"

using FuzzSupport::require;

namespace {
bool matches(const QByteArray& line, const QString& key)
{
    const QString text = QString::fromUtf8(line);
    return ConfLine::classify(text) == ConfLine::Kind::Key && ConfLine::split(text).key == key;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = FuzzSupport::scratchPath("settings.conf");
    const FuzzSupport::Parts parts = FuzzSupport::split(data, size, 2);
    const QString key = QString::fromUtf8(parts.lines.at(0));
    const QString value = QString::fromUtf8(parts.lines.at(1));
    FuzzSupport::writeFile(path, parts.rest);

    try {
        SettingsFile::value(path, key);
        SettingsFile::formValue(path, key);
    } catch (const Failure&) {
    }

    SettingsFile::setValue(path, key, value);
    const QList<QByteArray> before = TextFile::splitLines(parts.rest);
    const QList<QByteArray> after = TextFile::splitLines(FuzzSupport::readFile(path));
    // A value never holds a line break: every caller refuses them.
    if (value.contains(QLatin1Char('\n')))
        return 0;
    require(after.size() == before.size(), "one line for each line");
    bool matched = false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (matches(before.at(i), key)) {
            matched = true;
            require(after.at(i) == (key + QStringLiteral(" = ") + value).toUtf8(), "a matching line is rewritten");
        } else {
            require(after.at(i) == before.at(i), "every other line is kept byte for byte");
        }
    }
    if (!matched)
        return 0;
    require(SettingsFile::formValue(path, key) == ConfValue::unescape(ConfLine::trimBlanks(value)),
        "the value reads back as a form shows it");
    if (!value.contains(QLatin1Char('=')))
        require(SettingsFile::value(path, key) == ConfLine::trimBlanks(value), "the value reads back");
    return 0;
}
