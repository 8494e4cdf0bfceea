#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

// What ACME's finalize and revokeCert carry, read by libcrypto: a request's names and its PEM form,
// a certificate's serial and key.
namespace CertificateRequest
{

struct Names {
    QSet<QString> dns; // lower case
    QSet<QString> ip; // QHostAddress::toString()
    QString problem; // why the request cannot be used; "" when it can
    QByteArray pem;
};
// The names of a DER request (its common name and its subjectAltName), after its signature verifies.
Names read(const QByteArray& der);

struct Certificate {
    QString serial; // upper-case hex with an even number of digits, as index.txt stores it
    std::shared_ptr<EVP_PKEY> key;
};
std::optional<Certificate> readCertificate(const QByteArray& der);
// The DER of the first certificate of a PEM chain.
QByteArray firstDer(const QByteArray& pem);
// Whether two public keys are the same key.
bool sameKey(EVP_PKEY* a, EVP_PKEY* b);
// The SHA-256 of a request's PEM form, in hex: what finds the certificate made from it again.
QString fingerprint(const QByteArray& pem);

} // namespace CertificateRequest
