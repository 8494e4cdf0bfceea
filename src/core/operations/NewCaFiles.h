#pragma once

#include "core/config/KeyTypes.h"

#include <QString>
#include <QStringList>

struct Session;

// The files and OpenSSL runs of a new CA. The new key and certificate are made under temporary names
// first, so the CA in place is touched only once both exist.
namespace NewCaFiles {

// Where the new CA key and certificate are made, relative to the working folder.
inline constexpr const char* newKey = "private/cakey.pem.new";
inline constexpr const char* newCertificate = "cacert.pem.new";

// The key size: default_bits of openssl_ca.conf when it is a positive whole number, else 2048.
int keyBits(const Session& session);

// The kind of the new CA key: the key_type of openssl_ca.conf, else RSA of keyBits().
KeyType keyType(const Session& session);

// genpkey: a new key of that kind, encrypted with AES-256 under the password read from standard
// input, written to newKey (quietly: no progress dots).
QStringList keyArguments(const KeyType& keyType);
// genpkey: a new RSA key of `bits` bits, encrypted with AES-256 under the password read from
// standard input, written to newKey (quietly: no progress dots).
QStringList keyArguments(int bits);

// req: the self-signed CA certificate of the new key (password from standard input) for `days`
// days, as openssl_ca.conf directs, written to newCertificate. `days` goes to OpenSSL as typed.
QStringList certificateArguments(const QString& days);
// The same with another configuration file (relative to the working folder): a work copy of
// openssl_ca.conf with lines added, e.g. the name constraints.
QStringList certificateArguments(const QString& days, const QString& configuration);

// What OpenSSL needs beyond openssl_ca.conf to make the CA certificate of a key of `keyType`: the name
// constraints saved with the CA data and, for a key that only signs, its key usage (KeyUsages), as
// lines for the end of a work copy of the file; "" when the file serves as it is. Fails (Failure) when
// the file cannot be read or a saved constraint list does not read.
QByteArray addedConfiguration(const Session& session, const KeyType& keyType);

// Removes the two new files where they exist.
void removeNewFiles(const Session& session);

// Whether the file (relative to the working folder) exists and is not empty.
bool madeWithContent(const Session& session, const char* relative);

// Whether the new key opens with `password` and the new certificate reads as one: "" or why not.
QString checkNewFiles(const Session& session, const QString& password);

// Renames the new key and certificate over private/cakey.pem and cacert.pem; the key is made readable
// by its owner only. Fails (Failure) when a rename fails.
void putNewFilesInPlace(const Session& session);

} // namespace NewCaFiles
