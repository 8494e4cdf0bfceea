/*
 * Finds the policy that a configuration's default CA issues under and writes a copy of it with
 * countryName optional. It also tells from a certificate's DER whether its subject names a
 * country. sectionLines gathers a section's keys the way the configuration resolves them, and
 * valueOf looks one up. withoutCountry follows [ca] default_ca to the CA section, then that
 * section's policy key to the policy section.
 */
#include "core/issuance/CountryPolicy.h"

#include "core/config/ConfLine.h"
#include "core/config/TextFile.h"
#include "core/safety/Der.h"

#include <QList>
#include <QStringList>
#include <utility>

namespace CountryPolicy
{

namespace
{

using KeyValue = std::pair<QString, QString>;

// The key lines of a section of the configuration, in OpenSSL's order: a section opened again adds
// to its first opening, and a key given again replaces the earlier one at the end.
QList<KeyValue> sectionLines(const QByteArrayList& lines, const QString& name)
{
    QList<KeyValue> found;
    bool inside = false;
    for (const QByteArray& bytes : lines) {
        const QString line = QString::fromUtf8(bytes);
        if (ConfLine::classify(line) != ConfLine::Kind::Key)
            continue;
        const QString trimmed = ConfLine::trimBlanks(line);
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // Blanks inside the brackets are trimmed and the name is compared with case, so "[
            // policy_match ]" opens policy_match and every other header closes it.
            inside = trimmed.mid(1, trimmed.size() - 2).trimmed() == name;
            continue;
        }
        const ConfLine::KeyLine keyLine = ConfLine::split(line);
        // Only lines whose equalSigns() is exactly 1 count as keys, and only while inside the
        // section; keys before any header are left out.
        if (!inside || keyLine.equalSigns() != 1)
            continue;
        // Removing the earlier key before appending moves a repeated key to the end. For example,
        // countryName = match, stateOrProvinceName = optional, countryName = supplied gives
        // stateOrProvinceName first, then countryName = supplied.
        found.removeIf([&](const KeyValue& earlier) { return earlier.first == keyLine.key; });
        found.append({ keyLine.key, keyLine.value() });
    }
    return found;
}

QString valueOf(const QList<KeyValue>& section, const QString& key)
{
    for (const KeyValue& line : section) {
        // sectionLines keeps each key once, so the first match is the only one; a missing key
        // gives "".
        if (line.first == key)
            return line.second;
    }
    return {};
}

} // namespace

bool lacksCountry(const QByteArray& certificatePem)
{
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { version [0] OPTIONAL, serialNumber,
    // signature, issuer, validity, subject Name, ... } ... }; Name ::= SEQUENCE OF SET OF
    // SEQUENCE { type OBJECT IDENTIFIER, value }.
    const QByteArray der = Der::firstCertificate(certificatePem);
    const Der::Element certificate = Der::elementAt(der, 0);
    const Der::Element tbs = Der::elementAt(certificate.content, 0);
    if (certificate.tag != 0x30 || tbs.tag != 0x30)
        return false;
    const QList<Der::Element> fields = Der::childrenOf(tbs.content);
    // Without the explicit version field, the subject is the fifth field (serial number,
    // signature, issuer, validity, subject); with it, the subject is the sixth.
    const qsizetype subjectAt = !fields.isEmpty() && fields.first().tag == 0xA0 ? 5 : 4;
    // A tbsCertificate too short to hold a subject, or one whose subject is no SEQUENCE, answers
    // false. A certificate that does not read is therefore never taken as lacking a country.
    if (fields.size() <= subjectAt || fields.at(subjectAt).tag != 0x30)
        return false;
    static const QByteArray countryOid = QByteArray::fromHex("550406"); // 2.5.4.6
    for (const Der::Element& set : Der::childrenOf(fields.at(subjectAt).content)) {
        for (const Der::Element& attribute : Der::childrenOf(set.content)) {
            const Der::Element type = Der::elementAt(attribute.content, 0);
            if (type.tag == 0x06 && type.content == countryOid)
                return false;
        }
    }
    return true;
}

QByteArray withoutCountry(const QByteArray& configuration)
{
    const QByteArrayList lines = TextFile::splitLines(configuration);
    const QString caSection = valueOf(sectionLines(lines, QStringLiteral("ca")), QStringLiteral("default_ca"));
    const QString policy = valueOf(sectionLines(lines, caSection), QStringLiteral("policy"));
    // Each step yields "" when its key is missing. An empty policy name is not looked up and
    // leaves no rules.
    const QList<KeyValue> rules = policy.isEmpty() ? QList<KeyValue>() : sectionLines(lines, policy);
    // Only a countryName of exactly "match" needs the copy; "supplied", "optional" or no
    // countryName at all returns "".
    if (valueOf(rules, QStringLiteral("countryName")) != QLatin1String("match"))
        return {};
    // The leading empty line starts the section on a line of its own when it is appended to text
    // without a final line break. The empty line at the end makes the text end with CRLF.
    QStringList copy { QString(), QStringLiteral("[ %1 ]").arg(QString::fromLatin1(section)) };
    for (const auto& [key, value] : rules)
        copy << key + QStringLiteral(" = ")
                + (key == QLatin1String("countryName") ? QStringLiteral("optional") : value);
    copy << QString();
    return copy.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace CountryPolicy
