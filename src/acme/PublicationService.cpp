/*
 * Wires the publication together. The status index, OCSP responder, published files, routes and
 * HTTP adapter are built in member order from the settings. listen() then binds a Listener,
 * bounded in request size and connections, to the HTTP server.
 */
#include "PublicationService.h"

#include "Listener.h"

namespace
{

// A complete raw HTTP response that the Listener is given as its refusal. It carries its own
// length and asks for the connection to close.
QByteArray tooLarge()
{
    const QByteArray text = "The request is too large.\n";
    return "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: "
        + QByteArray::number(text.size()) + "\r\n\r\n" + text;
}

} // namespace

// Member order matters: each member is built from a reference to one declared before it.
PublicationService::PublicationService(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_index(settings.workFolder)
    , m_responder(m_index, settings.responder)
    , m_files(settings.workFolder)
    , m_routes(m_files, m_responder, settings.caName)
    , m_http(m_routes)
    , m_mostConnections(settings.mostConnections)
{
}

PublicationService::~PublicationService() = default;

bool PublicationService::listen(const QHostAddress& address, quint16 port)
{
    Listener::Limits limits;
    limits.largestRequest = largestRequest;
    limits.refusal = tooLarge();
    limits.most = Listener::connectionsWithinDescriptorLimit(m_mostConnections);
    auto* listener = new Listener(limits, &m_http);
    // Deleted here if listening fails; otherwise m_listener keeps it so port() can report the
    // bound port.
    if (!listener->listenOn(address, port)) {
        delete listener;
        return false;
    }
    m_http.bind(listener);
    m_listener = listener;
    return true;
}

quint16 PublicationService::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}
