/*
 * Turns typed name constraints into subtrees, writes them as OpenSSL configuration lines, reads
 * them back from a CA certificate's DER, and checks alternative names against them. parse runs
 * each entry through subtreeOf, which relies on AlternativeNames::recognise for host names and
 * mailboxes and keeps IP ranges as address and mask bytes. join and NameSubtree::typed give the
 * text back. forCaCertificate completes a set before configurationLines writes it. violation
 * matches names through within and wildcardCovers, while covers compares two subtrees.
 */
#include "core/issuance/NameConstraints.h"

#include "core/config/ConfValue.h"
#include "core/safety/Der.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace NameConstraints
{

namespace
{

// --- Addresses

// Four decimal numbers from 0 to 255 without leading zeros.
QByteArray ipv4Bytes(const QString& text)
{
    // The pattern refuses leading zeros and more than three digits per part. A part such as 256
    // passes the pattern and is refused below.
    static const QRegularExpression shape(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
    if (!shape.match(text).hasMatch())
        return {};
    QByteArray bytes;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        const int value = part.toInt();
        if (value > 255)
            return {};
        bytes.append(char(value));
    }
    return bytes;
}

// Eight groups of up to four hexadecimal digits, "::" standing for one run of zero groups.
QByteArray ipv6Bytes(const QString& text)
{
    static const QRegularExpression group(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    const qsizetype gap = text.indexOf(QStringLiteral("::"));
    // A second "::" is refused. Searching from gap + 1 also catches ":::", whose second pair
    // starts one character later.
    if (gap >= 0 && text.indexOf(QStringLiteral("::"), gap + 1) >= 0)
        return {};
    const auto groupsOf = [](const QString& part, QList<quint16>& groups) {
        // An empty side of "::" adds no groups, as in "::1" or "fe80::".
        if (part.isEmpty())
            return true;
        for (const QString& each : part.split(QLatin1Char(':'))) {
            if (!group.match(each).hasMatch())
                return false;
            groups << quint16(each.toUInt(nullptr, 16));
        }
        return true;
    };
    QList<quint16> head;
    QList<quint16> tail;
    if (gap < 0) {
        // Without "::", exactly eight groups are needed. A dotted IPv4 tail fails the group
        // pattern either way.
        if (!groupsOf(text, head) || head.size() != 8)
            return {};
    } else {
        // With "::", at most seven groups may be written, so the gap stands for at least one zero
        // group.
        if (!groupsOf(text.left(gap), head) || !groupsOf(text.mid(gap + 2), tail) || head.size() + tail.size() > 7)
            return {};
        // The zeros go behind the head. "2001:db8::1" has head 2001, db8 and tail 1, so five zero
        // groups fill the middle before the 16 bytes are written.
        while (head.size() + tail.size() < 8)
            head << 0;
    }
    QByteArray bytes;
    for (quint16 each : head + tail)
        bytes.append(char(each >> 8)).append(char(each & 0xFF));
    return bytes;
}

QByteArray addressBytes(const QString& text)
{
    return text.contains(QLatin1Char(':')) ? ipv6Bytes(text) : ipv4Bytes(text);
}

QString addressText(const QByteArray& bytes)
{
    // Masks print through here too: the mask of /16 prints as 255.255.0.0.
    if (bytes.size() == 4)
        return QStringLiteral("%1.%2.%3.%4")
            .arg(quint8(bytes[0]))
            .arg(quint8(bytes[1]))
            .arg(quint8(bytes[2]))
            .arg(quint8(bytes[3]));
    if (bytes.size() != 16)
        return QString::fromLatin1(bytes.toHex());
    QStringList groups;
    for (int i = 0; i < 16; i += 2)
        groups << QString::number((quint8(bytes[i]) << 8) | quint8(bytes[i + 1]), 16);
    // QUrl gives an IPv6 host back in the usual compressed form of RFC 5952.
    return QUrl(QStringLiteral("http://[%1]/").arg(groups.join(QLatin1Char(':')))).host();
}

// The length of the mask's run of leading ones; -1 when the ones do not form one run.
int prefixLength(const QByteArray& mask)
{
    // Bits are read from the first byte's top bit down. FF FF F0 00 gives 20, FF 00 FF 00 gives
    // -1, and an all-zero or empty mask gives 0.
    int length = 0;
    bool ended = false;
    for (char byte : mask) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (quint8(byte) >> bit) & 1;
            if (one && ended)
                return -1;
            if (one)
                ++length;
            else
                ended = true;
        }
    }
    return length;
}

QByteArray maskOf(int prefix, int size)
{
    QByteArray mask(size, '\0');
    // Sets the first `prefix` bits, top bit first: prefix 20 over four bytes gives FF FF F0 00,
    // and prefix 0 leaves all zeros.
    for (int i = 0; i < prefix; ++i)
        mask[i / 8] = char(quint8(mask[i / 8]) | (0x80 >> (i % 8)));
    return mask;
}

// --- Host names

QString hostName(const QString& typed)
{
    const AlternativeNames::Parsed name = AlternativeNames::recognise(typed);
    // Only a plain host name passes, lower case and in its IDNA form; addresses, wildcards and the
    // other kinds give "". A recognise result without a refusal holds one name, so constFirst has
    // one to read.
    if (!name.refusal.isEmpty() || name.names.constFirst().kind != AlternativeName::Kind::Dns
        || name.names.constFirst().value.startsWith(QLatin1Char('*')))
        return {};
    return name.names.constFirst().value;
}

Parsed refused(const QString& entry)
{
    return { {},
             QStringLiteral("\"%1\" is not a name constraint. Type domains (example.org stands for every name below it "
                            "too), IP ranges (192.168.0.0/16, 2001:db8::/32), e-mail domains (@example.org) or e-mail "
                            "addresses, separated by commas or blanks.")
                 .arg(entry) };
}

std::optional<NameSubtree> subtreeOf(const QString& entry)
{
    using Kind = NameSubtree::Kind;
    if (const qsizetype at = entry.indexOf(QLatin1Char('@')); at >= 0) {
        if (at == 0) {
            // "@.example.org" keeps the leading dot and stands only for the domains below
            // example.org. "@example.org" stands for that mail domain itself.
            const bool below = entry.startsWith(QLatin1String("@."));
            const QString domain = hostName(entry.mid(below ? 2 : 1));
            if (domain.isEmpty())
                return std::nullopt;
            return NameSubtree { Kind::Email, below ? QLatin1Char('.') + domain : domain, {}, {} };
        }
        const AlternativeNames::Parsed mailbox = AlternativeNames::recognise(entry);
        if (!mailbox.refusal.isEmpty() || mailbox.names.constFirst().kind != AlternativeName::Kind::Email)
            return std::nullopt;
        return NameSubtree { Kind::Email, mailbox.names.constFirst().value, {}, {} };
    }
    static const QRegularExpression addressLike(QStringLiteral("^[0-9A-Fa-f:.]+(/[0-9]{1,3})?$"));
    static const QRegularExpression ipv4Like(QStringLiteral("^[0-9.]+(/[0-9]*)?$"));
    if (entry.contains(QLatin1Char(':')) || ipv4Like.match(entry).hasMatch()) {
        if (!addressLike.match(entry).hasMatch())
            return std::nullopt;
        const QByteArray address = addressBytes(entry.section(QLatin1Char('/'), 0, 0));
        if (address.isEmpty())
            return std::nullopt;
        const int bits = int(address.size()) * 8;
        int prefix = bits;
        if (entry.contains(QLatin1Char('/'))) {
            bool number = false;
            prefix = entry.section(QLatin1Char('/'), 1).toInt(&number);
            // A prefix longer than the address, such as /33 on IPv4, is refused. Without a slash
            // the entry is a single address of 32 or 128 bits.
            if (!number || prefix < 0 || prefix > bits)
                return std::nullopt;
        }
        const QByteArray mask = maskOf(prefix, int(address.size()));
        // A range is written from its first address: 192.168.1.0/16 is a slip, not 192.168.0.0/16.
        for (qsizetype i = 0; i < address.size(); ++i) {
            if (quint8(address[i]) & ~quint8(mask[i]))
                return std::nullopt;
        }
        // IP subtrees leave value empty and hold address and mask bytes of equal length, 4 or 16.
        return NameSubtree { Kind::Ip, {}, address, mask };
    }
    const QString domain = hostName(entry);
    if (domain.isEmpty())
        return std::nullopt;
    return NameSubtree { Kind::Dns, domain, {}, {} };
}

// --- Matching, as RFC 5280 and the clients read it

bool domainWithin(const QString& name, const QString& constraint)
{
    if (constraint.isEmpty())
        return true;
    if (constraint.startsWith(QLatin1Char('.')))
        return name.size() > constraint.size() && name.endsWith(constraint, Qt::CaseInsensitive);
    return name.compare(constraint, Qt::CaseInsensitive) == 0
        || name.endsWith(QLatin1Char('.') + constraint, Qt::CaseInsensitive);
}

bool emailWithin(const QString& address, const QString& constraint)
{
    // The address splits at its last "@". A mailbox constraint compares the local part with case
    // and the domain without.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (const qsizetype constraintAt = constraint.lastIndexOf(QLatin1Char('@')); constraintAt >= 0)
        return local == constraint.left(constraintAt)
            && domain.compare(constraint.mid(constraintAt + 1), Qt::CaseInsensitive) == 0;
    if (constraint.startsWith(QLatin1Char('.')))
        return domain.size() > constraint.size() && domain.endsWith(constraint, Qt::CaseInsensitive);
    return domain.compare(constraint, Qt::CaseInsensitive) == 0;
}

bool addressWithin(const QByteArray& address, const NameSubtree& subtree)
{
    // The lengths must agree. An IPv4 name therefore never falls in an IPv6 range, and a value
    // that is no address gives empty bytes and falls in none.
    if (address.size() != subtree.address.size() || subtree.mask.size() != address.size())
        return false;
    for (qsizetype i = 0; i < address.size(); ++i) {
        if ((quint8(address[i]) & quint8(subtree.mask[i])) != (quint8(subtree.address[i]) & quint8(subtree.mask[i])))
            return false;
    }
    return true;
}

NameSubtree::Kind kindOf(AlternativeName::Kind kind)
{
    switch (kind) {
    case AlternativeName::Kind::Dns:
        return NameSubtree::Kind::Dns;
    case AlternativeName::Kind::Ip:
        return NameSubtree::Kind::Ip;
    case AlternativeName::Kind::Email:
        return NameSubtree::Kind::Email;
    case AlternativeName::Kind::Uri:
        return NameSubtree::Kind::Uri;
    }
    return NameSubtree::Kind::Other;
}

bool within(const AlternativeName& name, const NameSubtree& subtree)
{
    switch (subtree.kind) {
    case NameSubtree::Kind::Dns:
        return domainWithin(name.value, subtree.value);
    case NameSubtree::Kind::Ip:
        return addressWithin(addressBytes(name.value), subtree);
    case NameSubtree::Kind::Email:
        return emailWithin(name.value, subtree.value);
    case NameSubtree::Kind::Uri: {
        // A URI constraint is matched against the URI's host by the domain rule. A URI without a
        // host, such as a urn:, matches none.
        const QString host = QUrl(name.value).host();
        return !host.isEmpty() && domainWithin(host, subtree.value);
    }
    case NameSubtree::Kind::Other:
        return false;
    }
    return false;
}

// A wildcard stands for every name one label below its domain: *.example.org also names
// secret.example.org, which an excluded secret.example.org forbids.
bool wildcardCovers(const AlternativeName& name, const NameSubtree& excluded)
{
    // Only a DNS wildcard against an excluded DNS name counts here. An excluded ".example.org" is
    // already matched by within, since the wildcard name itself ends in it.
    if (name.kind != AlternativeName::Kind::Dns || !name.value.startsWith(QLatin1String("*."))
        || excluded.kind != NameSubtree::Kind::Dns || excluded.value.startsWith(QLatin1Char('.')))
        return false;
    const QString domain = name.value.mid(1); // ".example.org"
    // Example: *.example.org against excluded secret.example.org leaves "secret", which has no
    // dot, so it is covered. a.b.example.org leaves "a.b" and is not covered.
    return excluded.value.endsWith(domain, Qt::CaseInsensitive) && excluded.value.size() > domain.size()
        && !excluded.value.left(excluded.value.size() - domain.size()).contains(QLatin1Char('.'));
}

// --- DER

using Der::childrenOf;
using Der::Element;
using Der::elementAt;

// GeneralSubtrees ::= SEQUENCE OF GeneralSubtree { base GeneralName, minimum [0], maximum [1] }
QList<NameSubtree> subtreesOf(QByteArrayView content)
{
    QList<NameSubtree> subtrees;
    for (const Element& subtree : childrenOf(content)) {
        const Element base = elementAt(subtree.content, 0);
        // A subtree that is no SEQUENCE, or whose base elementAt gives a negative next, is
        // skipped. Minimum and maximum are never read.
        if (subtree.tag != 0x30 || base.next < 0)
            continue;
        const QString text = QString::fromLatin1(base.content.toByteArray());
        switch (base.tag) {
        case 0x81:
            subtrees << NameSubtree { NameSubtree::Kind::Email, text, {}, {} };
            break;
        case 0x82:
            subtrees << NameSubtree { NameSubtree::Kind::Dns, text, {}, {} };
            break;
        case 0x86:
            subtrees << NameSubtree { NameSubtree::Kind::Uri, text, {}, {} };
            break;
        case 0x87:
            // An IP base holds the address followed by its mask: 8 bytes for IPv4, 32 for IPv6.
            // Other lengths are dropped.
            if (base.content.size() == 8 || base.content.size() == 32) {
                const qsizetype half = base.content.size() / 2;
                subtrees << NameSubtree { NameSubtree::Kind::Ip,
                                          {},
                                          base.content.first(half).toByteArray(),
                                          base.content.sliced(half).toByteArray() };
            }
            break;
        default:
            // Other kinds are kept under a label so they can be shown. They match no name and
            // write no configuration line.
            subtrees << NameSubtree { NameSubtree::Kind::Other,
                                      base.tag == 0xA4 ? QStringLiteral("DirName") : QStringLiteral("othername"),
                                      {},
                                      {} };
        }
    }
    return subtrees;
}

QString shownList(const QList<NameSubtree>& subtrees)
{
    QStringList shown;
    for (const NameSubtree& subtree : subtrees)
        shown << subtree.shown();
    return shown.join(QStringLiteral(", "));
}

} // namespace

Parsed parse(const QString& typed)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    Parsed parsed;
    // Entries split at commas and whitespace. Empty text gives no subtrees and no refusal; a
    // repeated entry keeps only its first place.
    for (const QString& entry : typed.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<NameSubtree> subtree = subtreeOf(entry);
        // The first entry that is no constraint refuses the whole text and returns no subtrees.
        if (!subtree)
            return refused(entry);
        if (!parsed.subtrees.contains(*subtree))
            parsed.subtrees << *subtree;
    }
    return parsed;
}

QString join(const QList<NameSubtree>& subtrees)
{
    QStringList typed;
    for (const NameSubtree& subtree : subtrees)
        typed << subtree.typed();
    return typed.join(QStringLiteral(", "));
}

NameConstraintSet forCaCertificate(const QList<NameSubtree>& permitted, const QList<NameSubtree>& excluded)
{
    NameConstraintSet set { permitted, excluded };
    // An empty set stays empty, so configurationLines writes no extension for it.
    if (set.isEmpty())
        return set;
    const bool rangePermitted = std::any_of(permitted.begin(), permitted.end(), [](const NameSubtree& subtree) {
        return subtree.kind == NameSubtree::Kind::Ip;
    });
    // When no IP range is permitted, both zero ranges go to excluded, so the CA may issue for no
    // IPv4 or IPv6 address at all.
    if (!rangePermitted) {
        for (const NameSubtree& everything : everyAddress()) {
            if (!set.excluded.contains(everything))
                set.excluded << everything;
        }
    }
    return set;
}

QList<NameSubtree> everyAddress()
{
    QList<NameSubtree> ranges;
    for (int size : { 4, 16 })
        ranges << NameSubtree { NameSubtree::Kind::Ip, {}, QByteArray(size, '\0'), QByteArray(size, '\0') };
    return ranges;
}

bool covers(const NameSubtree& outer, const NameSubtree& inner)
{
    if (outer.kind != inner.kind)
        return false;
    switch (outer.kind) {
    case NameSubtree::Kind::Dns:
    case NameSubtree::Kind::Uri:
        return domainWithin(inner.value, outer.value);
    case NameSubtree::Kind::Ip: {
        // The inner range is no wider than the outer one and starts inside it.
        const int outerPrefix = prefixLength(outer.mask);
        const int innerPrefix = prefixLength(inner.mask);
        return outerPrefix >= 0 && innerPrefix >= outerPrefix && addressWithin(inner.address, outer);
    }
    case NameSubtree::Kind::Email: {
        // An inner mailbox is matched like an address. An outer mailbox covers only that same
        // mailbox and never a domain.
        if (inner.value.contains(QLatin1Char('@')))
            return emailWithin(inner.value, outer.value);
        if (outer.value.contains(QLatin1Char('@')))
            return false;
        // A mail domain ("example.org") or the domains below one (".example.org").
        if (outer.value.startsWith(QLatin1Char('.')))
            return inner.value.endsWith(outer.value, Qt::CaseInsensitive)
                && (inner.value.startsWith(QLatin1Char('.')) ? inner.value.size() >= outer.value.size()
                                                               : inner.value.size() > outer.value.size());
        // A plain mail domain covers only itself. By the rule above, ".example.org" covers
        // "mail.example.org", ".sub.example.org" and itself, but not "example.org".
        return inner.value.compare(outer.value, Qt::CaseInsensitive) == 0;
    }
    case NameSubtree::Kind::Other:
        return false;
    }
    return false;
}

QByteArray configurationLines(const QString& extensionSection, const NameConstraintSet& constraints)
{
    if (constraints.isEmpty())
        return {};
    // The extension section is opened again to add one critical nameConstraints key. That key
    // points to a section of its own holding one line per subtree.
    const QString section = QStringLiteral("tessaro_name_constraints");
    QStringList lines { QString(), QStringLiteral("[ %1 ]").arg(extensionSection),
                        QStringLiteral("nameConstraints = critical, @%1").arg(section), QString(),
                        QStringLiteral("[ %1 ]").arg(section) };
    int number = 0;
    const auto add = [&lines, &number](const QString& tree, const NameSubtree& subtree) {
        QString kind;
        QString value = subtree.value;
        switch (subtree.kind) {
        case NameSubtree::Kind::Dns:
            kind = QStringLiteral("DNS");
            break;
        case NameSubtree::Kind::Email:
            kind = QStringLiteral("email");
            break;
        case NameSubtree::Kind::Uri:
            kind = QStringLiteral("URI");
            break;
        case NameSubtree::Kind::Ip:
            // OpenSSL takes a range as address/mask.
            kind = QStringLiteral("IP");
            value = addressText(subtree.address) + QLatin1Char('/') + addressText(subtree.mask);
            break;
        case NameSubtree::Kind::Other:
            // Other kinds return before the counter grows, so the numbering has no gaps.
            return;
        }
        lines << QStringLiteral("%1;%2.%3 = %4").arg(tree, kind).arg(++number).arg(ConfValue::escape(value));
    };
    for (const NameSubtree& subtree : constraints.permitted)
        add(QStringLiteral("permitted"), subtree);
    for (const NameSubtree& subtree : constraints.excluded)
        add(QStringLiteral("excluded"), subtree);
    // The first empty line starts the text on a line of its own when it is appended, and this one
    // makes it end with CRLF.
    lines << QString();
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

NameConstraintSet ofCertificate(const QByteArray& pem)
{
    const QByteArray der = Der::firstCertificate(pem);
    // A PEM without a certificate gives the same empty set as a certificate without the extension.
    if (der.isEmpty())
        return {};
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { ..., extensions [3] EXPLICIT SEQUENCE OF
    // Extension { extnID, critical DEFAULT FALSE, extnValue OCTET STRING } } ... }
    const Element certificate = elementAt(der, 0);
    const Element tbs = elementAt(certificate.content, 0);
    if (certificate.tag != 0x30 || tbs.tag != 0x30)
        return {};
    static const QByteArray nameConstraintsOid = QByteArray::fromHex("551d1e"); // 2.5.29.30
    for (const Element& field : childrenOf(tbs.content)) {
        if (field.tag != 0xA3)
            continue;
        const Element extensions = elementAt(field.content, 0);
        for (const Element& extension : childrenOf(extensions.content)) {
            const QList<Element> parts = childrenOf(extension.content);
            // The identifier comes first and the value last, with the optional critical flag
            // between them, so extensions of two or three parts read alike.
            if (parts.size() < 2 || parts.first().tag != 0x06 || parts.first().content != nameConstraintsOid)
                continue;
            const Element value = elementAt(parts.last().content, 0);
            // A name constraints extension whose value is not a SEQUENCE inside an OCTET STRING
            // gives an empty set instead of a search for another one.
            if (parts.last().tag != 0x04 || value.tag != 0x30)
                return {};
            NameConstraintSet set;
            for (const Element& trees : childrenOf(value.content)) {
                // [0] holds the permitted subtrees and [1] the excluded ones; a repeated tag keeps
                // the last. Only the first name constraints extension is read.
                if (trees.tag == 0xA0)
                    set.permitted = subtreesOf(trees.content);
                else if (trees.tag == 0xA1)
                    set.excluded = subtreesOf(trees.content);
            }
            return set;
        }
    }
    return {};
}

NameConstraintSet ofCertificateFile(const QString& path)
{
    QFile file(path);
    // A file that does not open gives the same empty set as a certificate without constraints.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ofCertificate(file.readAll());
}

QString violation(const NameConstraintSet& constraints, const QList<AlternativeName>& names)
{
    for (const AlternativeName& name : names) {
        const NameSubtree::Kind kind = kindOf(name.kind);
        for (const NameSubtree& excluded : constraints.excluded) {
            // Names are tested in order, and the first broken rule is the only message. Exclusions
            // are checked before permissions and win over them.
            if (excluded.kind == kind && (within(name, excluded) || wildcardCovers(name, excluded)))
                return QStringLiteral("The CA's name constraints exclude %1 (excluded: %2).")
                    .arg(name.shown(), excluded.shown());
        }
        QList<NameSubtree> permitted;
        std::copy_if(constraints.permitted.begin(), constraints.permitted.end(), std::back_inserter(permitted),
                     [kind](const NameSubtree& subtree) { return subtree.kind == kind; });
        // A kind with no permitted subtree is unconstrained: with only DNS and IP permissions, an
        // e-mail name passes. Once a kind has permissions, the name must fall in one of them.
        if (!permitted.isEmpty()
            && std::none_of(permitted.begin(), permitted.end(),
                            [&name](const NameSubtree& subtree) { return within(name, subtree); }))
            return QStringLiteral("The CA's name constraints do not permit %1 (permitted: %2).")
                .arg(name.shown(), shownList(permitted));
    }
    return {};
}

} // namespace NameConstraints

QString NameSubtree::typed() const
{
    switch (kind) {
    case Kind::Dns:
    case Kind::Uri:
    case Kind::Other:
        return value;
    case Kind::Email:
        // A mail domain gets a leading "@" so that parse reads it back as e-mail: ".example.org"
        // becomes "@.example.org".
        return value.contains(QLatin1Char('@')) ? value : QLatin1Char('@') + value;
    case Kind::Ip: {
        const QString address = NameConstraints::addressText(this->address);
        const int prefix = NameConstraints::prefixLength(mask);
        return prefix < 0 ? address + QLatin1Char('/') + NameConstraints::addressText(mask)
                          : address + QLatin1Char('/') + QString::number(prefix);
    }
    }
    return value;
}

QString NameSubtree::shown() const
{
    switch (kind) {
    case Kind::Dns:
        return QStringLiteral("DNS:") + value;
    case Kind::Email:
        return QStringLiteral("email:") + value;
    case Kind::Uri:
        return QStringLiteral("URI:") + value;
    case Kind::Ip:
        return QStringLiteral("IP:") + typed();
    case Kind::Other:
        return value;
    }
    return value;
}
