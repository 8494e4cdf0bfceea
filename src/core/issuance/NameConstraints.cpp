#include "core/issuance/NameConstraints.h"

#include "core/config/ConfValue.h"
#include "core/issuance/AlternativeNames.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace
{

using Kind = NameConstraint::Kind;

NameConstraints::Parsed refused(const QString& entry)
{
    return { {},
             QStringLiteral(
                 "\"%1\" is not a name constraint. Type host names (example.org, or .example.org for the names "
                 "below it), IP ranges (192.168.0.0/16), e-mail domains (@example.org) or addresses, or URIs, "
                 "separated by commas or blanks.")
                 .arg(entry) };
}

// The 4 or 16 bytes of an address in its usual text form (as AlternativeNames gives it, or as OpenSSL
// shows it, every IPv6 group written); empty when it is none.
QByteArray addressBytes(const QString& text)
{
    if (!text.contains(QLatin1Char(':'))) {
        const QStringList parts = text.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return {};
        QByteArray bytes;
        for (const QString& part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || value < 0 || value > 255)
                return {};
            bytes.append(char(value));
        }
        return bytes;
    }
    const QStringList halves = text.split(QStringLiteral("::"));
    if (halves.size() > 2)
        return {};
    const auto groups = [](const QString& half, QByteArray& bytes) {
        if (half.isEmpty())
            return true;
        for (const QString& group : half.split(QLatin1Char(':'))) {
            bool ok = false;
            const uint value = group.toUInt(&ok, 16);
            if (!ok || group.size() > 4)
                return false;
            bytes.append(char(value >> 8)).append(char(value & 0xff));
        }
        return true;
    };
    QByteArray head;
    QByteArray tail;
    if (!groups(halves.at(0), head) || (halves.size() == 2 && !groups(halves.at(1), tail)))
        return {};
    if (halves.size() == 1)
        return head.size() == 16 ? head : QByteArray();
    if (head.size() + tail.size() > 14)
        return {};
    return head + QByteArray(16 - head.size() - tail.size(), '\0') + tail;
}

QString addressText(const QByteArray& bytes)
{
    if (bytes.size() == 4)
        return QStringLiteral("%1.%2.%3.%4")
            .arg(uchar(bytes[0]))
            .arg(uchar(bytes[1]))
            .arg(uchar(bytes[2]))
            .arg(uchar(bytes[3]));
    QStringList groups;
    for (int i = 0; i < 16; i += 2)
        groups << QString::number((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]), 16);
    // QUrl gives an IPv6 host back in the compressed form of RFC 5952.
    return QUrl(QStringLiteral("http://[%1]/").arg(groups.join(QLatin1Char(':')))).host();
}

QByteArray maskOf(int bits, int size)
{
    QByteArray mask(size, '\0');
    for (int i = 0; i < size; ++i) {
        const int left = qBound(0, bits - 8 * i, 8);
        mask[i] = char(0xff << (8 - left));
    }
    return mask;
}

// The number of leading one bits of a mask, or -1 when its ones are not all at the start.
int prefixLength(const QByteArray& mask)
{
    int bits = 0;
    bool ended = false;
    for (const char byte : mask) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (uchar(byte) >> bit) & 1;
            if (one && ended)
                return -1;
            if (one)
                ++bits;
            else
                ended = true;
        }
    }
    return bits;
}

std::optional<NameConstraint> range(const QByteArray& address, const QByteArray& mask)
{
    if (address.isEmpty() || address.size() != mask.size())
        return std::nullopt;
    const int bits = prefixLength(mask);
    if (bits < 0)
        return std::nullopt;
    for (int i = 0; i < address.size(); ++i) {
        if ((address[i] & ~mask[i]) != 0)
            return std::nullopt;
    }
    return NameConstraint { Kind::Ip, addressText(address) + QLatin1Char('/') + QString::number(bits), address, mask };
}

// A host name, a host name below which names lie (".example.org"), "" when it is neither.
QString hostSubtree(const QString& text)
{
    const bool below = text.startsWith(QLatin1Char('.'));
    const AlternativeNames::Parsed host = AlternativeNames::recognise(below ? text.mid(1) : text);
    if (!host.refusal.isEmpty() || host.names.constFirst().kind != AlternativeName::Kind::Dns
        || host.names.constFirst().value.startsWith(QLatin1Char('*')))
        return {};
    return (below ? QStringLiteral(".") : QString()) + host.names.constFirst().value;
}

NameConstraints::Parsed one(Kind kind, const QString& value)
{
    if (value.isEmpty())
        return { {}, QStringLiteral("-") };
    return { { NameConstraint { kind, value, {}, {} } }, {} };
}

NameConstraints::Parsed recogniseEntry(const QString& entry)
{
    if (entry.startsWith(QLatin1Char('@')))
        return one(Kind::Email, hostSubtree(entry.mid(1)));
    if (entry.startsWith(QLatin1Char('.')))
        return one(Kind::Dns, hostSubtree(entry));
    if (entry.contains(QLatin1Char('/')) && !entry.contains(QLatin1String("://"))) {
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        const AlternativeNames::Parsed address = AlternativeNames::recognise(entry.left(slash));
        bool ok = false;
        const int bits = entry.mid(slash + 1).toInt(&ok);
        if (!address.refusal.isEmpty() || address.names.constFirst().kind != AlternativeName::Kind::Ip || !ok)
            return { {}, QStringLiteral("-") };
        const QByteArray bytes = addressBytes(address.names.constFirst().value);
        if (bits < 0 || bits > 8 * bytes.size())
            return { {}, QStringLiteral("-") };
        const std::optional<NameConstraint> subtree = range(bytes, maskOf(bits, int(bytes.size())));
        return subtree ? NameConstraints::Parsed { { *subtree }, {} }
                       : NameConstraints::Parsed { {}, QStringLiteral("-") };
    }
    const AlternativeNames::Parsed name = AlternativeNames::recognise(entry);
    if (!name.refusal.isEmpty())
        return { {}, QStringLiteral("-") };
    const AlternativeName& recognised = name.names.constFirst();
    switch (recognised.kind) {
    case AlternativeName::Kind::Dns:
        // A wildcard's names are the names below its domain.
        return one(Kind::Dns,
                   recognised.value.startsWith(QLatin1Char('*')) ? recognised.value.mid(1) : recognised.value);
    case AlternativeName::Kind::Email:
        return one(Kind::Email, recognised.value);
    case AlternativeName::Kind::Uri:
        return one(Kind::Uri, hostSubtree(QUrl(recognised.value).host()));
    case AlternativeName::Kind::Ip: {
        const QByteArray bytes = addressBytes(recognised.value);
        const std::optional<NameConstraint> subtree = range(bytes, maskOf(8 * int(bytes.size()), int(bytes.size())));
        return subtree ? NameConstraints::Parsed { { *subtree }, {} }
                       : NameConstraints::Parsed { {}, QStringLiteral("-") };
    }
    }
    return { {}, QStringLiteral("-") };
}

// Whether `name` is `base` or lies below it, for host names and e-mail domains alike; a base with a
// leading dot holds the names below it only.
bool withinHost(const QString& name, const QString& base)
{
    if (base.startsWith(QLatin1Char('.')))
        return name.endsWith(base);
    return name == base || name.endsWith(QLatin1Char('.') + base);
}

} // namespace

QString NameConstraint::openSslValue() const
{
    switch (kind) {
    case Kind::Dns:
        return QStringLiteral("DNS:") + value;
    case Kind::Email:
        return QStringLiteral("email:") + value;
    case Kind::Uri:
        return QStringLiteral("URI:") + value;
    case Kind::Ip:
        return QStringLiteral("IP:") + addressText(address) + QLatin1Char('/') + addressText(mask);
    }
    return {};
}

bool NameConstraint::covers(const NameConstraint& inner) const
{
    if (kind != inner.kind)
        return false;
    switch (kind) {
    case Kind::Dns:
    case Kind::Uri:
        return withinHost(inner.value, value);
    case Kind::Email: {
        if (value.contains(QLatin1Char('@')))
            return inner.value == value;
        const QString innerHost = inner.value.mid(inner.value.indexOf(QLatin1Char('@')) + 1);
        if (value.startsWith(QLatin1Char('.')))
            return innerHost.endsWith(value);
        return innerHost == value;
    }
    case Kind::Ip:
        if (address.size() != inner.address.size())
            return false;
        for (int i = 0; i < address.size(); ++i) {
            if ((inner.mask[i] & mask[i]) != mask[i] || (inner.address[i] & mask[i]) != address[i])
                return false;
        }
        return true;
    }
    return false;
}

namespace NameConstraints
{

Parsed parse(const QString& typed)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    Parsed parsed;
    for (const QString& entry : typed.split(separators, Qt::SkipEmptyParts)) {
        const Parsed subtree = recogniseEntry(entry);
        if (!subtree.refusal.isEmpty())
            return refused(entry);
        if (!parsed.constraints.contains(subtree.constraints.constFirst()))
            parsed.constraints << subtree.constraints.constFirst();
    }
    return parsed;
}

std::optional<NameConstraint> fromOpenSsl(const QString& shown)
{
    const qsizetype colon = shown.indexOf(QLatin1Char(':'));
    const QString tag = shown.left(colon);
    const QString value = shown.mid(colon + 1);
    if (colon < 0 || value.isEmpty())
        return std::nullopt;
    if (tag == QLatin1String("DNS"))
        return NameConstraint { Kind::Dns, value, {}, {} };
    if (tag == QLatin1String("email"))
        return NameConstraint { Kind::Email, value, {}, {} };
    if (tag == QLatin1String("URI"))
        return NameConstraint { Kind::Uri, value, {}, {} };
    if (tag == QLatin1String("IP")) {
        const qsizetype slash = value.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return std::nullopt;
        return range(addressBytes(value.left(slash)), addressBytes(value.mid(slash + 1)));
    }
    return std::nullopt;
}

Extension fromExtensionText(const QString& text)
{
    Extension extension;
    QList<NameConstraint>* side = nullptr;
    bool inside = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // An extension's name starts its line; its value lines are indented.
        if (!line.startsWith(QLatin1Char(' '))) {
            inside = line.startsWith(QLatin1String("X509v3 Name Constraints"));
            side = nullptr;
            continue;
        }
        const QString value = line.trimmed();
        if (!inside || value.isEmpty())
            continue;
        if (value == QLatin1String("Permitted:")) {
            side = &extension.permitted;
        } else if (value == QLatin1String("Excluded:")) {
            side = &extension.excluded;
        } else {
            const std::optional<NameConstraint> subtree = fromOpenSsl(value);
            if (!subtree || !side) {
                extension.unhandled = value;
                return extension;
            }
            *side << *subtree;
        }
    }
    return extension;
}

QList<NameConstraint> everyAddress()
{
    return { *range(QByteArray(4, '\0'), QByteArray(4, '\0')), *range(QByteArray(16, '\0'), QByteArray(16, '\0')) };
}

QByteArray sectionLines(const QString& section, const QList<NameConstraint>& permitted,
                        const QList<NameConstraint>& excluded)
{
    QStringList lines { QString(), QStringLiteral("[ %1 ]").arg(section) };
    const auto add = [&lines](const QString& side, const QList<NameConstraint>& subtrees) {
        int number = 0;
        for (const NameConstraint& subtree : subtrees) {
            const QString value = subtree.openSslValue();
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            lines << QStringLiteral("%1;%2.%3 = %4")
                         .arg(side, value.left(colon))
                         .arg(number++)
                         .arg(ConfValue::escape(value.mid(colon + 1)));
        }
    };
    add(QStringLiteral("permitted"), permitted);
    add(QStringLiteral("excluded"), excluded);
    lines << QString();
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace NameConstraints
