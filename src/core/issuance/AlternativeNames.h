#pragma once

#include <QList>
#include <QString>

// One subject alternative name of a certificate, its kind recognised from its text.
struct AlternativeName {
    enum class Kind { Dns, Ip, Email, Uri };
    Kind kind = Kind::Dns;
    // The name as it goes into the certificate: a host name in its IDNA (ASCII) form, an address in
    // its usual text form ("10.1.2.3", "2001:db8::1").
    QString value;

    // Whether it names a host: a host name or an address.
    bool namesHost() const { return kind == Kind::Dns || kind == Kind::Ip; }
    // As OpenSSL shows it, e.g. "DNS:www.example.org", "IP Address:10.1.2.3".
    QString shown() const;
    friend bool operator==(const AlternativeName&, const AlternativeName&) = default;
};

// The alternative names a user types: DNS names (a wildcard "*.example.org" too), IPv4 and IPv6
// addresses, e-mail addresses and URIs, separated by commas or blanks.
namespace AlternativeNames
{

// The names of a typed list, or in `refusal` the message that names the first entry that is none.
struct Parsed {
    QList<AlternativeName> names;
    QString refusal;
};
Parsed parse(const QString& typed);

// The name one entry is, recognised from its text; `refusal` names it when it is none.
Parsed recognise(const QString& entry);

// The names as they are saved and shown again: their values joined by ", ".
QString join(const QList<AlternativeName>& names);

// `names` with each of `more` that is not among them yet, in order.
QList<AlternativeName> merged(QList<AlternativeName> names, const QList<AlternativeName>& more);

// Whether some name is a host name or an address.
bool namesHost(const QList<AlternativeName>& names);

} // namespace AlternativeNames
