#pragma once

#include <QByteArray>
#include <QString>

// The CA's short name in the addresses it publishes (/crl/NAME.crl, /ca/NAME.crt): the first 16
// hexadecimal digits, lower case, of its certificate's subject key identifier. A renewal that keeps the
// key keeps the name. A certificate without the extension gets the identifier OpenSSL would write for
// "subjectKeyIdentifier = hash" (SHA-1 of its public key), so every CA has one.
namespace CaShortName
{

// The name of the first certificate of `pem`; "" when it holds no readable certificate.
QString of(const QByteArray& pem);

// The same for the certificate file at `path` (cacert.pem); "" when it cannot be read.
QString ofFile(const QString& path);

} // namespace CaShortName
