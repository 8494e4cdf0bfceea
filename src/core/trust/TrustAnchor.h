#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct Session;

// The certificate that another computer, browser or program must trust for the certificates of this
// CA to verify: the CA certificate itself, or for a CA under another root the root at the top of its
// chain (cachain.pem), never the CA's own certificate.
struct TrustAnchor {
    QByteArray der; // the certificate
    QByteArray pem; // the same as one PEM block, ending in a line feed
    QString commonName; // of its subject, "" when it has none
    bool isOwnCertificate = true; // false: the root above a CA under another root
    // The name of what Tessaro puts into a trust store for this CA: a file name without its suffix, an
    // NSS nickname, a Java alias. Made from the subject and public key of the CA's own certificate, which
    // a renewal keeps, so the entry of an older certificate of the same CA bears the same name.
    QString entryName;

    // The anchor of the session's CA, or the refusal when there is no CA certificate to trust.
    struct Reading;
    static Reading of(const Session& session);

    // SHA-256 of the certificate, in upper-case hexadecimal pairs joined by ":" as keytool shows it.
    QString fingerprint() const;
};

struct TrustAnchor::Reading {
    std::optional<TrustAnchor> anchor;
    Outcome refusal;
};

enum class CertificateEncoding { Pem, Der };

// Writes the session's anchor to `target` (absolute) for other computers and phones to trust: PEM, or
// DER as Android takes a ".crt"; readable by all, whole or not at all. `path` is the target.
Outcome exportAnchor(const Session& session, const QString& target, CertificateEncoding encoding);

// A certificate's DER as one PEM block, ending in a line feed.
QByteArray pemOfCertificate(const QByteArray& der);

// The DER of every PEM certificate block of `text`, in order.
QList<QByteArray> certificatesIn(const QByteArray& text);
