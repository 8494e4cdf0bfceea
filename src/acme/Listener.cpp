#include "Listener.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace
{

// How long a refused client is given to read the refusal and close.
constexpr int refusedLingerMs = 10000;

} // namespace

Listener::Listener(qint64 largestRequest, QByteArray refusal, QObject* parent)
    : QSslServer(parent)
    , m_largestRequest(largestRequest)
    , m_refusal(std::move(refusal))
{
}

QByteArray Listener::problemResponse(int status, const QByteArray& reason, const QByteArray& problem)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/problem+json\r\nCache-Control: no-store\r\nConnection: close\r\n"
          "Content-Length: "
        + QByteArray::number(problem.size()) + "\r\n\r\n" + problem;
}

QTcpSocket* Listener::nextPendingConnection()
{
    QTcpSocket* socket = QSslServer::nextPendingConnection();
    if (socket)
        watch(socket);
    return socket;
}

void Listener::watch(QTcpSocket* socket)
{
    // Connected before the HTTP server takes the socket, this counts what arrives before that reads it.
    // An answer written starts the count again: a connection may carry one request after another.
    auto unanswered = std::make_shared<qint64>(0);
    connect(socket, &QIODevice::bytesWritten, socket, [unanswered] { *unanswered = 0; });
    connect(socket, &QIODevice::readyRead, socket, [this, socket, unanswered] {
        *unanswered += socket->bytesAvailable();
        if (*unanswered > m_largestRequest)
            refuse(socket);
    });
}

void Listener::refuse(QTcpSocket* socket)
{
    // Nothing more reaches the HTTP server, and what it kept of the request goes.
    disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    disconnect(socket, &QIODevice::bytesWritten, nullptr, nullptr);
    if (socket->isTransactionStarted())
        socket->rollbackTransaction();
    socket->readAll();
    connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
    socket->write(m_refusal);
    // Closed by the client once it has read the answer, else here.
    QTimer::singleShot(refusedLingerMs, socket, [socket] { socket->abort(); });
}
