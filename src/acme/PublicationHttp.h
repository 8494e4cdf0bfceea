#pragma once

#include <QAbstractHttpServer>

class PublicationRoutes;

// The HTTP side of the publication: each request Qt's HTTP server has read is answered by the routes.
// A client that asks for the connection to close after the answer (gnutls' ocsptool, HTTP/1.0 clients
// that read until the end of the stream) gets that, instead of waiting for the idle bound.
class PublicationHttp : public QAbstractHttpServer
{
public:
    explicit PublicationHttp(PublicationRoutes& routes, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    PublicationRoutes& m_routes;
};
