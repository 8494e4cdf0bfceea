#pragma once

#include <QString>

// Names of the working folder tree, relative to the working folder.
namespace WorkFiles {
inline constexpr const char* settings = "configurations/openssl.conf";
inline constexpr const char* baseConf = "configurations/openssl_base.conf";
inline constexpr const char* caConf = "configurations/openssl_ca.conf";
inline constexpr const char* caKey = "private/cakey.pem";
inline constexpr const char* caCert = "cacert.pem";
// A subordinate CA: the certificates above its own up to the root, in that order, and the request of
// the CA certificate awaited from the parent CA.
inline constexpr const char* caChain = "cachain.pem";
inline constexpr const char* caRequest = "carequest.pem";
inline constexpr const char* index = "index.txt";
inline constexpr const char* serial = "serial.txt";
inline constexpr const char* attributes = "index.txt.attr";
// OpenSSL's database: OpenSSL replaces each of these whole, by renaming a new version over it.
inline constexpr const char* database[] = { index, attributes, serial };
inline constexpr const char* crl = "revocationslist.crl";
inline constexpr const char* requestKey = "temporary/key.pem";
inline constexpr const char* request = "temporary/req.pem";
inline constexpr const char* issuedCert = "temporary/cert.cer";
inline constexpr const char* logo = "images/logotessaro.gif";
} // namespace WorkFiles

// The folder that holds one certificate authority. Every path Tessaro uses is built from it and is
// absolute, so nothing depends on the process's current directory.
class WorkFolder {
public:
    explicit WorkFolder(const QString& root = {});
    const QString& root() const { return m_root; }
    // root + "/" + relative
    QString path(const QString& relative) const;

private:
    QString m_root;
};
