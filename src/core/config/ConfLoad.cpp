/*
 * Reads an OpenSSL configuration file into the fixed-size ConfTable and, at the same time, fills
 * either the subject fields or the validity period. load and readValidity both run one loop. That
 * loop classifies each line, skips blank lines, stores comment lines whole, and stores key lines
 * as their key, their single-"=" value and their raw text after the first "=". Problems are thrown
 * as Failure. lastEntry advances only after a line is fully handled, so a throw leaves the table
 * holding the lines before the failing one.
 */
#include "core/config/ConfLoad.h"

#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/SubjectFields.h"
#include "core/config/TextFile.h"
#include "core/config/WholeNumber.h"
#include "core/Failure.h"

#include <QDir>

namespace ConfLoad {

namespace {

Failure noEqualSign(const QString& line, const QString& path)
{
    return Failure(QStringLiteral("The line \"%1\" of %2 has no \"=\".")
                       .arg(ConfLine::trimBlanks(line), QDir::toNativeSeparators(path)));
}

// The loading steps shared by load and readValidity; `fields` and `validityDays` may be null.
void loadTable(ConfTable& table, const QString& path, SubjectFields* fields, int* validityDays)
{
    // The table is not touched before the lines are read, so a read failure leaves its slots and
    // lastEntry as they were.
    const QStringList lines = TextFile::readLines(path);
    // An empty file, or one of blank lines only, ends here with lastEntry -1; older slots keep
    // their text but are never read.
    table.lastEntry = -1;
    int next = 0;
    for (const QString& line : lines) {
        const ConfLine::Kind kind = ConfLine::classify(line);
        if (kind == ConfLine::Kind::Blank)
            continue;
        // Checked only for a line that would be stored, so 151 non-blank lines fit and the 152nd
        // throws with slots 0 to 150 already filled.
        if (next == ConfTable::capacity)
            throw Failure(QStringLiteral("%1 has more than %2 lines that are not blank, which is more than Tessaro can "
                                         "load.")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(ConfTable::capacity));
        if (kind == ConfLine::Kind::Comment) {
            table.entries[next] = line;
            table.values[next].clear();
            table.afterFirstEqual[next].reset();
        } else {
            const ConfLine::KeyLine keyLine = ConfLine::split(line);
            table.entries[next] = keyLine.key;
            // "k = a = b" has two "=" and gets an empty value here, while afterFirstEqual keeps "a
            // = b" so that the line can be written back unchanged.
            table.values[next] = keyLine.equalSigns() == 1 ? keyLine.value() : QString();
            if (keyLine.hasValue())
                table.afterFirstEqual[next] = ConfLine::trimBlanks(line.mid(line.indexOf(QLatin1Char('=')) + 1));
            else
                table.afterFirstEqual[next].reset();

            // Only a key for which forKey gives a field is copied; each repeat of that key
            // overwrites the field, so the last occurrence wins.
            if (QString* field = fields ? fields->forKey(keyLine.key) : nullptr) {
                if (!keyLine.hasValue())
                    throw noEqualSign(line, path);
                *field = ConfValue::unescape(*table.afterFirstEqual[next]);
            }
            if (validityDays && keyLine.key == QLatin1String("default_days")) {
                if (!keyLine.hasValue())
                    throw noEqualSign(line, path);
                // On failure, the number parser's own message is appended to one that names
                // default_days and the file.
                try {
                    *validityDays = WholeNumber::toInt16(keyLine.value());
                } catch (const Failure& failure) {
                    throw Failure(QStringLiteral("The default validity (default_days) in %1 cannot be used. %2")
                                      .arg(QDir::toNativeSeparators(path), failure.description()));
                }
            }
        }
        // Set only after the line is fully handled, so any throw above leaves lastEntry at the
        // previous stored line.
        table.lastEntry = next;
        ++next;
    }
}

} // namespace

void load(ConfTable& confTable, const QString& path, SubjectFields& fields)
{
    loadTable(confTable, path, &fields, nullptr);
}

void readValidity(ConfTable& confTable, const QString& path, int& validityDays)
{
    loadTable(confTable, path, nullptr, &validityDays);
}

} // namespace ConfLoad
