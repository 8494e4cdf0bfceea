#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the CA is published over plain HTTP: its revocation list, its certificate and, when its
// responder is on, OCSP. The settings file keeps the base address; each certificate issued while it is
// set names the files under it, by the CA's short name, so that a root and a CA under it published on
// one host never collide.
namespace PublicationAddress
{

struct Setting {
    QString url; // "http://HOST[:PORT][/PATH]", without a trailing slash
    bool ocsp = true; // the certificates also name the OCSP responder
};

// The address as it is kept, from what the user typed; nullopt with `problem` set when it is no plain
// http:// address of a host, or holds a character that OpenSSL's configuration would read as more
// than an address (a blank, a comma, a quote, a "$", a "#", a backslash, a control character).
std::optional<QString> checked(const QString& typed, QString* problem);

// The setting kept in the settings file's content; nullopt when none is set.
std::optional<Setting> fromContent(const QByteArray& settingsContent);
// The settings file's content with `setting` kept in it (nullopt clears it); every other line stays.
QByteArray withSetting(const QByteArray& settingsContent, const std::optional<Setting>& setting);

// The addresses a certificate names.
struct Locations {
    QString revocationList; // URL/crl/NAME.crl
    QString caIssuers; // URL/ca/NAME.crt
    QString ocsp; // URL/ocsp; "" when the responder is off
};
Locations locations(const Setting& setting, const QString& caName);

// The lines that give the extension section `section` of an OpenSSL configuration the addresses: the
// distribution point and the authority information access, and the CA revocation address of the CA
// data window (nsCaRevocationUrl) replaced by the list's when `replacesCaRevocationUrl`. Appended to
// a configuration, they reopen the section and take the place of its own lines of the same keys.
QByteArray extensionLines(const QString& section, const Locations& locations, bool replacesCaRevocationUrl);

} // namespace PublicationAddress
