/*
 * Builds the served CRL, CA certificate and chain from the working folder's files. Each getter
 * calls refresh(), which asks every FollowedFile whether it changed and remakes only what depends
 * on it. Repeated requests therefore reuse the stored PublishedFile values. A file that yields no
 * CRL or certificate leaves its value empty.
 */
#include "PublishedFiles.h"

#include "OpenSslObjects.h"
#include "core/WorkFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <ctime>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <vector>

namespace
{

using Certificate = Owned<X509, X509_free>;
using RevocationList = Owned<X509_CRL, X509_CRL_free>;

QByteArray tagOf(const QByteArray& body)
{
    // A strong ETag: the first 32 hex digits (128 bits) of the body's SHA-256, in quotes, so equal
    // bytes give equal tags.
    return '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(32) + '"';
}

std::optional<qint64> secondsOf(const ASN1_TIME* time)
{
    // Zero-initialised so fields ASN1_TIME_to_tm does not set hold no garbage.
    struct tm broken {
    };
    if (!time || ASN1_TIME_to_tm(time, &broken) != 1)
        return std::nullopt;
    // timegm reads the broken-down time as UTC; a null or unreadable time gives nothing.
    return qint64(timegm(&broken));
}

// The certificates of a PEM file, in order.
std::vector<Certificate> certificatesOf(const QByteArray& pem)
{
    std::vector<Certificate> certificates;
    const auto bio = memoryBio(pem);
    // Reading stops at the first read that fails, so certificates after that point are not
    // returned.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certificates.emplace_back(certificate);
    return certificates;
}

QByteArray pemOf(const std::vector<Certificate>& certificates)
{
    Owned<BIO, BIO_free_all> out(BIO_new(BIO_s_mem()));
    for (const Certificate& certificate : certificates)
        PEM_write_bio_X509(out.get(), certificate.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // The BIO still owns its memory; the QByteArray copies it before out is freed.
    return QByteArray(data, qsizetype(size));
}

std::optional<PublishedFile> revocationListOf(const QByteArray& bytes)
{
    // PEM is tried first, and DER when PEM reading fails.
    RevocationList crl(PEM_read_bio_X509_CRL(memoryBio(bytes).get(), nullptr, nullptr, nullptr));
    if (!crl) {
        // d2i_X509_CRL advances the pointer it is given, so a local copy is passed.
        const unsigned char* read = reinterpret_cast<const unsigned char*>(bytes.constData());
        crl.reset(d2i_X509_CRL(nullptr, &read, long(bytes.size())));
    }
    const QByteArray der = crl ? derOf(i2d_X509_CRL, crl.get()) : QByteArray();
    const std::optional<qint64> issued = crl ? secondsOf(X509_CRL_get0_lastUpdate(crl.get())) : std::nullopt;
    // A CRL is served only with both DER bytes and a readable lastUpdate; nextUpdate may be
    // missing.
    if (der.isEmpty() || !issued)
        return std::nullopt;
    return PublishedFile { der, "application/pkix-crl", tagOf(der), *issued,
                           secondsOf(X509_CRL_get0_nextUpdate(crl.get())) };
}

} // namespace

PublishedFiles::PublishedFiles(const QString& workFolder)
    : m_crlFile(QDir(workFolder).filePath(QString::fromLatin1(WorkFiles::crl)))
    , m_caFile(QDir(workFolder).filePath(QString::fromLatin1(WorkFiles::caCert)))
    , m_chainFile(QDir(workFolder).filePath(QString::fromLatin1(WorkFiles::caChain)))
{
}

const std::optional<PublishedFile>& PublishedFiles::revocationList()
{
    refresh();
    return m_crl;
}

const std::optional<PublishedFile>& PublishedFiles::caCertificate()
{
    refresh();
    return m_certificate;
}

const std::optional<PublishedFile>& PublishedFiles::caChain()
{
    refresh();
    return m_chain;
}

void PublishedFiles::refresh()
{
    // The CRL depends on its own file only.
    if (m_crlFile.refresh())
        m_crl = revocationListOf(m_crlFile.bytes());
    // Both files are refreshed on every call, never short-circuited, so neither file's change goes
    // unnoticed.
    const bool caChanged = m_caFile.refresh();
    const bool chainChanged = m_chainFile.refresh();
    if (!caChanged && !chainChanged)
        return;
    std::vector<Certificate> certificates = certificatesOf(m_caFile.bytes());
    m_certificate.reset();
    m_chain.reset();
    // With no certificate in the CA file, neither a certificate nor a chain is served, whatever
    // the chain file holds.
    if (certificates.empty())
        return;
    const QByteArray der = derOf(i2d_X509, certificates.front().get());
    m_certificate = PublishedFile { der, "application/pkix-cert", tagOf(der), m_caFile.modifiedSeconds(), {} };
    // Only the CA file's first certificate heads the chain; any others in that file are dropped
    // before the chain file's are appended.
    certificates.resize(1);
    for (Certificate& above : certificatesOf(m_chainFile.bytes()))
        certificates.push_back(std::move(above));
    const QByteArray pem = pemOf(certificates);
    m_chain = PublishedFile { pem,
                              "application/pem-certificate-chain",
                              tagOf(pem),
                              std::max(m_caFile.modifiedSeconds(), m_chainFile.modifiedSeconds()),
                              {} };
}
