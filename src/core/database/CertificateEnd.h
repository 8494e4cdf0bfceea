#pragma once

#include <QByteArray>
#include <QDateTime>

// The end date (notAfter) of a PEM certificate, read from its DER without running OpenSSL, so that the
// window can show the CA certificate's end at start-up at no cost.
namespace CertificateEnd {

// The notAfter of the first CERTIFICATE block of `pem`, in UTC; invalid when there is none or it does
// not read as a certificate.
QDateTime of(const QByteArray& pem);

// The same for a file; invalid when it cannot be read.
QDateTime ofFile(const QString& path);

} // namespace CertificateEnd
