#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a PEM certificate request holds that issuance takes from it, read from its DER bytes: its
// subject alternative names exactly as encoded (OpenSSL's text form of them cannot tell a comma inside
// a name from one between names), the last common name and e-mail address of its subject, and the
// object identifiers of the extensions it asks for.
struct RequestContent {
    struct Name {
        // The GeneralName's context tag: 1 rfc822Name, 2 dNSName, 6 URI, 7 iPAddress; others are
        // kinds Tessaro does not issue.
        int tag = -1;
        QByteArray bytes; // the name's content octets
    };

    bool readable = false; // one PEM request whose DER could be walked
    QList<Name> alternativeNames;
    QString commonName;
    QString email;
    QList<QByteArray> extensionOids; // DER content octets of each requested extension's identifier

    // Reads the first PEM request of `pem` ("CERTIFICATE REQUEST" or "NEW CERTIFICATE REQUEST").
    static RequestContent read(const QByteArray& pem);
    // How many PEM blocks of any kind `pem` holds.
    static int pemBlocks(const QByteArray& pem);
};
