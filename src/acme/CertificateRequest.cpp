/*
 * Wraps libcrypto to read what ACME finalize and revocation carry. read parses a DER signing
 * request, refuses trailing bytes or a bad self-signature, and gathers lower-cased host names and
 * canonical addresses from the common name and subjectAltName. It also re-encodes the request as
 * PEM. readCertificate takes a certificate's serial as even-length hex and its public key, and
 * firstDer, sameKey and fingerprint compare keys and certificates. Each OpenSSL object is freed in
 * the function that made it, except the key handed out under shared_ptr.
 */
#include "CertificateRequest.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace CertificateRequest
{

namespace
{

QString text(const ASN1_STRING* value)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
}

QString address(const ASN1_OCTET_STRING* value)
{
    const unsigned char* bytes = ASN1_STRING_get0_data(value);
    if (ASN1_STRING_length(value) == 4)
        return QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3])
            .toString();
    if (ASN1_STRING_length(value) == 16)
        return QHostAddress(bytes).toString();
    return {};
}

} // namespace

Names read(const QByteArray& der)
{
    Names names;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    X509_REQ* request = d2i_X509_REQ(nullptr, &data, long(der.size()));
    // d2i advances data past what it parsed, so stopping short of the end means trailing bytes and
    // the request is refused.
    if (!request || data != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        X509_REQ_free(request);
        names.problem = QStringLiteral("The CSR is not a DER certificate request.");
        return names;
    }
    // The key is borrowed from the request and released with it. Only a result of 1 counts as a
    // verified signature.
    EVP_PKEY* key = X509_REQ_get0_pubkey(request);
    if (!key || X509_REQ_verify(request, key) != 1) {
        X509_REQ_free(request);
        names.problem = QStringLiteral("The CSR's signature does not verify.");
        return names;
    }
    const X509_NAME* subject = X509_REQ_get_subject_name(request);
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != NID_commonName)
            continue;
        const QString value = text(X509_NAME_ENTRY_get_data(entry)).toLower();
        // A common name that parses as an address goes to ip in QHostAddress's canonical text, so
        // "::0:1" is stored as "::1".
        if (!QHostAddress(value).isNull())
            names.ip << QHostAddress(value).toString();
        else
            names.dns << value;
    }
    STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request);
    // With no subjectAltName this is null, and the stack count of a null stack is -1, so the loop
    // does not run.
    auto* alternatives
        = static_cast<GENERAL_NAMES*>(X509V3_get_d2i(extensions, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
        // An unsupported name type sets problem but the loop continues, so the later names are
        // still collected.
        if (name->type == GEN_DNS)
            names.dns << text(name->d.dNSName).toLower();
        else if (name->type == GEN_IPADD)
            names.ip << address(name->d.iPAddress);
        else
            names.problem = QStringLiteral("The CSR names something other than host names and addresses.");
    }
    GENERAL_NAMES_free(alternatives);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    // The memory BIO owns the PEM text, so it is copied into a QByteArray before the BIO is freed.
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509_REQ(bio, request);
    char* pem = nullptr;
    const long length = BIO_get_mem_data(bio, &pem);
    names.pem = QByteArray(pem, length);
    BIO_free(bio);
    X509_REQ_free(request);
    return names;
}

std::optional<Certificate> readCertificate(const QByteArray& der)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    X509* certificate = d2i_X509(nullptr, &data, long(der.size()));
    if (!certificate)
        return std::nullopt;
    Certificate read;
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
    // BN_bn2hex gives upper-case hex without padding, so an odd length gets a leading zero: 0xABC
    // becomes "ABC", then "0ABC".
    char* hex = serial ? BN_bn2hex(serial) : nullptr;
    read.serial = hex ? QString::fromLatin1(hex) : QString();
    if (read.serial.size() % 2 == 1)
        read.serial.prepend(QLatin1Char('0'));
    OPENSSL_free(hex);
    BN_free(serial);
    // X509_get_pubkey takes its own reference, so the key outlives X509_free and the shared_ptr
    // deleter releases it.
    EVP_PKEY* key = X509_get_pubkey(certificate);
    read.key = std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
    X509_free(certificate);
    return read;
}

QByteArray firstDer(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // Only the first certificate of the chain is read. i2d allocates the output buffer itself, and
    // it is freed after copying.
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    QByteArray der;
    if (certificate) {
        unsigned char* out = nullptr;
        const int length = i2d_X509(certificate, &out);
        if (length > 0)
            der = QByteArray(reinterpret_cast<const char*>(out), length);
        OPENSSL_free(out);
        X509_free(certificate);
    }
    return der;
}

bool sameKey(EVP_PKEY* a, EVP_PKEY* b)
{
    // A null key on either side is false. EVP_PKEY_eq returns 0 or a negative value when keys
    // differ or cannot be compared, and only 1 counts as the same key.
    return a && b && EVP_PKEY_eq(a, b) == 1;
}

QString fingerprint(const QByteArray& pem)
{
    // The hash covers the PEM text, so the same request re-encoded by read gives the same
    // lower-case hex fingerprint.
    return QString::fromLatin1(QCryptographicHash::hash(pem, QCryptographicHash::Sha256).toHex());
}

} // namespace CertificateRequest
