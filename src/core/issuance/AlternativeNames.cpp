#include "core/issuance/AlternativeNames.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

QString AlternativeName::shown() const
{
    switch (kind) {
    case Kind::Dns:
        return QStringLiteral("DNS:") + value;
    case Kind::Ip:
        return QStringLiteral("IP Address:") + value;
    case Kind::Email:
        return QStringLiteral("email:") + value;
    case Kind::Uri:
        return QStringLiteral("URI:") + value;
    }
    return value;
}

namespace AlternativeNames
{

namespace
{

AlternativeNames::Parsed refused(const QString& entry)
{
    return { {},
             QStringLiteral("\"%1\" is not an alternative name. Type host names (www.example.org, *.example.org), IP "
                            "addresses, e-mail addresses or URIs, separated by commas or blanks.")
                 .arg(entry) };
}

AlternativeNames::Parsed one(AlternativeName::Kind kind, const QString& value)
{
    return { { { kind, value } }, {} };
}

// A host name in its IDNA form, lower case, or "" when it is none: labels of letters, digits and
// inner hyphens, 1 to 63 characters each, 253 in all, the last one not all digits (so that a
// mistyped address such as 10.1.2 is no host name).
QString hostName(const QString& typed)
{
    if (typed.isEmpty() || typed.endsWith(QLatin1Char('.')))
        return {};
    const QString ascii = QString::fromLatin1(QUrl::toAce(typed)).toLower();
    if (ascii.isEmpty() || ascii.size() > 253)
        return {};
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QStringList labels = ascii.split(QLatin1Char('.'));
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return {};
    }
    if (digits.match(labels.constLast()).hasMatch())
        return {};
    return ascii;
}

// An IPv4 address of four decimal numbers from 0 to 255 without leading zeros, or an IPv6 address
// without a zone, in its usual compressed form.
QString address(QString typed)
{
    if (typed.startsWith(QLatin1Char('[')) && typed.endsWith(QLatin1Char(']')))
        typed = typed.mid(1, typed.size() - 2);
    static const QRegularExpression ipv4(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
    if (ipv4.match(typed).hasMatch()) {
        const QStringList parts = typed.split(QLatin1Char('.'));
        return std::all_of(parts.begin(), parts.end(), [](const QString& part) { return part.toInt() <= 255; })
            ? typed
            : QString();
    }
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    if (!typed.contains(QLatin1Char(':')) || !ipv6.match(typed).hasMatch())
        return {};
    // QUrl reads an IPv6 host as RFC 4291 says and gives it back in the form of RFC 5952.
    const QUrl url(QStringLiteral("http://[%1]/").arg(typed), QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

// local@domain: a local part of the characters RFC 5322 allows unquoted, dots only between them,
// and a host name.
QString emailAddress(const QString& typed)
{
    const qsizetype at = typed.indexOf(QLatin1Char('@'));
    if (at != typed.lastIndexOf(QLatin1Char('@')))
        return {};
    static const QRegularExpression local(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$"));
    const QString localPart = typed.left(at);
    const QString domain = hostName(typed.mid(at + 1));
    if (localPart.size() > 64 || !local.match(localPart).hasMatch() || domain.isEmpty())
        return {};
    return localPart + QLatin1Char('@') + domain;
}

// A URI with a scheme, of the characters RFC 3986 allows (a comma separates entries, so none).
QString uri(const QString& typed)
{
    static const QRegularExpression shape(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:[A-Za-z0-9._~:/?#\\[\\]@!$&'()*+;=%-]+$"));
    const QUrl url(typed, QUrl::StrictMode);
    if (!shape.match(typed).hasMatch() || !url.isValid())
        return {};
    // "scheme://" names an authority: it must be there.
    if (typed.contains(QLatin1String("://")) && url.host().isEmpty())
        return {};
    return typed;
}

bool looksLikeUri(const QString& entry)
{
    return entry.contains(QLatin1String("://")) || entry.startsWith(QLatin1String("urn:"), Qt::CaseInsensitive);
}

} // namespace

Parsed recognise(const QString& entry)
{
    using Kind = AlternativeName::Kind;
    QString value;
    Kind kind = Kind::Dns;
    if (looksLikeUri(entry)) {
        kind = Kind::Uri;
        value = uri(entry);
    } else if (entry.contains(QLatin1Char('@'))) {
        kind = Kind::Email;
        value = emailAddress(entry);
    } else if (entry.contains(QLatin1Char(':')) || entry.startsWith(QLatin1Char('['))
               || QRegularExpression(QStringLiteral("^[0-9.]+$")).match(entry).hasMatch()) {
        kind = Kind::Ip;
        value = address(entry);
    } else if (entry.startsWith(QLatin1String("*."))) {
        // A wildcard stands for the whole leftmost label of a name below a registered domain.
        const QString rest = hostName(entry.mid(2));
        if (rest.contains(QLatin1Char('.')))
            value = QStringLiteral("*.") + rest;
    } else {
        value = hostName(entry);
    }
    if (value.isEmpty())
        return refused(entry);
    return one(kind, value);
}

Parsed parse(const QString& typed)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    Parsed parsed;
    for (const QString& entry : typed.split(separators, Qt::SkipEmptyParts)) {
        const Parsed name = recognise(entry);
        if (!name.refusal.isEmpty())
            return name;
        parsed.names = merged(parsed.names, name.names);
    }
    return parsed;
}

QString join(const QList<AlternativeName>& names)
{
    QStringList values;
    for (const AlternativeName& name : names)
        values << name.value;
    return values.join(QStringLiteral(", "));
}

QList<AlternativeName> merged(QList<AlternativeName> names, const QList<AlternativeName>& more)
{
    for (const AlternativeName& name : more) {
        if (!names.contains(name))
            names << name;
    }
    return names;
}

bool namesHost(const QList<AlternativeName>& names)
{
    return std::any_of(names.begin(), names.end(), [](const AlternativeName& name) { return name.namesHost(); });
}

} // namespace AlternativeNames
