#pragma once

#include "Jws.h"
#include "Model.h"
#include "Problem.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The answer to one request: what the handler says, before the headers every answer has.
struct AcmeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static AcmeResponse problem(const Problem& problem)
    {
        return { problem.status, problem.document(), "application/problem+json", {} };
    }
    static AcmeResponse json(int status, const QJsonObject& object, const QString& location = {})
    {
        AcmeResponse response { status, QJsonDocument(object).toJson(QJsonDocument::Indented), "application/json", {} };
        if (!location.isEmpty())
            response.headers.append(qMakePair(QByteArray("Location"), location.toLatin1()));
        return response;
    }
    // Clients wait as long as this before they look again (lego: 5 s when it is missing).
    void askToRetrySoon() { headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1"))); }
};

// A request whose JWS was read and whose signature verifies.
struct SignedRequest {
    Jws::Message message;
    QString accountId; // "" for a jwk request
    Acme::Account account;
    std::optional<Jws::Key> key; // the key that signed
};
