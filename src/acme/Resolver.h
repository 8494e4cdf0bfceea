#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// Name look-ups for validation through c-ares: the server given with --resolver (ADDR:PORT), else the
// system's resolver configuration. A look-up waits at most a few seconds.
class Resolver
{
public:
    // `server` is "" for the system's resolvers, else "ADDR:PORT" ("[::1]:53" for IPv6).
    explicit Resolver(QString server = {})
        : m_server(std::move(server))
    {
    }
    // The A and AAAA addresses of `name`.
    QList<QHostAddress> addresses(const QString& name) const;
    // The TXT strings of `name`.
    QStringList texts(const QString& name) const;

private:
    QString m_server;
};
