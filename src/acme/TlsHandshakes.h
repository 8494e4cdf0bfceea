#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

class DeletionQueue;
class QSslSocket;

// The TLS handshakes of a listener's new connections, run so that a flood of them cannot crowd out a
// client. A handshake costs the server a few milliseconds and about 100 KiB (Qt gives each QSslSocket a
// TLS context of its own, then comes the key exchange), so:
// - the newest connections start first, a few in each turn of the event loop, between which everything
//   else runs: a client that just came is answered at once, while a flood's oldest wait, and reach their
//   time limit unstarted when there are too many;
// - at most `mostRunning` handshakes run at once: one more gives up the one that has run longest, which
//   waits for a client that has not answered in that time;
// - sockets whose handshake ended without success are deleted a few at a time as well (DeletionQueue).
class TlsHandshakes : public QObject
{
    Q_OBJECT
public:
    TlsHandshakes(int mostRunning, DeletionQueue& deletions, QObject* parent = nullptr);

    // Takes an accepted socket, not encrypting yet, to run its handshake with `configuration`.
    void add(QSslSocket* socket, const QSslConfiguration& configuration);
    // Ends a handshake: the socket is closed at once and deleted later.
    void discard(QSslSocket* socket);
    // Whether nothing waits to be started.
    bool idle() const { return m_waiting.isEmpty(); }

signals:
    // The handshake succeeded: the socket is the receiver's from then on.
    void encrypted(QSslSocket* socket);
    // The handshake failed, its client went, or it was given up for a newer one: the receiver discards it.
    void failed(QSslSocket* socket);

private:
    void startNewest();
    bool isRunning(const QSslSocket* socket) const;

    int m_mostRunning;
    DeletionQueue& m_deletions;
    // Accepted, not started, the newest last.
    QList<QPointer<QSslSocket>> m_waiting;
    // Started, the oldest first (some may have ended since the last turn).
    QList<QPointer<QSslSocket>> m_started;
    QTimer m_starter;
};
