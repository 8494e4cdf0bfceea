#pragma once

#include "FollowedFile.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A file as it is served over HTTP: its body and type, a tag of its bytes (ETag) and its times.
struct PublishedFile {
    QByteArray body;
    QByteArray contentType;
    QByteArray tag; // a strong entity tag, quotes included
    qint64 lastModified = 0; // seconds since the epoch
    std::optional<qint64> nextUpdate; // a CRL's: when the next list is due
};

// The CA's files that the publication serves, made from the working folder's files when these change,
// never per request: the current CRL (revocationslist.crl, which OpenSSL writes as PEM) as DER, the CA
// certificate as DER, and the chain as PEM (the CA certificate, then cachain.pem's certificates when the
// CA is under another root). Nothing while a file holds no readable certificate or CRL.
class PublishedFiles
{
public:
    explicit PublishedFiles(const QString& workFolder);

    const std::optional<PublishedFile>& revocationList();
    const std::optional<PublishedFile>& caCertificate();
    const std::optional<PublishedFile>& caChain();

private:
    // Makes again what is made of a file that changed.
    void refresh();

    FollowedFile m_crlFile;
    FollowedFile m_caFile;
    FollowedFile m_chainFile;
    std::optional<PublishedFile> m_crl;
    std::optional<PublishedFile> m_certificate;
    std::optional<PublishedFile> m_chain;
};
