#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QSocketNotifier;
struct ares_channeldata;

// Name look-ups for validation through c-ares, driven by the event loop (its sockets watched by socket
// notifiers, its retries by a timer), so a name whose DNS never answers holds nothing else up. Asks the
// server given with --resolver (ADDR:PORT), else the system's resolvers. A look-up ends within a few
// seconds, with what was found (nothing when the DNS did not answer).
class Resolver : public QObject
{
    Q_OBJECT
public:
    // `server` is "" for the system's resolvers, else "ADDR:PORT" ("[::1]:53" for IPv6).
    explicit Resolver(const QString& server = {}, QObject* parent = nullptr);
    ~Resolver() override;

    // The A and AAAA addresses of `name` (IPv4 first), given to `done` in the event loop, unless
    // `context` is gone by then.
    void addresses(const QString& name, QObject* context, std::function<void(QList<QHostAddress>)> done);
    // The TXT strings of `name`.
    void texts(const QString& name, QObject* context, std::function<void(QStringList)> done);

private:
    void ask(const QString& name, const QList<int>& types, QObject* context,
             std::function<void(QList<QHostAddress>, QStringList)> done);
    void watchSocket(int socket, bool readable, bool writable);
    void process(int readable, int writable);
    void scheduleTimeout();

    ares_channeldata* m_channel = nullptr;
    QHash<int, QSocketNotifier*> m_readers;
    QHash<int, QSocketNotifier*> m_writers;
    QTimer m_timeout;
};
