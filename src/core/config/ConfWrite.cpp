#include "core/config/ConfWrite.h"

#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/FieldRules.h"
#include "core/config/SubjectFields.h"
#include "core/config/TextFile.h"
#include "core/Failure.h"
#include "core/issuance/AlternativeNames.h"

#include <QStringList>

#include <algorithm>

namespace {

// The lines of the file as the table, the fields (null: as loaded) and the profile make them.
QStringList compose(const ConfTable& table, const SubjectFields* fields, const Profile& profile)
{
    QStringList lines;
    // A file from before alternative names gets their line after the e-mail address's when there are any.
    const QString namesKey = QStringLiteral("subjectAltName_default");
    bool namesLineMissing = fields && !fields->alternativeNames.isEmpty()
        && std::find(table.entries.begin(), table.entries.begin() + table.lastEntry + 1, namesKey)
            == table.entries.begin() + table.lastEntry + 1;
    for (int i = 0; i <= table.lastEntry; ++i) {
        const QString& entry = table.entries[i];
        const QString* field = fields ? fields->forKey(entry) : nullptr;
        if (field)
            lines.append(entry + QStringLiteral(" = ") + ConfValue::escape(ConfLine::trimBlanks(*field)));
        if (field && namesLineMissing && entry == QLatin1String("emailAddress_default")) {
            lines.append(namesKey + QStringLiteral(" = ") + ConfValue::escape(fields->alternativeNames));
            namesLineMissing = false;
        }
        if (field)
            continue;
        if (entry == QLatin1String("nsCertType"))
            lines.append(QStringLiteral("nsCertType = ") + profile.nsCertType);
        else if (entry == QLatin1String("keyUsage"))
            lines.append(QStringLiteral("keyUsage = ") + profile.keyUsage);
        else if (entry == QLatin1String("extendedKeyUsage"))
            lines.append(QStringLiteral("extendedKeyUsage = ") + profile.extendedKeyUsage);
        else if (ConfLine::trimBlanks(entry).startsWith(QLatin1Char('#')))
            lines.append(entry);
        else if (entry.startsWith(QLatin1Char('['))) {
            // A header line holding "=" (no header to OpenSSL) keeps its value, like any key line.
            lines.append(QString());
            lines.append(table.afterFirstEqual[i] ? entry + QStringLiteral(" = ") + *table.afterFirstEqual[i] : entry);
        } else if (table.afterFirstEqual[i])
            lines.append(entry + QStringLiteral(" = ") + *table.afterFirstEqual[i]);
        else
            lines.append(entry);
    }
    return lines;
}

} // namespace

SaveResult ConfWrite::save(const ConfTable& confTable, const QString& path, const SubjectFields& fields,
    const Profile& profile)
{
    if (QString refusal = FieldRules::subjectControlCharacters(fields); !refusal.isEmpty())
        return { SaveOutcome::Refused, refusal };
    if (ConfLine::trimBlanks(fields.commonName).isEmpty())
        return { SaveOutcome::RequiredFieldMissing, {} };
    if (QString refusal = FieldRules::subjectLimits(fields); !refusal.isEmpty())
        return { SaveOutcome::Refused, refusal };
    // The names go in as they will reach the certificate: recognised, host names in IDNA form.
    const AlternativeNames::Parsed names = AlternativeNames::parse(fields.alternativeNames);
    if (!names.refusal.isEmpty())
        return { SaveOutcome::Refused, names.refusal + QStringLiteral(" Nothing was saved.") };
    SubjectFields written = fields;
    written.alternativeNames = AlternativeNames::join(names.names);
    TextFile::replaceContent(path, TextFile::joinCrLf(compose(confTable, &written, profile)));
    return { SaveOutcome::Saved, {} };
}

void Profiles::writeExtensions(const ConfTable& confTable, const QString& path, const Profile& profile)
{
    const QByteArray content = TextFile::joinCrLf(compose(confTable, nullptr, profile));
    // Issuing again with the type of the last issuance finds the file as it must be: it is left as it
    // is, with nothing to write and flush. A read-only file is still refused.
    if (TextFile::isWritable(path)) {
        try {
            if (TextFile::readAll(path) == content)
                return;
        } catch (const Failure&) {
            // unreadable: written anew below
        }
    }
    TextFile::replaceContent(path, content);
}
