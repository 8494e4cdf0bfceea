// Values escaped for OpenSSL's configuration syntax: unescape undoes escape for any text, an escaped
// value has no special character without its backslash and never ends in a lone backslash (which
// OpenSSL would take as a line continuation), and the field checks take any text.
#include "FuzzSupport.h"
#include "core/config/ConfValue.h"
#include "core/config/FieldRules.h"
#include "core/config/SubjectFields.h"

#include <algorithm>

using FuzzSupport::require;

namespace {
bool special(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('#') || c == QLatin1Char('$');
}

void check(const QString& typed)
{
    const QString written = ConfValue::escape(typed);
    require(ConfValue::unescape(written) == typed, "unescape(escape(text)) is the text");
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written.at(i) == QLatin1Char('\\')) {
            require(i + 1 < written.size(), "no lone backslash at the end");
            ++i; // the escaped character
            continue;
        }
        require(!special(written.at(i)), "every special character escaped");
    }
    ConfValue::unescape(typed);

    const bool lineBreak = typed.contains(QLatin1Char('\r')) || typed.contains(QLatin1Char('\n'));
    require(ConfValue::hasLineBreak(typed) == lineBreak, "line breaks found");
    const bool control
        = std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    require(FieldRules::controlCharacters(typed).isEmpty() == !control, "control characters found");
    const SubjectFields fields { typed, typed, typed, typed, typed };
    FieldRules::subjectControlCharacters(fields);
    FieldRules::subjectLimits(fields);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Any UTF-16, lone surrogates included.
    check(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
    return 0;
}
