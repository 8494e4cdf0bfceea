#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <chrono>

class QTcpSocket;

// The connections a listener holds, what each is waiting for and until when, and which one to give up
// when the listener is full. Times are the monotonic clock's milliseconds.
class ConnectionTable
{
public:
    enum class Phase {
        Handshake, // the TLS handshake is not finished
        Waiting, // waiting for a request: none yet, or the last one answered
        Reading, // a request has begun and is not answered yet
        Closing, // refused: the client is given a moment to read why
    };
    struct Bounds {
        std::chrono::milliseconds handshake { 10000 };
        std::chrono::milliseconds idle { 60000 };
        std::chrono::milliseconds request { 30000 };
        std::chrono::milliseconds closing { 10000 };
    };
    explicit ConnectionTable(Bounds bounds)
        : m_bounds(bounds)
    {
    }

    void add(QTcpSocket* socket, const QHostAddress& address, Phase phase, qint64 now);
    // Moves a connection into `phase` at `now`, which starts that phase's bound.
    void enter(QTcpSocket* socket, Phase phase, qint64 now);
    void remove(QTcpSocket* socket);
    bool contains(QTcpSocket* socket) const { return m_entries.contains(socket); }
    Phase phase(QTcpSocket* socket) const { return m_entries.value(socket).phase; }
    qsizetype size() const { return m_entries.size(); }

    // The connections whose phase has outlasted its bound.
    QList<QTcpSocket*> expired(qint64 now) const;
    // The connection to give up for a new one: of the address that holds the most, the one that has
    // waited longest for its peer (in its handshake, or for a request); a connection whose request is
    // being read or answered only when no other is left. nullptr when there is none.
    QTcpSocket* sheddable() const;

private:
    struct Entry {
        QHostAddress address;
        Phase phase = Phase::Handshake;
        qint64 since = 0;
    };
    std::chrono::milliseconds bound(Phase phase) const;

    Bounds m_bounds;
    QHash<QTcpSocket*, Entry> m_entries;
    QHash<QHostAddress, int> m_perAddress;
};
