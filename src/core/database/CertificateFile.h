#pragma once

#include <QString>

struct Session;

// What the viewer shows of a certificate or revocation list file of the working folder: a short
// readable summary, then OpenSSL's full text dump of it.
namespace CertificateFile {

enum class Kind { Certificate, RevocationList };

struct Description {
    QString path; // absolute
    bool missing = false; // no such file: nothing else is filled in
    // Certificate: subject, alternative names, issuer, serial, validity, key usages, SHA-256 fingerprint.
    // Revocation list: issuer, last and next update, revoked serials. One "Label: value" a line.
    QString summary;
    QString dump; // `openssl x509 -noout -text` or `openssl crl -noout -text`
    QString problem; // set when OpenSSL could not read the file: what happened, with OpenSSL's text
};

// Runs OpenSSL on `relativePath` (relative to the working folder) and describes the file.
Description describe(const Session& session, const QString& relativePath, Kind kind);

// The summary lines made from OpenSSL's output (exposed for tests).
QString certificateSummary(const QString& printed);
QString revocationListSummary(const QString& printed, const QString& dump);

} // namespace CertificateFile
