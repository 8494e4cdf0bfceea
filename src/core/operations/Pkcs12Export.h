#pragma once

#include <QString>
#include <QStringList>

// How a PKCS#12 file is protected.
enum class Pkcs12Format {
    Current, // OpenSSL 3's default: AES-256-CBC with PBKDF2, SHA-256 MAC
    Compatible, // PBE-SHA1-3DES for key and certificates, SHA-1 MAC: Windows Server 2016, older Android,
                // the macOS keychain and Java 8 open it (made without OpenSSL's legacy provider)
};

namespace Pkcs12Export {

// pkcs12: a file `out` holding the certificate, its key and the CA certificate, under the password
// read from standard input. Paths relative to the working folder.
QStringList arguments(const QString& out, const QString& certificate, const QString& key,
    const QString& caCertificate, Pkcs12Format format);

} // namespace Pkcs12Export
