#pragma once

#include "ConnectionTable.h"
#include "DeletionQueue.h"
#include "TlsHandshakes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <optional>

class QSslSocket;
class QTcpSocket;

// The server's listener, bound to the HTTP server, made for a hostile network. It speaks TLS when it has
// a TLS configuration (the one set last serves the connections that follow, so a renewed certificate
// serves without a restart), plain HTTP without one. Every connection is bounded:
// - its TLS handshake runs here (TlsHandshakes), under a time limit; only a connection that finished it
//   reaches the HTTP server, so a stalled, failed or dropped handshake never holds a place in
//   QTcpServer's queue of pending connections (which, once full, stops a QSslServer from accepting);
// - a connection waiting for a request (its first, or the next after an answer) and a request that is
//   not received and answered in time are closed (ConnectionTable::Bounds);
// - Qt's HTTP server reads a whole request into memory before it hands it over, whatever its length says;
//   so a connection that sends more than `largestRequest` bytes without being answered gets `refusal`
//   (a whole HTTP response) at once, and what it still sends is read and dropped until it closes;
// - it holds at most `most` connections: a new one beyond that makes it give up the connection that
//   has waited longest for its peer, from the address that holds the most (ConnectionTable::sheddable).
// Accepting never stops for good: after a failed accept (out of descriptors) it gives up connections
// the same way and accepts again. Closed connections are deleted a few at a time (DeletionQueue).
class Listener : public QTcpServer
{
    Q_OBJECT
public:
    struct Limits {
        ConnectionTable::Bounds bounds;
        int most = 4096;
        qint64 largestRequest = 0;
        QByteArray refusal;
    };
    explicit Listener(Limits limits, QObject* parent = nullptr);

    void setSslConfiguration(const QSslConfiguration& configuration) { m_tls = configuration; }
    // Listens with a queue of unaccepted connections as long as the system allows.
    bool listenOn(const QHostAddress& address, quint16 port);

    // The HTTP response of `status` with a problem document, closing the connection.
    static QByteArray problemResponse(int status, const QByteArray& reason, const QByteArray& problem);
    // How many connections a process may hold besides the descriptors it needs for its own work, after
    // raising its soft limit of open files to the hard one; at most `most`.
    static int connectionsWithinDescriptorLimit(int most);

protected:
    void incomingConnection(qintptr descriptor) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handOver(QTcpSocket* socket);
    void watch(QTcpSocket* socket);
    void refuse(QTcpSocket* socket);
    void close(QTcpSocket* socket);
    bool makeRoom();
    void acceptFailed(QAbstractSocket::SocketError error);
    void sweep();
    void giveBackMemory();
    qint64 now() const { return m_clock.elapsed(); }

    Limits m_limits;
    std::optional<QSslConfiguration> m_tls;
    ConnectionTable m_table;
    DeletionQueue m_deletions;
    TlsHandshakes m_handshakes;
    QTimer m_sweeper;
    QElapsedTimer m_clock;
    // The most connections held since memory was last given back to the system.
    qsizetype m_peak = 0;
};
