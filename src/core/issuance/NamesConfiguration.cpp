/*
 * Builds the text appended to a work copy of an OpenSSL configuration: extensionSection chooses
 * the section to reopen, and appendedLines writes that section with a subjectAltName line and the
 * numbered names section.
 */
#include "core/issuance/NamesConfiguration.h"

#include "core/Failure.h"
#include "core/config/ConfValue.h"

#include <QRegularExpression>
#include <QStringList>

namespace NamesConfiguration
{

QString extensionSection(const QString& configured)
{
    if (configured.isEmpty())
        return QString::fromLatin1(extensionsSection);
    // Only letters, digits, underscore and dot pass, so a value such as a $-variable is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.]+$"));
    if (!plain.match(configured).hasMatch())
        throw Failure(QStringLiteral("The extension section \"%1\" of the configuration is no plain section name, so "
                                     "the alternative names cannot be added to it.")
                          .arg(configured));
    return configured;
}

QByteArray appendedLines(const QString& section, const QList<AlternativeName>& names)
{
    // The leading empty string starts the text with a line break, so the reopened section cannot
    // run on from the file's last line; the closing one ends the text with CRLF.
    QStringList lines { QString(), QStringLiteral("[ %1 ]").arg(section),
                        QStringLiteral("subjectAltName = @%1").arg(QString::fromLatin1(namesSection)), QString(),
                        QStringLiteral("[ %1 ]").arg(QString::fromLatin1(namesSection)) };
    // The keys array is indexed by the kind's number, so its order has to match
    // AlternativeName::Kind; each key counts on its own, e.g. DNS.1, DNS.2, then IP.1.
    int numbers[4] = { 0, 0, 0, 0 };
    for (const AlternativeName& name : names) {
        static const char* const keys[] = { "DNS", "IP", "email", "URI" };
        const int kind = int(name.kind);
        lines << QStringLiteral("%1.%2 = %3")
                     .arg(QString::fromLatin1(keys[kind]))
                     .arg(++numbers[kind])
                     .arg(ConfValue::escape(name.value));
    }
    lines << QString();
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace NamesConfiguration
