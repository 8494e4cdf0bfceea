#pragma once

#include "core/Outcome.h"

#include <QSslConfiguration>
#include <QString>

class CertificateAuthority;

// The HTTPS certificate of the ACME server: issued by the CA itself, through the core, for the server's
// host name, kept in the server's folder (the key owner-only), and made again once two thirds of its
// life have passed.
class ServerCertificate
{
public:
    ServerCertificate(CertificateAuthority& ca, QString folder, QString hostName);

    // Issues a certificate when there is none, or when it is due for renewal; the outcome of the
    // issuance, or done with nothing issued.
    Outcome renewIfDue();
    // The TLS configuration that serves the certificate, its CA after it.
    QSslConfiguration configuration() const;

private:
    bool isDue() const;
    QString certificateFile() const;
    QString keyFile() const;

    CertificateAuthority& m_ca;
    QString m_folder;
    QString m_hostName;
};
