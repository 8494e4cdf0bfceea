#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Session;

// The CA certificate issued again by the same key: the same subject, key identifier and extensions
// (the authority key identifier made anew for the new serial), a new serial and a new validity. Every
// certificate the old one signed verifies against the new one, which names the same key. The old
// certificate is kept in the archive beside the old revocation lists (CaCertificateArchive).
namespace CaRenewal
{

// The longest validity the window and the command line give a CA certificate, in days.
inline constexpr int longestValidity = 99999;
// The validity proposed.
inline constexpr int usualValidity = 3650;

// Renews the CA certificate for `days` days, all in one transaction: the old certificate inspected
// (refused unless self-signed), signed again, the new one checked (it reads, names the same subject and
// key, verifies as its own issuer) before it replaces cacert.pem and the old one goes to the archive.
// The caller holds the operation lock and has put the CA key password in the session. `path` is the
// path of the archived certificate.
Outcome renew(const Session& session, int days);

// Where the new certificate is made, relative to the working folder.
inline constexpr const char* newCertificate = "cacert.pem.renewed";

// x509: what the CA certificate is: serial, subject, issuer and its authority key identifier.
QStringList inspectionArguments(const QString& certificate);

// What inspection says of the certificate.
struct Inspection {
    QString serial; // as OpenSSL prints it, e.g. "3A0F..."
    QString subject;
    bool selfSigned = false; // issued by its own subject
    bool authorityKeyId = false; // has an authority key identifier
    bool authorityIssuer = false; // which names the issuer and its serial too
};
Inspection read(const QByteArray& output);

// A new serial: 128 random bits, positive, as OpenSSL's -set_serial takes it ("0x...").
QString newSerial();

// The extension lines that make the authority key identifier anew when it names the issuer's serial
// (none otherwise: a key identifier alone stays as it is); `section` names their section.
QByteArray extensionLines(const QString& section, const Inspection& inspection);

// x509: the certificate signed again with the CA key (password from standard input) for `days` days
// with `serial`, written to newCertificate; `extensionFile` (relative, "" for none) holds the section
// `section` of extensionLines().
QStringList renewalArguments(int days, const QString& serial, const QString& extensionFile, const QString& section);

// x509: the public key of a certificate, to compare the new one with the old one.
QStringList publicKeyArguments(const QString& certificate);

// verify: the new certificate against itself, as a trust anchor checks it.
QStringList selfCheckArguments(const QString& certificate);

} // namespace CaRenewal
