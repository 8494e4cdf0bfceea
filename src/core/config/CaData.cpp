/*
 * Reads and saves the CA data held in the CA configuration file. The subject is saved through
 * ConfWrite::save, along with the key type and the two name-constraint lists in their own section.
 * The revocation addresses go into both configuration files. save() runs saveAllButAddresses() and
 * then saveAddresses() unless refused, and every check that can refuse runs before anything is
 * written. readSubject() parses a subject in OpenSSL's slash form into SubjectFields, and
 * alignCertificateCountry() copies the CA's country into the certificate data.
 */
#include "core/config/CaData.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/FieldRules.h"
#include "core/config/Profiles.h"
#include "core/config/RevocationAddresses.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"

#include <QRegularExpression>

namespace CaDataFile
{

namespace
{

const QString permittedKey = QStringLiteral("permitted_names");
const QString excludedKey = QStringLiteral("excluded_names");
// The section of the constraint lists: OpenSSL reads no section that nothing names.
const QString listsSection = QStringLiteral("tessaro_ca_data");

QString caConf(const Session& session)
{
    return session.path(QString::fromLatin1(WorkFiles::caConf));
}

// True when any key line's trimmed text before its first "=" equals `key`. A section header counts
// as a key line but never matches, since it keeps its brackets.
bool hasKey(const QString& path, const QString& key)
{
    for (const QString& line : TextFile::readLines(path)) {
        if (ConfLine::classify(line) == ConfLine::Kind::Key && ConfLine::split(line).key == key)
            return true;
    }
    return false;
}

// Writes both lists; a file from before name constraints gets their section at its end, once there
// is something to write.
void saveLists(const QString& path, const QString& permitted, const QString& excluded)
{
    // Either key missing means the section must be added; with both lists empty, nothing is added
    // or set.
    if (!hasKey(path, permittedKey) || !hasKey(path, excludedKey)) {
        if (permitted.isEmpty() && excluded.isEmpty())
            return;
        QByteArray content = TextFile::readAll(path);
        // The last line is ended first so the header starts a line of its own: "x = 1" becomes "x
        // = 1\r\n\r\n[ tessaro_ca_data ]\r\n".
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += "\r\n";
        content += QStringLiteral("\r\n[ %1 ]\r\n").arg(listsSection).toUtf8();
        // Only a missing key gets an empty line, so a key already present elsewhere is not written
        // twice.
        for (const QString& key : { permittedKey, excludedKey }) {
            if (!hasKey(path, key))
                content += (key + QStringLiteral(" = \r\n")).toUtf8();
        }
        TextFile::replaceContent(path, content);
    }
    // Both keys exist by now, so setValue only replaces their values, escaped for the file.
    SettingsFile::setValue(path, permittedKey, ConfValue::escape(permitted));
    SettingsFile::setValue(path, excludedKey, ConfValue::escape(excluded));
}

} // namespace

QStringList addressKeys()
{
    return RevocationAddresses::keys();
}

QString permittedNames(const Session& session)
{
    return SettingsFile::formValue(caConf(session), permittedKey);
}

QString excludedNames(const Session& session)
{
    return SettingsFile::formValue(caConf(session), excludedKey);
}

NameConstraintSet savedConstraints(const Session& session)
{
    // Both lists are parsed before either is checked; the permitted list's refusal is reported
    // first.
    const NameConstraints::Parsed permitted = NameConstraints::parse(permittedNames(session));
    const NameConstraints::Parsed excluded = NameConstraints::parse(excludedNames(session));
    for (const QString& refusal : { permitted.refusal, excluded.refusal }) {
        if (!refusal.isEmpty())
            throw Failure(QStringLiteral("The name constraints saved with the CA data do not read: %1").arg(refusal));
    }
    return NameConstraints::forCaCertificate(permitted.subtrees, excluded.subtrees);
}

SaveResult save(Session& session, const CaData& data)
{
    const SaveResult result = saveAllButAddresses(session, data);
    // Any outcome other than Refused writes the addresses, not only Saved.
    if (result.outcome != SaveOutcome::Refused && data.addresses)
        saveAddresses(session, *data.addresses);
    return result;
}

SaveResult saveAllButAddresses(Session& session, const CaData& data)
{
    // Addresses are checked here even though they are written later, so a refusal comes before
    // anything is written.
    if (data.addresses) {
        for (const QString& address : *data.addresses) {
            if (QString refusal = FieldRules::controlCharacters(address); !refusal.isEmpty())
                return { SaveOutcome::Refused, refusal };
        }
    }
    const NameConstraints::Parsed permitted = NameConstraints::parse(data.permittedNames);
    const NameConstraints::Parsed excluded = NameConstraints::parse(data.excludedNames);
    // Parsed up front so a bad list refuses before ConfWrite::save writes the subject.
    for (const QString& refusal : { permitted.refusal, excluded.refusal }) {
        if (!refusal.isEmpty())
            return { SaveOutcome::Refused, refusal + QStringLiteral(" Nothing was saved.") };
    }
    const QString path = caConf(session);
    const SaveResult result = ConfWrite::save(session.confTable, path, data.subject, Profiles::certificateAuthority());
    // The key type and lists are written only when the subject was saved; any other outcome leaves
    // them as they were.
    if (result.outcome == SaveOutcome::Saved) {
        if (data.keyType)
            KeyTypes::save(path, *data.keyType);
        // The lists are saved in joined form, not as typed, so what is read back is what
        // NameConstraints produced.
        saveLists(path, NameConstraints::join(permitted.subtrees), NameConstraints::join(excluded.subtrees));
    }
    return result;
}

void saveAddresses(const Session& session, const QStringList& addresses)
{
    // The same addresses go into both the CA and the certificate configuration.
    for (const char* file : { WorkFiles::caConf, WorkFiles::baseConf })
        RevocationAddresses::save(session.path(QString::fromLatin1(file)), addresses);
}

QString savedCommonName(const Session& session)
{
    return ConfLine::trimBlanks(SettingsFile::formValue(caConf(session), QStringLiteral("commonName_default")));
}

QString nameRefusal(const Session& session)
{
    try {
        if (!savedCommonName(session).isEmpty())
            return {};
    } catch (const Failure&) {
        return {};
    }
    return QStringLiteral("The CA data have no CA name: type one in the CA data window (\"Configure CA certificate "
                          "data >>\") and save it. Nothing was changed.");
}

// Text after the leading "/" is cut at unescaped slashes, and each part is split at its first "="
// into type and value. "/O=A\/B/CN=X" gives the parts "O=A/B" and "CN=X".
Result<SubjectFields> readSubject(const QString& text)
{
    SubjectFields fields;
    const auto wrong = [](const QString& problem) { return Fault { problem }; };
    const QString form = QStringLiteral(" Give it as /C=GB/O=Home/CN=Home Root CA.");
    if (!text.startsWith(QLatin1Char('/')))
        return wrong(QStringLiteral("The subject \"%1\" does not start with \"/\".").arg(text) + form);
    // Split at each "/" that no "\" escapes, undoing the escapes.
    QStringList parts;
    QString part;
    bool escaped = false;
    // Starts at 1 to skip the leading "/" checked above.
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (escaped) {
            part += c;
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('/')) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (escaped)
        return wrong(QStringLiteral("The subject \"%1\" ends in a lone \"\\\".").arg(text) + form);
    // The last part is added after the loop; a trailing "/" leaves an empty last part, which the
    // checks below refuse.
    parts << part;
    QStringList seen;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QString& each = parts.at(index);
        const qsizetype equals = each.indexOf(QLatin1Char('='));
        // A part without "=" after a whole one is most often a "/" typed inside that value.
        if (equals < 0 && index > 0 && parts.at(index - 1).contains(QLatin1Char('='))) {
            QString escaped = parts.at(index - 1);
            escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('/'), QLatin1String("\\/"));
            return wrong(QStringLiteral("\"%1\" of the subject is not TYPE=value: a / inside a value is written \\/, "
                                        "as in /%2\\/%3.")
                             .arg(each, escaped, each));
        }
        // Here 0 means an empty type, as in "=X"; -1 is a first part with no "=".
        if (equals <= 0)
            return wrong(QStringLiteral("\"%1\" of the subject is not TYPE=value.").arg(each) + form);
        const QString type = each.left(equals);
        const QString value = each.mid(equals + 1);
        QString* field = nullptr;
        if (type == QLatin1String("C"))
            field = &fields.country;
        else if (type == QLatin1String("O"))
            field = &fields.organization;
        else if (type == QLatin1String("OU"))
            field = &fields.unit;
        else if (type == QLatin1String("CN"))
            field = &fields.commonName;
        else if (type == QLatin1String("emailAddress"))
            field = &fields.email;
        else
            return wrong(QStringLiteral("The subject holds \"%1\": the CA's subject takes C, O, OU, CN and "
                                        "emailAddress.")
                             .arg(type));
        // A repeated type is refused, not overwritten.
        if (seen.contains(type))
            return wrong(QStringLiteral("The subject holds %1 twice.").arg(type));
        // The value is kept untrimmed; only values of spaces alone are refused.
        if (ConfLine::trimBlanks(value).isEmpty())
            return wrong(QStringLiteral("The subject's %1 is empty.").arg(type));
        seen << type;
        *field = value;
    }
    // CN can be empty only when absent, as empty values were refused above.
    if (fields.commonName.isEmpty())
        return wrong(QStringLiteral("The subject needs a common name (CN=), the CA's name.") + form);
    return fields;
}

// The certificate configuration is written only when its country differs, so an equal value leaves
// that file untouched.
void alignCertificateCountry(const Session& session)
{
    const QString country = SettingsFile::formValue(caConf(session), QStringLiteral("countryName_default"));
    if (country.isEmpty())
        return;
    const QString baseConf = session.path(QString::fromLatin1(WorkFiles::baseConf));
    if (SettingsFile::formValue(baseConf, QStringLiteral("countryName_default")) == country)
        return;
    SettingsFile::setValue(baseConf, QStringLiteral("countryName_default"), ConfValue::escape(country));
}

} // namespace CaDataFile
