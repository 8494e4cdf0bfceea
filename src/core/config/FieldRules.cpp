/*
 * Checks the subject fields before they are written. Each check returns the message for the first
 * problem found, ending with " Nothing was saved.", or an empty string when everything passes.
 * subjectControlCharacters runs controlCharacters over the five fields in a fixed order and stops
 * at the first refusal. subjectLimits checks the trimmed values against the country format and the
 * byte and character limits. ConfWrite::save runs the control-character check first and the limits
 * after it, with the required common name between them.
 */
#include "core/config/FieldRules.h"

#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/SubjectFields.h"

#include <algorithm>

namespace FieldRules {

namespace {

const QString nothingSaved = QStringLiteral(" Nothing was saved.");

// Other_Control covers tabs, NUL and the other C0 and C1 controls; carriage return and line feed
// belong to it too but are reported first, with their own message.
bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

// Counts code points rather than UTF-16 units, so a character stored as a surrogate pair counts
// once.
qsizetype characters(const QString& text) { return text.toUcs4().size(); }

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

QString tooManyCharacters(const QString& field, qsizetype count, int limit)
{
    return QStringLiteral("The %1 has %2 characters, more than the %3 that a certificate takes. Please shorten it.")
               .arg(field)
               .arg(count)
               .arg(limit)
        + nothingSaved;
}

} // namespace

QString controlCharacters(const QString& text)
{
    // Tested before the general control check so that a line break gets its own message, although
    // it would match isControl as well.
    if (ConfValue::hasLineBreak(text))
        return QStringLiteral("A field holds a line break, which a configuration file cannot take: please remove it.")
            + nothingSaved;
    if (std::any_of(text.begin(), text.end(), isControl))
        return QStringLiteral("A field holds a tab or another control character, which a certificate cannot take "
                              "as typed: please remove it.")
            + nothingSaved;
    return {};
}

QString subjectControlCharacters(const SubjectFields& fields)
{
    const QString* values[]
        = { &fields.commonName, &fields.organization, &fields.unit, &fields.email, &fields.country };
    for (const QString* field : values) {
        if (QString refusal = controlCharacters(*field); !refusal.isEmpty())
            return refusal;
    }
    return {};
}

QString subjectLimits(const SubjectFields& fields)
{
    const QString country = ConfLine::trimBlanks(fields.country);
    // size() counts UTF-16 units and isAsciiLetter admits only A-Z and a-z, so "gb" passes while
    // "G1", "GBR" and "É" plus a letter fail.
    if (!country.isEmpty() && (country.size() != 2 || !isAsciiLetter(country.at(0)) || !isAsciiLetter(country.at(1))))
        return QStringLiteral("The country must be a code of two letters, such as GB.") + nothingSaved;

    // Measured in UTF-8 bytes: 64 ASCII letters pass, but 33 letters such as "é" take 66 bytes and
    // are refused.
    const qsizetype commonNameBytesTaken = ConfLine::trimBlanks(fields.commonName).toUtf8().size();
    if (commonNameBytesTaken > commonNameBytes)
        return QStringLiteral("The common name takes %1 bytes, more than the %2 that OpenSSL takes (a letter with an "
                              "accent or another character beyond ASCII takes two to four bytes). Please shorten it.")
                   .arg(commonNameBytesTaken)
                   .arg(commonNameBytes)
            + nothingSaved;

    if (const qsizetype count = characters(ConfLine::trimBlanks(fields.organization)); count > organizationCharacters)
        return tooManyCharacters(QStringLiteral("company name"), count, organizationCharacters);
    if (const qsizetype count = characters(ConfLine::trimBlanks(fields.unit)); count > organizationCharacters)
        return tooManyCharacters(QStringLiteral("department name"), count, organizationCharacters);

    const QString email = ConfLine::trimBlanks(fields.email);
    // Checked before the length, so a long address with an accented letter gets the ASCII message;
    // once it passes, each character is one UTF-16 unit and email.size() counts characters.
    if (std::any_of(email.begin(), email.end(), [](QChar c) { return c.unicode() > 0x7f; }))
        return QStringLiteral("The e-mail address may hold ASCII characters only (no letters with accents and no "
                              "other characters beyond ASCII).")
            + nothingSaved;
    if (email.size() > emailCharacters)
        return tooManyCharacters(QStringLiteral("e-mail address"), email.size(), emailCharacters);
    return {};
}

} // namespace FieldRules
