/*
 * Reads, checks and writes the CA's publication address in settings content, and turns it into the
 * URLs and OpenSSL extension lines that point certificates at the published revocation list, CA
 * certificate and OCSP responder. checked validates a typed address; fromContent reads the setting
 * back only when its address still passes checked; withSetting replaces or appends both keys;
 * locations builds the three URLs from which extensionLines writes a configuration section.
 */
#include "core/publication/PublicationAddress.h"

#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"

#include <QUrl>

namespace PublicationAddress
{

namespace
{

const QString urlKey = QStringLiteral("publication_url");
const QString ocspKey = QStringLiteral("publication_ocsp");

// What an address may hold: the unreserved characters and the delimiters a host, a port and a path
// need. Everything else is refused rather than escaped: a comma ends a value of authorityInfoAccess,
// a "$" starts a variable of OpenSSL's configuration.
bool plainCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("-._~/:[]%").contains(c);
}

// The value of `key` among the content's lines, or nullopt when no line has the key.
std::optional<QString> lineValue(const QByteArrayList& lines, const QString& key)
{
    // When several lines hold the key the last one wins; a line with no "=" or starting with "="
    // is skipped, and the key is compared trimmed, so "publication_url = x" matches.
    std::optional<QString> found;
    for (const QByteArray& line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == key.toLatin1())
            found = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return found;
}

} // namespace

std::optional<QString> checked(const QString& typed, QString* problem)
{
    const QString text = typed.trimmed();
    const auto refused = [&](const QString& why) -> std::optional<QString> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Checked over the whole trimmed text first; an empty text passes here and is refused by the
    // host test below.
    if (!std::all_of(text.begin(), text.end(), plainCharacter))
        return refused(QStringLiteral("The publication URL may hold only letters, digits and - . _ ~ / : [ ] %: "
                                      "\"%1\" holds another character.")
                .arg(typed));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return refused(QStringLiteral("The publication URL must be a plain http:// address of a host, such as "
                                      "http://ca.lan or http://192.168.1.10:8080/tessaro (revocation checks "
                                      "cannot depend on TLS): \"%1\" is not.")
                .arg(typed));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refused(QStringLiteral("The publication URL takes no user name, query or fragment: \"%1\".").arg(typed));
    QString kept = text;
    while (kept.endsWith(QLatin1Char('/')))
        kept.chop(1);
    return kept;
}

std::optional<Setting> fromContent(const QByteArray& settingsContent)
{
    const QByteArrayList lines = TextFile::splitLines(settingsContent);
    const std::optional<QString> url = lineValue(lines, urlKey);
    // A missing, empty or no longer valid address reads as no setting; OCSP is on unless its value
    // is exactly "no".
    if (!url || url->isEmpty() || !checked(*url, nullptr))
        return std::nullopt;
    return Setting { *url, lineValue(lines, ocspKey).value_or(QStringLiteral("yes")) != QLatin1String("no") };
}

QByteArray withSetting(const QByteArray& settingsContent, const std::optional<Setting>& setting)
{
    QByteArray content = settingsContent;
    // Ends the last line first so appended keys start on a line of their own.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += "\r\n";
    const QByteArrayList lines = TextFile::splitLines(content);
    // Without a setting the URL is written empty, which fromContent reads back as no setting.
    const QList<QPair<QString, QString>> values { { urlKey, setting ? setting->url : QString() },
        { ocspKey, setting && !setting->ocsp ? QStringLiteral("no") : QStringLiteral("yes") } };
    for (const auto& [key, value] : values) {
        // A key already present is rewritten where it stands; a missing one is appended.
        if (lineValue(lines, key))
            content = SettingsFile::withValue(content, key, value);
        else
            content += key.toLatin1() + " = " + value.toUtf8() + "\r\n";
    }
    return content;
}

Locations locations(const Setting& setting, const QString& caName)
{
    return { setting.url + QStringLiteral("/crl/") + caName + QStringLiteral(".crl"),
        setting.url + QStringLiteral("/ca/") + caName + QStringLiteral(".crt"),
        setting.ocsp ? setting.url + QStringLiteral("/ocsp") : QString() };
}

QByteArray extensionLines(const QString& section, const Locations& locations, bool replacesCaRevocationUrl)
{
    QByteArray lines = "\r\n[ " + section.toLatin1() + " ]\r\n";
    lines += "crlDistributionPoints = URI:" + locations.revocationList.toLatin1() + "\r\n";
    QByteArray access = "caIssuers;URI:" + locations.caIssuers.toLatin1();
    // The OCSP entry follows the caIssuers entry after a comma, the separator that plainCharacter
    // keeps out of the URL.
    if (!locations.ocsp.isEmpty())
        access += ",OCSP;URI:" + locations.ocsp.toLatin1();
    lines += "authorityInfoAccess = " + access + "\r\n";
    // nsCaRevocationUrl is written only when the caller asks for it, with the same revocation list
    // address.
    if (replacesCaRevocationUrl)
        lines += "nsCaRevocationUrl = " + locations.revocationList.toLatin1() + "\r\n";
    return lines;
}

} // namespace PublicationAddress
