#pragma once

#include <QByteArray>
#include <QString>

// A certificate followed by the CA certificate that signed it, as web servers take it: the PEM
// blocks alone, without the text OpenSSL writes before a certificate it issues. Under another root
// (a cachain.pem beside the CA certificate), the certificates above the CA follow, up to the root.
namespace CertificateChain {

// The CA certificate, then each certificate above it up to the root when there are any. Fails
// (Failure) like content().
QByteArray caChain(const QString& caCertificate);

// The chain of the two PEM files (absolute paths). Fails (Failure) when a file cannot be read or
// holds no PEM certificate.
QByteArray content(const QString& certificate, const QString& caCertificate);

// Writes the chain over `target`, readable by all (0644), whole or not at all. Fails (Failure) like
// content(), and when the target cannot be written.
void write(const QString& certificate, const QString& caCertificate, const QString& target);

// Writes the certificate alone over `target` the same way: its PEM block, as people are handed it.
void writeCertificate(const QString& certificate, const QString& target);

} // namespace CertificateChain
