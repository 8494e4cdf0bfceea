#pragma once

#include "FollowedFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <memory>

class CertificateStatusIndex;

// The CA's OCSP responder (RFC 6960, in RFC 5019's lightweight profile): answers a DER request with a
// DER response signed by a delegated responder certificate, which the CA issued with the OCSPSigning
// purpose; the CA key never signs an answer. Each certificate asked about is good, revoked (with its time
// and reason) or unknown, as the CA database says (CertificateStatusIndex). A request about a certificate
// of another issuer is answered `unauthorized`, one that does not read `malformedRequest`, and without a
// usable responder certificate and key (missing, not fitting, or out of its validity) `tryLater`. A
// nonce in the request is echoed. The responder is named by its key's hash (byKey), and its certificate
// goes with every answer.
//
// The CA certificate, the responder certificate and its key are PEM files of the working folder, read
// again when they change (a renewed responder certificate signs from the next answer on).
class OcspResponder
{
public:
    struct Files {
        QString caCertificate; // cacert.pem
        QString responderCertificate;
        QString responderKey; // unencrypted, readable by the owner alone
    };

    // An answer holds from the moment it is made (thisUpdate) for this long (nextUpdate): a revocation
    // reaches a client that keeps answers, or a cache between, within that time at most.
    static constexpr std::chrono::seconds answerLifetime = std::chrono::hours(4);
    // The largest request read, and the most certificates one request may ask about: a request about one
    // certificate with a nonce is about a hundred bytes.
    static constexpr qsizetype largestRequest = 8 * 1024;
    static constexpr int mostCertificates = 16;

    OcspResponder(CertificateStatusIndex& index, Files files);
    ~OcspResponder();
    OcspResponder(const OcspResponder&) = delete;
    OcspResponder& operator=(const OcspResponder&) = delete;

    struct Answer {
        QByteArray der; // the OCSPResponse
        bool successful = false; // responseStatus successful: a signed basic response
        qint64 thisUpdate = 0; // for a signed answer, seconds since the epoch
        qint64 nextUpdate = 0;
    };
    Answer answer(QByteArrayView request);

    // Why no answer can be signed now (a file missing, a key that does not fit its certificate, a
    // certificate not made for OCSP signing); "" when answers can be signed.
    QString signerProblem();

private:
    struct Signer;
    // Reads the files again when one of them changed.
    void refreshSigner();
    Answer refusal(int responseStatus) const;

    CertificateStatusIndex& m_index;
    FollowedFile m_caFile;
    FollowedFile m_certificateFile;
    FollowedFile m_keyFile;
    std::unique_ptr<Signer> m_signer;
    QString m_signerProblem = QStringLiteral("The OCSP responder's certificate and key are missing.");
};
