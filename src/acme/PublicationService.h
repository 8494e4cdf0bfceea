#pragma once

#include "CertificateStatusIndex.h"
#include "OcspResponder.h"
#include "PublicationHttp.h"
#include "PublicationRoutes.h"
#include "PublishedFiles.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class Listener;

// The CA published over plain HTTP on an address and port of its own (PublicationRoutes: the CRL, the CA
// certificate and chain, the OCSP responder), for clients that cannot fetch over TLS what they need to
// check TLS. Its connections have the bounds of the ACME server's (Listener): a request larger than
// an OCSP request and its headers is refused with 413, stalled and idle connections are closed, a flood
// gives up its own connections first.
class PublicationService : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        QString workFolder;
        QString caName; // CaShortName of the CA certificate
        OcspResponder::Files responder;
        int mostConnections = 1024;
    };
    explicit PublicationService(const Settings& settings, QObject* parent = nullptr);
    ~PublicationService() override;

    // Starts listening; false when the address cannot be had.
    bool listen(const QHostAddress& address, quint16 port);
    // The port listened on (chosen by the system when 0 was asked for); 0 before listen().
    quint16 port() const;

    CertificateStatusIndex& statusIndex() { return m_index; }
    OcspResponder& responder() { return m_responder; }

    // The largest request accepted: an OCSP request in its URL or body, and its headers.
    static constexpr qsizetype largestRequest = 4 * OcspResponder::largestRequest + 16 * 1024;

private:
    CertificateStatusIndex m_index;
    OcspResponder m_responder;
    PublishedFiles m_files;
    PublicationRoutes m_routes;
    PublicationHttp m_http;
    Listener* m_listener = nullptr;
    int m_mostConnections;
};
