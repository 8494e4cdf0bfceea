// Whole OpenSSL configuration files: loading (ConfLoad::load, ConfLoad::readValidity) and writing back
// (ConfWrite::save, Profiles::writeExtensions). Input: five field lines (country, company, department,
// common name, e-mail), three profile lines (nsCertType, keyUsage, extendedKeyUsage), then the file.
// Whatever the file holds, a load ends or fails with a Failure; what a writer writes loads again
// without failing, with the same lines in the same order, the fields and profile values as written and
// every other value as it was; and writing the reloaded table again gives the same bytes.
#include "FuzzSupport.h"
#include "core/Failure.h"
#include "core/config/ConfLine.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfTable.h"
#include "core/config/ConfValue.h"
#include "core/config/ConfWrite.h"
#include "core/config/SettingsFile.h"
#include "core/config/SubjectFields.h"
#include "core/config/WholeNumber.h"

using FuzzSupport::require;

namespace {

const QString fieldKeys[] = { QStringLiteral("countryName_default"), QStringLiteral("organizationName_default"),
    QStringLiteral("organizationalUnitName_default"), QStringLiteral("commonName_default"),
    QStringLiteral("emailAddress_default") };

// A value no file line gives: a field keeps it when its key is missing.
SubjectFields untouched()
{
    const QString mark = QStringLiteral("\x01 untouched");
    return { mark, mark, mark, mark, mark };
}

const QString* profileValue(const Profile& profile, const QString& key)
{
    if (key == QLatin1String("nsCertType"))
        return &profile.nsCertType;
    if (key == QLatin1String("keyUsage"))
        return &profile.keyUsage;
    if (key == QLatin1String("extendedKeyUsage"))
        return &profile.extendedKeyUsage;
    return nullptr;
}

bool present(const ConfTable& table, const QString& key)
{
    for (int i = 0; i <= table.lastEntry; ++i) {
        if (table.entries[i] == key)
            return true;
    }
    return false;
}

// Loads what a writer wrote: it must load.
ConfTable reload(const QString& path, SubjectFields& fields)
{
    ConfTable table;
    try {
        ConfLoad::load(table, path, fields);
    } catch (const Failure& failure) {
        FuzzSupport::require(false, qPrintable(QStringLiteral("a written file loads: ") + failure.description()));
    }
    return table;
}

// The reloaded table has the lines of the loaded one, in the same order, with the same values except
// where the writer set one: the profile's, and the fields' when `fields` is given.
void requireSameLines(const ConfTable& loaded, const ConfTable& reloaded, const Profile& profile,
    const SubjectFields* fields)
{
    require(reloaded.lastEntry == loaded.lastEntry, "the same number of lines");
    for (int i = 0; i <= loaded.lastEntry; ++i) {
        const QString& key = loaded.entries[i];
        require(reloaded.entries[i] == key, "the same keys and comments in the same order");
        if (const QString* field = fields ? fields->forKey(key) : nullptr)
            require(reloaded.afterFirstEqual[i] == ConfValue::escape(ConfLine::trimBlanks(*field)),
                "a field as written");
        else if (const QString* value = profileValue(profile, key))
            require(reloaded.afterFirstEqual[i] == ConfLine::trimBlanks(*value), "a profile value as written");
        else
            require(reloaded.afterFirstEqual[i] == loaded.afterFirstEqual[i], "every other value as it was");
    }
}

void checkDuration(const QString& path)
{
    ConfTable table;
    int days = -99999;
    try {
        ConfLoad::readValidity(table, path, days);
    } catch (const Failure&) {
        return;
    }
    // The last default_days line wins, as SettingsFile::value reads it.
    const QString last = SettingsFile::value(path, QStringLiteral("default_days"));
    require(last.isEmpty() ? days == -99999 : days == WholeNumber::toInt16(last), "default_days");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = FuzzSupport::scratchPath("openssl.cnf");
    const FuzzSupport::Parts parts = FuzzSupport::split(data, size, 8);
    QStringList lines;
    for (const QByteArray& line : parts.lines)
        lines.append(QString::fromUtf8(line));
    const SubjectFields typed { lines.at(0), lines.at(1), lines.at(2), lines.at(3), lines.at(4) };
    const Profile profile { lines.at(5), lines.at(6), lines.at(7) };
    FuzzSupport::writeFile(path, parts.rest);

    checkDuration(path);

    ConfTable loaded;
    SubjectFields loadedFields = untouched();
    try {
        ConfLoad::load(loaded, path, loadedFields);
    } catch (const Failure&) {
        return 0;
    }

    // Profiles::writeExtensions: the profile lines change, the fields stay as loaded.
    Profiles::writeExtensions(loaded, path, profile);
    const QByteArray withProfile = FuzzSupport::readFile(path);
    SubjectFields reloadedFields = untouched();
    const ConfTable withProfileTable = reload(path, reloadedFields);
    requireSameLines(loaded, withProfileTable, profile, nullptr);
    for (const QString& key : fieldKeys)
        require(*reloadedFields.forKey(key) == *loadedFields.forKey(key), "fields as loaded");
    Profiles::writeExtensions(withProfileTable, path, profile);
    require(FuzzSupport::readFile(path) == withProfile, "the same bytes when written again");

    // ConfWrite::save: the fields and the profile lines change.
    FuzzSupport::writeFile(path, parts.rest);
    const SaveResult result = ConfWrite::save(loaded, path, typed, profile);
    if (result.outcome != SaveOutcome::Saved) {
        require(FuzzSupport::readFile(path) == parts.rest, "a refused save leaves the file as it was");
        return 0;
    }
    const QByteArray saved = FuzzSupport::readFile(path);
    SubjectFields savedFields = untouched();
    const ConfTable savedTable = reload(path, savedFields);
    requireSameLines(loaded, savedTable, profile, &typed);
    for (const QString& key : fieldKeys) {
        const QString expected
            = present(loaded, key) ? ConfLine::trimBlanks(*typed.forKey(key)) : *untouched().forKey(key);
        require(*savedFields.forKey(key) == expected, "fields read back as typed");
    }
    require(ConfWrite::save(savedTable, path, typed, profile).outcome == SaveOutcome::Saved,
        "saved again");
    require(FuzzSupport::readFile(path) == saved, "the same bytes when saved again");
    return 0;
}
