/*
 * Queues accepted TLS sockets and starts their server handshakes newest first, a few per
 * event-loop turn, while capping how many run at once. add() queues a socket and arms a
 * zero-interval single-shot timer. startNewest() then takes from the queue and re-arms the timer
 * while sockets remain, so other events run between batches.
 */
#include "TlsHandshakes.h"

#include "DeletionQueue.h"

#include <QSslSocket>

namespace
{

// Handshakes started in one turn of the event loop.
constexpr int startsPerTurn = 8;
// What a connection may send before its handshake starts: a ClientHello fits.
constexpr qint64 waitingBuffer = 16 * 1024;

} // namespace

TlsHandshakes::TlsHandshakes(int mostRunning, DeletionQueue& deletions, QObject* parent)
    : QObject(parent)
    , m_mostRunning(std::max(mostRunning, 1))
    , m_deletions(deletions)
{
    m_starter.setSingleShot(true);
    m_starter.setInterval(0);
    connect(&m_starter, &QTimer::timeout, this, &TlsHandshakes::startNewest);
}

void TlsHandshakes::add(QSslSocket* socket, const QSslConfiguration& configuration)
{
    socket->setSslConfiguration(configuration);
    // Caps unread input while the socket waits; the limit is lifted once the socket is encrypted
    // (0 means unlimited).
    socket->setReadBufferSize(waitingBuffer);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        // Drops all three connections, so later errors or disconnects of the now-encrypted socket
        // no longer emit failed.
        disconnect(socket, nullptr, this, nullptr);
        socket->setReadBufferSize(0);
        emit encrypted(socket);
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { emit failed(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { emit failed(socket); });
    m_waiting.append(socket);
    if (!m_starter.isActive())
        m_starter.start();
}

bool TlsHandshakes::isRunning(const QSslSocket* socket) const
{
    return socket && socket->mode() == QSslSocket::SslServerMode && !socket->isEncrypted()
        && socket->state() == QAbstractSocket::ConnectedState;
}

void TlsHandshakes::discard(QSslSocket* socket)
{
    // Disconnected first so that abort()'s own error and disconnected signals do not emit failed
    // for a socket already being discarded.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    m_deletions.add(socket);
}

void TlsHandshakes::startNewest()
{
    // Forgets started sockets that finished, failed, disconnected or were deleted, so only live
    // handshakes count against the cap.
    m_started.removeIf([this](const QPointer<QSslSocket>& socket) { return !isRunning(socket); });
    for (int started = 0; started < startsPerTurn && !m_waiting.isEmpty();) {
        const QPointer<QSslSocket> socket = m_waiting.takeLast();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // With mostRunning 2 and started holding a and b, starting c takes a off the list;
        // failed(a) is emitted only if a is still handshaking.
        if (m_started.size() >= m_mostRunning) {
            const QPointer<QSslSocket> oldest = m_started.takeFirst();
            if (isRunning(oldest))
                emit failed(oldest);
        }
        m_started.append(socket);
        ++started;
        socket->startServerEncryption();
    }
    if (!m_waiting.isEmpty())
        m_starter.start();
}
