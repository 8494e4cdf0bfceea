#pragma once

#include <QDateTime>

struct Session;

namespace CaCertificateEnd
{

// The end date of the CA certificate (cacert.pem), read without OpenSSL; invalid when there is none.
// Under another root, the earliest end of the CA certificate and those above it (cachain.pem).
QDateTime of(const Session& session);

} // namespace CaCertificateEnd
