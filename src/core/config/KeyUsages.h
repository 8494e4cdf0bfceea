#pragma once

#include "core/config/KeyTypes.h"

#include <QByteArray>
#include <QString>

// The key usages a certificate may claim for its key. An RSA key signs and enciphers, and its
// certificates keep the profiles of Profiles. EC keys (RFC 5480) and Ed25519 keys (RFC 8410) only sign:
// their certificates never claim keyEncipherment or dataEncipherment, which some clients refuse.
namespace KeyUsages
{

// Whether a key of the algorithm, as RequestSummary names it ("RSA", "EC", "Ed25519", or OpenSSL's
// name of another one), only signs: every algorithm but RSA. "" (not known) counts as RSA.
bool signsOnly(const QString& keyAlgorithm);
bool signsOnly(const KeyType& keyType);

// The key usage of a certificate other than a CA's for a key that only signs.
QString signingCertificate();
// The key usage of a CA certificate: it signs certificates and revocation lists, and a key that only
// signs may also sign other things (digitalSignature, as for OCSP answers).
QString certificateAuthority(bool keySignsOnly);

// `section` opened again with its keyUsage set to `keyUsage`, for the end of a work copy of a
// configuration: OpenSSL joins a section opened a second time with its first opening, and a later
// key wins over an earlier one.
QByteArray configurationLines(const QString& section, const QString& keyUsage);

} // namespace KeyUsages
