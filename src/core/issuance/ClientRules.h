#pragma once

#include "core/issuance/AlternativeNames.h"

#include <QDateTime>
#include <QStringList>

// The rules of today's clients (browsers, Apple's and Google's systems, Go, Java) that a certificate
// can break while OpenSSL issues it all the same. Each rule broken is one sentence for the user.
namespace ClientRules
{

// The longest validity Apple's systems accept for a TLS server certificate, also under a private CA.
inline constexpr int longestServerValidity = 825;
// The shortest RSA key today's clients accept.
inline constexpr int shortestRsaKey = 2048;
// How long before the CA certificate's end the CA data window warns.
inline constexpr int caExpiryWarningDays = 90;

struct PlannedCertificate {
    QString certificateType; // "Server", "E-mail", "Application"
    int days = 0;
    QList<AlternativeName> alternativeNames; // all the certificate will hold
    QString keyAlgorithm; // as RequestSummary names it
    int keyBits = 0;
    QDateTime caNotAfter; // invalid when unknown
    QDateTime now;
};

// The rules `certificate` breaks, in this order: a Server certificate without a host name or address
// among its alternative names; a Server certificate valid for more than 825 days; an RSA key under
// 2048 bits; an end after the CA certificate's.
QStringList broken(const PlannedCertificate& certificate);

// The validity proposed for a certificate of the type when the saved data propose `days`, one that
// breaks none of the rules above: a Server certificate at most 825 days, and no certificate past the
// CA certificate's end (`caNotAfter`, invalid when unknown) when issued within an hour of `now`; at
// least one day.
int proposedValidity(const QString& certificateType, int days, const QDateTime& caNotAfter, const QDateTime& now);

// The warning for a CA certificate that ends at `caNotAfter`: "" when that is more than 90 days after
// `now` (or unknown).
QString caExpiryWarning(const QDateTime& caNotAfter, const QDateTime& now);

} // namespace ClientRules
