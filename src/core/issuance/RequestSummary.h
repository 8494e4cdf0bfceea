#pragma once

#include "core/issuance/AlternativeNames.h"
#include "core/issuance/RequestContent.h"

#include <QString>
#include <QStringList>

struct ProcessResult;

// What Tessaro knows of a certificate request before it certifies it: OpenSSL's reading of it (its
// signature checked, its subject and key) and its own reading of the names it asks for.
struct RequestSummary {
    bool readable = false; // OpenSSL read one request
    bool signatureVerified = false;
    QString subject; // as OpenSSL shows it
    QString keyAlgorithm; // "RSA", "EC", "Ed25519", or OpenSSL's name of another one
    int keyBits = 0;
    QString curve; // the NIST name of an EC key's curve ("P-256"), "" for others
    QList<AlternativeName> alternativeNames;
    QString unusableName; // an alternative name Tessaro does not issue, as the request holds it
    QStringList otherExtensions; // OpenSSL's names of the other extensions the request asks for
    QString commonName; // the subject's last common name
    QString email; // the subject's last e-mail address

    // req: reads the request file (relative to the working folder), checks its signature and prints it.
    static QStringList inspectionArguments(const QString& requestFile);
    // The summary from that run's result and the request's PEM text.
    static RequestSummary read(const ProcessResult& result, const QByteArray& pem);

    // Why a request cannot be certified at all (unreadable, a name Tessaro does not issue); "" when it can.
    QString problem() const;
    // Why a customer's request is refused: problem(), more than one PEM block, a signature that does
    // not verify, or a key other than RSA of 2048 bits or more, EC P-256 or P-384, or Ed25519.
    QString customerRefusal(const QByteArray& pem) const;
    // "RSA 2048 bits", "EC P-256", "Ed25519".
    QString keyDescription() const;
    // The lines shown with a saved request: subject, alternative names, key, signature, and which of
    // its extensions the certificate does not take.
    QString text() const;
};
