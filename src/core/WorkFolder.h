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

// The folders of the tree.
inline constexpr const char* certificatesFolder = "certificates"; // OpenSSL's new_certs_dir
inline constexpr const char* revocationsFolder = "revocations"; // replaced lists and CA certificates
inline constexpr const char* temporaryFolder = "temporary"; // the window's request, exports, work files

// An issued certificate, as OpenSSL's ca names its copy: certificates/SERIAL.pem, with the serial as
// given (index.txt's spelling, or the canonical one where the caller made it so).
QString issuedCertificate(const QString& serial);
// The request an issued certificate was made from, and the type it was issued as, kept beside it:
// certificates/SERIAL.csr and certificates/SERIAL.type.
QString keptRequest(const QString& serial);
QString keptType(const QString& serial);
// A revocation list replaced at the moment `stamp` names: revocations/crl_STAMP.crl.
QString archivedList(const QString& stamp);
// A replaced CA certificate: revocations/cacert_SERIAL.pem, the serial as OpenSSL prints it.
QString archivedCaCertificate(const QString& serial);
// A file of temporary/: temporary/NAME.
QString temporaryFile(const QString& name);
// The prefix of the work files an operation makes in temporary/.
QString workFilePrefix();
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
