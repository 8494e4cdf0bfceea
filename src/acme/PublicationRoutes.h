#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class OcspResponder;
class PublishedFiles;
struct PublishedFile;

// The CA's publication over plain HTTP, as answers to requests (the HTTP layer adds nothing but what it
// needs to send them). Only these resources exist, NAME being the CA's short name (CaShortName):
//   GET/HEAD /crl/NAME.crl    the current CRL, DER (application/pkix-crl)
//   GET/HEAD /ca/NAME.crt     the CA certificate, DER (application/pkix-cert)
//   GET/HEAD /ca/NAME.pem     the CA certificate and the certificates above it, PEM
//   GET/HEAD /ocsp/REQUEST    an OCSP request, URL-encoded base64 of its DER (RFC 6960 appendix A)
//   POST     /ocsp            an OCSP request as the body (application/ocsp-request)
// Files carry Last-Modified, an ETag of their bytes and how long they may be kept: a CRL until its
// nextUpdate, a certificate a day; a request whose If-None-Match holds the tag gets 304. A path is only
// ever compared with these, never made into a file name. Any other path is 404, another method 405.
class PublicationRoutes
{
public:
    struct Request {
        QByteArray method;
        QByteArray path; // as sent: percent-encoded
        QByteArray contentType;
        QByteArray ifNoneMatch;
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    PublicationRoutes(PublishedFiles& files, OcspResponder& responder, const QString& caName);

    Response answer(const Request& request);

    // How long the CA certificate and chain may be kept, and a CRL without a nextUpdate.
    static constexpr qint64 certificateMaxAge = 24 * 60 * 60;

private:
    enum class Resource { None, RevocationList, CaCertificate, CaChain, OcspGet, OcspPost };
    Resource resourceOf(const QByteArray& path) const;
    Response file(const Request& request, const PublishedFile* file, const char* missing) const;
    Response ocsp(QByteArrayView der, bool cacheable);

    PublishedFiles& m_files;
    OcspResponder& m_responder;
    QByteArray m_crlPath;
    QByteArray m_certificatePath;
    QByteArray m_chainPath;
};
