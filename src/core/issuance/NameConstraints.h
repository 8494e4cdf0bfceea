#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One subtree of a nameConstraints extension: the names a CA certificate lets the CAs under it vouch
// for (permitted) or keeps them from (excluded).
struct NameConstraint {
    enum class Kind { Dns, Ip, Email, Uri };
    Kind kind = Kind::Dns;
    // DNS and URI: a host name ("example.org": it and every name below it) or, with a leading dot,
    // the names below it only. E-mail: a mailbox, a domain ("example.org") or, with a leading dot, the
    // domains below it. IP: the range in CIDR form ("192.168.0.0/16", "2001:db8::/32").
    QString value;
    // IP: the network's address and mask, 4 or 16 bytes each.
    QByteArray address;
    QByteArray mask;

    // As OpenSSL takes it in a configuration and shows it: "DNS:example.org", "IP:192.168.0.0/255.255.0.0".
    QString openSslValue() const;
    // Whether every name of `inner` lies inside this subtree.
    bool covers(const NameConstraint& inner) const;
    friend bool operator==(const NameConstraint& a, const NameConstraint& b)
    {
        return a.kind == b.kind && a.value == b.value;
    }
};

// The subtrees a user types: the names of the alternative names' syntax (host names, addresses,
// e-mail addresses, URIs, whose host is taken), ".example.org" for the names below a domain, IP
// ranges in CIDR form and e-mail domains ("@example.org", "@.example.org"), separated by commas or
// blanks.
namespace NameConstraints
{

struct Parsed {
    QList<NameConstraint> constraints;
    QString refusal; // names the first entry that is none
};
Parsed parse(const QString& typed);

// A subtree as OpenSSL shows it in a certificate's text ("DNS:example.org",
// "IP:2001:DB8:0:0:0:0:0:0/FFFF:FFFF:0:0:0:0:0:0"); nothing for a kind Tessaro does not handle.
std::optional<NameConstraint> fromOpenSsl(const QString& shown);

// The subtrees of a certificate's nameConstraints, read from what `openssl x509 -noout -ext ...` prints.
struct Extension {
    QList<NameConstraint> permitted;
    QList<NameConstraint> excluded;
    QString unhandled; // a subtree Tessaro cannot carry over, as OpenSSL shows it
};
Extension fromExtensionText(const QString& text);

// The ranges that hold every IPv4 and every IPv6 address.
QList<NameConstraint> everyAddress();

// The configuration lines of a section holding the subtrees ("permitted;DNS.0 = example.org").
QByteArray sectionLines(const QString& section, const QList<NameConstraint>& permitted,
                        const QList<NameConstraint>& excluded);

} // namespace NameConstraints
