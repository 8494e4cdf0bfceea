/*
 * Decides which host names and addresses the server may certify, and checks names against that
 * decision. fromList builds the policy from an --allow list and fromCaCertificate builds it from a
 * CA certificate's name constraints. Both fill the same lists: hosts that cover themselves and
 * their subdomains, domains whose subdomains alone are covered, and address ranges. A certificate
 * can also fill excluded hosts and ranges. allows reads the lists strictly, meets reads them as
 * X.509 constraints, and entriesOutside and hostNameFor build on meets. Every name is compared in
 * the form canonicalHostName gives.
 */
#include "NamePolicy.h"

#include <QFile>
#include <QRegularExpression>
#include <idn2.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace
{

// Whether each A-label ("xn--...") of a name of letters, digits and hyphens is the ASCII form of a valid
// IDNA 2008 U-label (RFC 5891: valid punycode, code points allowed, and the same A-label again when
// encoded back), as libidn2 checks a name before it looks it up.
bool hasValidALabels(const QString& name)
{
    // A name with no A-label needs no check; the two tests catch an "xn--" first label and any
    // later one after a dot.
    if (!name.startsWith(QLatin1String("xn--")) && !name.contains(QLatin1String(".xn--")))
        return true;
    const QByteArray ascii = name.toLatin1();
    uint8_t* lookup = nullptr;
    // IDN2_NO_TR46 asks for the check without any mapping, so the name must already be in its
    // final form.
    const int status = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(ascii.constData()), &lookup, IDN2_NO_TR46);
    // The lookup form must equal the input byte for byte; a label that decodes but encodes back
    // differently is refused.
    const bool valid = status == IDN2_OK && ascii == reinterpret_cast<const char*>(lookup);
    idn2_free(lookup);
    return valid;
}

bool isUnder(const QString& name, const QString& domain)
{
    // The dot keeps "badexample.org" from counting as under "example.org"; a name is not under
    // itself.
    return name.endsWith(QLatin1Char('.') + domain);
}

// The address range of a name constraint's IP entry: address then mask, 8 or 32 bytes.
std::optional<QPair<QHostAddress, int>> rangeOf(const ASN1_OCTET_STRING* ip)
{
    const int length = ASN1_STRING_length(ip);
    const unsigned char* data = ASN1_STRING_get0_data(ip);
    // Any other length is not an address and mask pair, and the caller skips the entry.
    if (length != 8 && length != 32)
        return std::nullopt;
    const int half = length / 2;
    QHostAddress address;
    if (half == 4) {
        // The four bytes are in network order, most significant first.
        address = QHostAddress(quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3]);
    } else {
        address = QHostAddress(data);
    }
    int prefix = 0;
    for (int i = half; i < length; ++i)
        for (int bit = 7; bit >= 0; --bit)
            prefix += (data[i] >> bit) & 1;
    return qMakePair(address, prefix);
}

// The first and the last address of a range.
QPair<QHostAddress, QHostAddress> endsOf(const QPair<QHostAddress, int>& range)
{
    if (range.first.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 mask = range.second == 0 ? 0 : ~quint32(0) << (32 - range.second);
        const quint32 first = range.first.toIPv4Address() & mask;
        return { QHostAddress(first), QHostAddress(first | ~mask) };
    }
    Q_IPV6ADDR first = range.first.toIPv6Address();
    Q_IPV6ADDR last = first;
    // Bits past the prefix are cleared in the first address and set in the last; bit 0 is the top
    // bit of byte 0.
    for (int bit = 0; bit < 128; ++bit) {
        if (bit < range.second)
            continue;
        first[bit / 8] &= quint8(~(0x80 >> (bit % 8)));
        last[bit / 8] |= quint8(0x80 >> (bit % 8));
    }
    return { QHostAddress(first), QHostAddress(last) };
}

} // namespace

QStringList NamePolicy::entriesOutside(const NamePolicy& constraints) const
{
    QStringList outside;
    for (const QString& host : m_hosts)
        if (!constraints.meets(QStringLiteral("dns"), host))
            outside << host;
    for (const QString& domain : m_subdomainsOnly)
        if (!constraints.meets(QStringLiteral("dns"), QStringLiteral("*.") + domain))
            outside << QStringLiteral("*.") + domain;
    for (const auto& range : m_ranges) {
        const auto [first, last] = endsOf(range);
        if (!constraints.meets(QStringLiteral("ip"), first.toString())
            || !constraints.meets(QStringLiteral("ip"), last.toString()))
            outside << range.first.toString() + QLatin1Char('/') + QString::number(range.second);
    }
    return outside;
}

QString NamePolicy::hostNameFor(const QString& preferred, const QString& machine) const
{
    // The machine name is made canonical first, so "Build-Box" is tried as "build-box"; one that
    // is not a host name becomes empty and is skipped.
    for (const QString& candidate : { preferred, canonicalHostName(machine) })
        if (!candidate.isEmpty() && meets(QStringLiteral("dns"), candidate))
            return candidate;
    // If neither candidate is acceptable, a name the policy permits is used instead. If the policy
    // permits nothing, `preferred` comes back as given, even when empty.
    if (!m_hosts.isEmpty())
        return m_hosts.constFirst();
    if (!m_subdomainsOnly.isEmpty())
        return QStringLiteral("ca.") + m_subdomainsOnly.constFirst();
    return preferred;
}

QString NamePolicy::canonicalHostName(const QString& value)
{
    // A label has 1 to 63 letters, digits or hyphens and neither starts nor ends with a hyphen; a
    // "*" anywhere but the leading "*." fails it.
    static const QRegularExpression label(QStringLiteral("^(?!-)[a-z0-9-]{1,63}(?<!-)$"));
    QString name = value.toLower();
    QString rest = name.startsWith(QLatin1String("*.")) ? name.mid(2) : name;
    // The 253-character limit counts the name without its "*.".
    if (rest.isEmpty() || rest.size() > 253)
        return {};
    const QStringList labels = rest.split(QLatin1Char('.'));
    if (labels.size() < 1)
        return {};
    for (const QString& each : labels)
        if (!label.match(each).hasMatch())
            return {};
    if (!hasValidALabels(rest))
        return {};
    // The result keeps its "*." in lower case: "*.Example.ORG" gives "*.example.org".
    return name;
}

NamePolicy NamePolicy::fromList(const QString& list, QString& problem)
{
    NamePolicy policy;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& entry : list.split(separators, Qt::SkipEmptyParts)) {
        const QString lower = entry.toLower();
        // An entry with a slash, or one that parses as an address, is a range; a single address
        // becomes a range of one address, /32 or /128.
        if (lower.contains(QLatin1Char('/')) || !QHostAddress(lower).isNull()) {
            QPair<QHostAddress, int> range = lower.contains(QLatin1Char('/'))
                ? QHostAddress::parseSubnet(lower)
                : qMakePair(QHostAddress(lower),
                            QHostAddress(lower).protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128);
            if (range.first.isNull()) {
                // The first bad entry ends parsing, and the caller gets an empty policy along with
                // `problem`.
                problem = QStringLiteral("'%1' in --allow is not an address range.").arg(entry);
                return {};
            }
            policy.m_ranges << range;
        } else if (lower.startsWith(QLatin1String("*.")) || lower.startsWith(QLatin1Char('.'))) {
            // "*.example.org" and ".example.org" both keep what follows the first dot.
            // "*.*.example.org" leaves "*.example.org", which is canonical but is refused here for
            // its star.
            const QString domain = canonicalHostName(lower.mid(lower.indexOf(QLatin1Char('.')) + 1));
            if (domain.isEmpty() || domain.startsWith(QLatin1Char('*'))) {
                problem = QStringLiteral("'%1' in --allow is not a host name.").arg(entry);
                return {};
            }
            policy.m_subdomainsOnly << domain;
        } else {
            const QString host = canonicalHostName(lower);
            if (host.isEmpty()) {
                problem = QStringLiteral("'%1' in --allow is not a host name.").arg(entry);
                return {};
            }
            policy.m_hosts << host;
        }
        // The description keeps each entry as typed, not in its canonical form.
        policy.m_description << entry;
    }
    return policy;
}

NamePolicy NamePolicy::fromCaCertificate(const QString& caCertificate)
{
    NamePolicy policy;
    QFile file(caCertificate);
    // An unreadable file, a file without a certificate and a certificate without constraints all
    // give an empty policy. Such a policy permits nothing under allows, but meets accepts any
    // canonical name or address.
    if (!file.open(QIODevice::ReadOnly))
        return policy;
    const QByteArray pem = file.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate)
        return policy;
    auto* constraints
        = static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(certificate, NID_name_constraints, nullptr, nullptr));
    X509_free(certificate);
    if (!constraints)
        return policy;
    const auto read = [](STACK_OF(GENERAL_SUBTREE) * subtrees, QStringList & hosts, QStringList & subdomains,
                         QList<QPair<QHostAddress, int>> & ranges, QStringList * description) {
        for (int i = 0; i < sk_GENERAL_SUBTREE_num(subtrees); ++i) {
            const GENERAL_NAME* name = sk_GENERAL_SUBTREE_value(subtrees, i)->base;
            if (name->type == GEN_DNS) {
                const QString value
                    = QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                          ASN1_STRING_length(name->d.dNSName))
                          .toLower();
                // A leading dot marks subdomains only. Kinds of general name other than DNS and IP
                // are ignored.
                if (value.startsWith(QLatin1Char('.')))
                    subdomains << value.mid(1);
                else if (!value.isEmpty())
                    hosts << value;
                if (description)
                    *description << value;
            } else if (name->type == GEN_IPADD) {
                if (const auto range = rangeOf(name->d.iPAddress)) {
                    ranges << *range;
                    if (description)
                        *description << range->first.toString() + QLatin1Char('/') + QString::number(range->second);
                }
            }
        }
    };
    read(constraints->permittedSubtrees, policy.m_hosts, policy.m_subdomainsOnly, policy.m_ranges,
         &policy.m_description);
    QStringList excludedSubdomains;
    // Excluded subdomains-only entries join the excluded hosts, so excluding ".example.org" also
    // refuses "example.org" itself.
    read(constraints->excludedSubtrees, policy.m_excludedHosts, excludedSubdomains, policy.m_excludedRanges, nullptr);
    policy.m_excludedHosts << excludedSubdomains;
    NAME_CONSTRAINTS_free(constraints);
    return policy;
}

bool NamePolicy::allows(const QString& type, const QString& value) const
{
    // Exclusions are tested first, so an address inside both an excluded and a permitted range is
    // refused.
    if (type == QLatin1String("ip")) {
        const QHostAddress address(value);
        if (address.isNull())
            return false;
        for (const auto& range : m_excludedRanges)
            if (address.isInSubnet(range))
                return false;
        for (const auto& range : m_ranges)
            if (address.isInSubnet(range))
                return true;
        return false;
    }
    // Only names that are already canonical pass: "Example.org" or "example.org." are refused
    // rather than corrected.
    if (type != QLatin1String("dns") || canonicalHostName(value) != value)
        return false;
    const bool wildcard = value.startsWith(QLatin1String("*."));
    // A wildcard stands for names one level below its base.
    const QString name = wildcard ? value.mid(1).prepend(QLatin1Char('x')) : value;
    // A wildcard is also refused when any excluded name lies below its base. For example,
    // excluding "db.example.org" refuses "*.example.org", whose certificate would cover that name.
    for (const QString& excluded : m_excludedHosts)
        if (name == excluded || isUnder(name, excluded) || (wildcard && isUnder(excluded, value.mid(2))))
            return false;
    for (const QString& host : m_hosts)
        if (name == host || isUnder(name, host))
            return true;
    // These entries match only names strictly below the domain: "x.example.org" passes for
    // "example.org", but "example.org" itself does not.
    for (const QString& domain : m_subdomainsOnly)
        if (isUnder(name, domain))
            return true;
    return false;
}

bool NamePolicy::meets(const QString& type, const QString& value) const
{
    // For "ip" only permitted ranges count; for any other type only permitted host entries count.
    const bool permitsKind
        = type == QLatin1String("ip") ? !m_ranges.isEmpty() : !(m_hosts.isEmpty() && m_subdomainsOnly.isEmpty());
    if (permitsKind)
        return allows(type, value);
    // A copy that permits every IPv4 and IPv6 address leaves only the exclusions to decide whether
    // an address passes.
    NamePolicy excludedOnly = *this;
    excludedOnly.m_hosts = { QStringLiteral("*") };
    excludedOnly.m_ranges
        = { qMakePair(QHostAddress(QHostAddress::AnyIPv4), 0), qMakePair(QHostAddress(QHostAddress::AnyIPv6), 0) };
    if (type == QLatin1String("ip"))
        return excludedOnly.allows(type, value);
    // Every host name is under some name: only the excluded ones are refused.
    const QString name = value.startsWith(QLatin1String("*.")) ? value.mid(1).prepend(QLatin1Char('x')) : value;
    for (const QString& excluded : m_excludedHosts)
        if (name == excluded || isUnder(name, excluded))
            return false;
    // A name clear of every exclusion must still be canonical, as allows requires.
    return canonicalHostName(value) == value;
}
