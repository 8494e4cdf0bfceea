#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The names the ACME server may certify: host names with their subdomains ("example.org"), subdomains
// alone ("*.example.org" or ".example.org"), and address ranges ("10.0.0.0/8", "192.168.1.7", "fd00::/8").
class NamePolicy
{
public:
    // The policy of an --allow list (entries separated by commas or blanks); `problem` names an entry
    // that is none of the above.
    static NamePolicy fromList(const QString& list, QString& problem);
    // The permitted names of the CA certificate's name constraints (PEM file); empty when it has none.
    // `excluded` names are refused even when permitted.
    static NamePolicy fromCaCertificate(const QString& caCertificate);

    bool isEmpty() const { return m_hosts.isEmpty() && m_subdomainsOnly.isEmpty() && m_ranges.isEmpty(); }
    // Whether an identifier may be certified: type "dns" (lower case, "*." for a wildcard) or "ip".
    bool allows(const QString& type, const QString& value) const;
    // Whether an identifier meets the policy read as X.509 name constraints: a kind of name (host
    // names, addresses) with no permitted entry is free, save for the excluded ones.
    bool meets(const QString& type, const QString& value) const;
    // The entries of this policy (an --allow list) that the CA's name constraints leave out, as
    // "name", "*.domain" or "address/prefix": a name they do not permit, a range with an end they do
    // not permit.
    QStringList entriesOutside(const NamePolicy& constraints) const;
    // A host name for the server that meets the policy read as name constraints: `preferred`, else
    // `machine` (the computer's own name), else the first name the policy permits ("ca." before a
    // subdomains-only entry).
    QString hostNameFor(const QString& preferred, const QString& machine) const;
    // The entries, as the start-up message shows them.
    QString description() const { return m_description.join(QStringLiteral(", ")); }

    // A DNS identifier in the form ACME takes: lower-case labels of letters, digits and hyphens, an
    // optional "*." first label, every A-label ("xn--") a valid IDNA 2008 one; "" when `value` is none.
    static QString canonicalHostName(const QString& value);

private:
    QStringList m_hosts; // the name and its subdomains
    QStringList m_subdomainsOnly; // subdomains only
    QList<QPair<QHostAddress, int>> m_ranges;
    QStringList m_excludedHosts;
    QList<QPair<QHostAddress, int>> m_excludedRanges;
    QStringList m_description;
};
