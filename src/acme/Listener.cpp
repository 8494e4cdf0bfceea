#include "Listener.h"

#include <QEvent>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ADDRESS_SANITIZER
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TESSARO_ADDRESS_SANITIZER
#endif
#ifdef TESSARO_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{

// How often the bounds of the connections are looked at: they hold to within this.
constexpr int sweepMs = 250;
// The descriptors kept for the server's own work: its store, OpenSSL runs, validation, DNS.
constexpr int reservedDescriptors = 128;
// After a failed accept that nothing could be given up for, accepting starts again this much later.
constexpr int acceptRetryMs = 500;
// TLS handshakes running at once (TlsHandshakes).
constexpr int mostHandshakes = 1024;
// Memory is given back to the system after this many connections at once, once they are gone.
constexpr qsizetype memoryPeak = 64;

} // namespace

Listener::Listener(Limits limits, QObject* parent)
    : QTcpServer(parent)
    , m_limits(std::move(limits))
    , m_table(m_limits.bounds)
    , m_handshakes(mostHandshakes, m_deletions)
{
    m_clock.start();
    // The HTTP server takes each connection as soon as it is handed over: this queue never fills.
    setMaxPendingConnections(std::max(m_limits.most, 1));
    m_sweeper.setInterval(sweepMs);
    connect(&m_sweeper, &QTimer::timeout, this, &Listener::sweep);
    connect(this, &QTcpServer::acceptError, this, &Listener::acceptFailed);
    connect(&m_handshakes, &TlsHandshakes::encrypted, this, &Listener::handOver);
    connect(&m_handshakes, &TlsHandshakes::failed, this, &Listener::close);
}

bool Listener::listenOn(const QHostAddress& address, quint16 port)
{
    // Clients that arrive in a burst wait in the system's queue (capped by net.core.somaxconn), not refused.
    setListenBacklogSize(4096);
    return listen(address, port);
}

int Listener::connectionsWithinDescriptorLimit(int most)
{
    struct rlimit limit {
    };
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::min(most, 1024 - reservedDescriptors);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t available = limit.rlim_cur == RLIM_INFINITY ? rlim_t(most) + reservedDescriptors : limit.rlim_cur;
    return int(std::clamp<rlim_t>(available, 2 * reservedDescriptors, rlim_t(most) + reservedDescriptors))
        - reservedDescriptors;
}

QByteArray Listener::problemResponse(int status, const QByteArray& reason, const QByteArray& problem)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/problem+json\r\nCache-Control: no-store\r\nConnection: close\r\n"
          "Content-Length: "
        + QByteArray::number(problem.size()) + "\r\n\r\n" + problem;
}

void Listener::incomingConnection(qintptr descriptor)
{
    if (m_table.size() >= m_limits.most && !makeRoom()) {
        ::close(int(descriptor));
        return;
    }
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    m_table.add(socket, socket->peerAddress(),
                m_tls ? ConnectionTable::Phase::Handshake : ConnectionTable::Phase::Waiting, now());
    m_peak = std::max(m_peak, m_table.size());
    if (!m_sweeper.isActive())
        m_sweeper.start();
    connect(socket, &QObject::destroyed, this, [this, socket] { m_table.remove(socket); });
    if (m_tls)
        m_handshakes.add(static_cast<QSslSocket*>(socket), *m_tls);
    else
        handOver(socket);
}

void Listener::handOver(QTcpSocket* socket)
{
    m_table.enter(socket, ConnectionTable::Phase::Waiting, now());
    // Connected before the HTTP server's own handlers, these see each read and write first.
    watch(socket);
    socket->installEventFilter(this);
    addPendingConnection(socket);
}

bool Listener::eventFilter(QObject* watched, QEvent* event)
{
    // The HTTP server deletes a connection with deleteLater() once it is closed and not being answered:
    // the deletion goes through the queue instead.
    if (event->type() == QEvent::DeferredDelete) {
        watched->removeEventFilter(this);
        m_deletions.add(watched);
        return true;
    }
    return QTcpServer::eventFilter(watched, event);
}

void Listener::watch(QTcpSocket* socket)
{
    // What arrives unanswered is counted before the HTTP server reads it; an answer written starts the
    // count again, as a connection may carry one request after another.
    auto unanswered = std::make_shared<qint64>(0);
    connect(socket, &QIODevice::bytesWritten, this, [this, socket, unanswered] {
        *unanswered = 0;
        if (m_table.phase(socket) == ConnectionTable::Phase::Reading)
            m_table.enter(socket, ConnectionTable::Phase::Waiting, now());
    });
    connect(socket, &QIODevice::readyRead, this, [this, socket, unanswered] {
        if (m_table.phase(socket) == ConnectionTable::Phase::Waiting)
            m_table.enter(socket, ConnectionTable::Phase::Reading, now());
        *unanswered += socket->bytesAvailable();
        if (*unanswered > m_limits.largestRequest)
            refuse(socket);
    });
    // A TLS client that ends its side with close_notify is told "remote host closed" and nothing more:
    // Qt neither answers it nor closes, and the HTTP server waits for a disconnection that the client,
    // waiting for the answer, never makes. The connection is ended here instead.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError || socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_table.enter(socket, ConnectionTable::Phase::Closing, now());
        socket->disconnectFromHost();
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
    socket->write(m_limits.refusal);
    // Closed by the client once it has read the answer, else when this phase ends.
    m_table.enter(socket, ConnectionTable::Phase::Closing, now());
}

void Listener::close(QTcpSocket* socket)
{
    if (!m_table.contains(socket))
        return;
    const bool handedOver = m_table.phase(socket) != ConnectionTable::Phase::Handshake;
    // The table holds open connections: this one's place is free at once.
    m_table.remove(socket);
    if (handedOver)
        // The HTTP server deletes the socket once it is disconnected and not being answered.
        socket->abort();
    else
        m_handshakes.discard(static_cast<QSslSocket*>(socket));
}

bool Listener::makeRoom()
{
    QTcpSocket* const victim = m_table.sheddable();
    if (!victim)
        return false;
    close(victim);
    return true;
}

void Listener::acceptFailed(QAbstractSocket::SocketError error)
{
    // QTcpServer stops accepting after any error but a temporary one. Out of descriptors, connections
    // are given up for the ones waiting to be accepted; accepting starts again at once, or a little later
    // when nothing could be given up.
    int givenUp = 0;
    if (error == QAbstractSocket::SocketResourceError)
        while (givenUp < 8 && makeRoom())
            ++givenUp;
    const bool room = error != QAbstractSocket::SocketResourceError || givenUp > 0;
    QTimer::singleShot(room ? 0 : acceptRetryMs, this, &QTcpServer::resumeAccepting);
}

void Listener::sweep()
{
    for (QTcpSocket* socket : m_table.expired(now()))
        close(socket);
    giveBackMemory();
    if (m_table.size() == 0 && m_peak < memoryPeak)
        m_sweeper.stop();
}

void Listener::giveBackMemory()
{
    // The many small blocks of a burst of connections are freed, but malloc keeps them while what was
    // allocated after them holds its heap's top; returned to the system once the burst has passed,
    // when that costs little (tens of milliseconds; while connections are still being freed, seconds).
    if (m_peak < memoryPeak || m_table.size() > m_peak / 16 || !m_handshakes.idle() || !m_deletions.isEmpty())
        return;
#ifdef TESSARO_ADDRESS_SANITIZER
    // The test build's allocator is AddressSanitizer's, which has a call of its own for that.
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    m_peak = m_table.size();
}
