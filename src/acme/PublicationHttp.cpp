/*
 * Adapts Qt's HTTP server to PublicationRoutes. Each request is reduced to its method,
 * percent-encoded path, two headers and body, and answered by the routes. The answer is written
 * back with its status, the routes' headers, a content type when there is a body, and a length.
 */
#include "PublicationHttp.h"

#include "PublicationRoutes.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace
{

// Routes compare methods as text. Any method not listed becomes "OTHER", which gets 405 on a known
// path and 404 elsewhere.
QByteArray methodOf(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

} // namespace

PublicationHttp::PublicationHttp(PublicationRoutes& routes, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_routes(routes)
{
}

bool PublicationHttp::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QByteArray method = methodOf(request.method());
    const PublicationRoutes::Response response
        = m_routes.answer({ method, request.url().path(QUrl::FullyEncoded).toLatin1(), request.value("Content-Type"),
                            request.value("If-None-Match"), request.body() });
    // Matched case-insensitively as a substring, so "Keep-Alive, close" also closes.
    const bool closing = request.value("Connection").toLower().contains("close");
    {
        // Scoped so the responder is gone before the socket is told to disconnect.
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
        for (const auto& [name, value] : response.headers)
            responder.writeHeader(name, value);
        if (!response.body.isEmpty())
            responder.writeHeader("Content-Type", response.contentType);
        // HEAD is told the length GET would be sent, without the body.
        responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
        if (closing)
            responder.writeHeader("Connection", "close");
        responder.writeBody(method == "HEAD" ? QByteArray() : response.body);
    }
    // Closed once the answer is sent.
    if (closing)
        socket->disconnectFromHost();
    // True marks the request as handled, so missingHandler is not reached for it.
    return true;
}

// Left empty because handleRequest returns true for every request.
void PublicationHttp::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // Every request is handled.
}
