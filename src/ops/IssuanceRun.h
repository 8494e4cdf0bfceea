#pragma once

#include <QStringList>

// The OpenSSL run that turns the pending request into a certificate signed by the CA.
namespace IssuanceRun {

// The validity a certificate may be issued for, in days.
inline constexpr int shortestValidity = 1;
inline constexpr int longestValidity = 18250;

bool isValidValidity(int days);

// ca: certifies temporary/req.pem for `days` days under openssl_base.conf, the CA key's password read
// from standard input and the subject taken as UTF-8; the certificate goes to temporary/cert.cer (and,
// by OpenSSL, to certificates/ and index.txt, moving serial.txt on).
QStringList issueArguments(int days);

} // namespace IssuanceRun
