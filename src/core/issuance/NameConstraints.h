#pragma once

#include "core/issuance/AlternativeNames.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One subtree of a CA's name constraints: the names below a domain, in an address range, or at a mail
// domain, as RFC 5280 reads them.
struct NameSubtree {
    enum class Kind {
        Dns, // value "example.org": example.org and every name below it
        Ip, // address and mask, 4 or 16 bytes each
        Email, // value "jane@example.org" (that mailbox), "example.org" (mailboxes at that host) or
               // ".example.org" (mailboxes at hosts below it)
        Uri, // value "example.org" (URIs of that host) or ".example.org" (of hosts below it)
        Other, // a kind Tessaro does not check (a directory name, say): shown only
    };
    Kind kind = Kind::Dns;
    QString value;
    QByteArray address;
    QByteArray mask;

    // As the constraint boxes take it: "example.org", "192.168.0.0/16", "@example.org", "@.example.org",
    // "jane@example.org".
    QString typed() const;
    // As OpenSSL shows it, e.g. "DNS:example.org", "IP:192.168.0.0/16", "email:example.org".
    QString shown() const;
    friend bool operator==(const NameSubtree&, const NameSubtree&) = default;
};

struct NameConstraintSet {
    QList<NameSubtree> permitted;
    QList<NameSubtree> excluded;
    bool isEmpty() const { return permitted.isEmpty() && excluded.isEmpty(); }
};

// The names a CA may vouch for (the nameConstraints extension of its certificate): typed in the CA
// data window or given to `init`, written for OpenSSL, read back from the CA certificate, and checked
// against the names of every certificate before it is issued.
namespace NameConstraints
{

// The subtrees of a typed list: domains (example.org), IP ranges in CIDR form (192.168.0.0/16,
// 2001:db8::/32; a single address stands for itself), mail domains (@example.org, @.example.org) and
// mailboxes (jane@example.org), separated by commas or blanks. `refusal` names the first entry that is
// none of them.
struct Parsed {
    QList<NameSubtree> subtrees;
    QString refusal;
};
Parsed parse(const QString& typed);

// The subtrees as they are saved and shown again: typed() joined by ", ".
QString join(const QList<NameSubtree>& subtrees);

// What the CA certificate gets for the typed lists (already parsed): nothing when both are empty;
// otherwise, when no IP range is permitted, every IPv4 and IPv6 address is excluded (0.0.0.0/0 and
// ::/0), so that a list of domains does not leave addresses open.
NameConstraintSet forCaCertificate(const QList<NameSubtree>& permitted, const QList<NameSubtree>& excluded);

// The ranges that hold every IPv4 and every IPv6 address (0.0.0.0/0 and ::/0).
QList<NameSubtree> everyAddress();

// Whether every name of `inner` lies inside `outer` (subtrees of one kind; false across kinds).
bool covers(const NameSubtree& outer, const NameSubtree& inner);

// The lines to append to a work copy of openssl_ca.conf: `extensionSection` reopened with a critical
// nameConstraints pointing at a section of one line for each subtree. Values are escaped like every
// value Tessaro writes. Nothing for an empty set.
QByteArray configurationLines(const QString& extensionSection, const NameConstraintSet& constraints);

// The name constraints of the first certificate of a PEM text, read from its DER; an empty set when
// it has none or does not read as a certificate.
NameConstraintSet ofCertificate(const QByteArray& pem);
NameConstraintSet ofCertificateFile(const QString& path);

// The sentence that says why a certificate with `names` cannot be issued under `constraints` (the
// first name outside them, and the constraint), or "" when every name is inside. Names of a kind that
// no subtree constrains are free, as RFC 5280 has it; a wildcard is also refused when it would cover
// an excluded host name.
QString violation(const NameConstraintSet& constraints, const QList<AlternativeName>& names);

} // namespace NameConstraints
