#pragma once

#include <QByteArray>
#include <QSslServer>

class QTcpSocket;

// The server's TLS listener, bound to the HTTP server. New connections take the TLS configuration
// set last (a renewed certificate serves without a restart). Qt's HTTP server reads a whole request
// into memory before it hands it over, whatever its length says; so a connection that sends more than
// `largestRequest` bytes without being answered gets `refusal` (a whole HTTP response) at once, and
// what it still sends is read and dropped until it closes.
class Listener : public QSslServer
{
    Q_OBJECT
public:
    Listener(qint64 largestRequest, QByteArray refusal, QObject* parent = nullptr);

    QTcpSocket* nextPendingConnection() override;

    // The HTTP response of `status` with a problem document, closing the connection.
    static QByteArray problemResponse(int status, const QByteArray& reason, const QByteArray& problem);

private:
    void watch(QTcpSocket* socket);
    void refuse(QTcpSocket* socket);

    qint64 m_largestRequest;
    QByteArray m_refusal;
};
