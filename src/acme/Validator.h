#pragma once

#include "ChallengeValidation.h"
#include "Problem.h"
#include "Resolver.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Proves that an ACME client controls a name: http-01 (the key authorization served over HTTP on the
// name's address), dns-01 (its digest in a TXT record) and tls-alpn-01 (a certificate carrying its
// digest, served with the ALPN protocol "acme-tls/1"). Each check ends by calling `done`, from the event
// loop, with nothing (proved) or the problem a client is told; nothing in it waits.
class Validator : public QObject, public ChallengeValidation
{
    Q_OBJECT
public:
    struct Ports {
        quint16 http01 = 80;
        quint16 tlsAlpn01 = 443;
    };
    // `resolver` is the DNS server to ask, "" for the system's (Resolver).
    Validator(const QString& resolver, Ports ports, QObject* parent = nullptr);

    void validate(const Challenge& challenge, Done done) override;

private:
    void http01(const Challenge& challenge, const QHostAddress& address, Done done);
    void tlsAlpn01(const Challenge& challenge, const QHostAddress& address, Done done);

    Resolver m_resolver;
    Ports m_ports;
    QNetworkAccessManager m_network;
};
