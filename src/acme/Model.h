#pragma once

#include "Problem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The objects of the protocol as the server holds them: the store reads and writes them, the handlers
// change them, ResourceViews shows them to clients. Their statuses and kinds become protocol words here
// and nowhere else.
namespace Acme
{

// How long an authorization, and so an order, stays valid.
constexpr qint64 authorizationLifeSeconds = 7 * 24 * 3600;

// A time as the protocol writes it (ISO 8601, UTC).
QString timestamp(qint64 epochSeconds);

enum class Status { Pending, Ready, Processing, Valid, Invalid, Deactivated };
QString word(Status status);
std::optional<Status> statusOf(const QString& word);

enum class IdentifierType { Dns, Ip };
QString word(IdentifierType type);
std::optional<IdentifierType> identifierTypeOf(const QString& word);

enum class ChallengeKind { Http01, Dns01, TlsAlpn01 };
QString word(ChallengeKind kind);
std::optional<ChallengeKind> challengeKindOf(const QString& word);

struct Identifier {
    IdentifierType type = IdentifierType::Dns;
    QString value; // canonical: lower-case host name ("*." for a wildcard in an order), QHostAddress text
    bool operator==(const Identifier&) const = default;
};

struct Account {
    QString id;
    Status status = Status::Valid;
    QJsonArray contact;
    bool termsOfServiceAgreed = false;
    QString createdAt; // ISO 8601
    QJsonObject key; // the JWK of the account's key
    QString keyThumbprint; // what finds the account by its key
    QString bindingKeyId; // the external account binding's key id; "" without one
};

struct Order {
    QString id;
    QString accountId;
    Status status = Status::Pending;
    QString expires; // ISO 8601
    QList<Identifier> identifiers;
    QStringList authorizationIds;
    std::optional<Problem> error;
    QString certificateSerial; // "" until issued
    QString subject; // the subject the certificate is issued with, from finalize
    // The fingerprint of the finalized request, which finds its certificate again after a stop.
    QString requestFingerprint;
};

struct Authorization {
    QString id;
    QString orderId;
    QString accountId;
    Status status = Status::Pending;
    QString expires; // ISO 8601
    Identifier identifier; // a wildcard's without its "*."
    bool wildcard = false;
    QStringList challengeIds;
};

struct Challenge {
    QString id;
    QString authorizationId;
    ChallengeKind kind = ChallengeKind::Http01;
    Status status = Status::Pending;
    QString token;
    QString validated; // ISO 8601; "" until valid
    std::optional<Problem> error;
};

struct IssuedCertificate {
    QString serial; // as index.txt stores it
    QString accountId;
    QString orderId;
    QByteArray chain; // PEM, the certificate first
};

} // namespace Acme
