/*
 * ACME errors as values: a status, the last word of an error type and a detail. object() or
 * document() turns one into a JSON problem document, and fromObject() reads it back. The named
 * constructors fix each error's status and type, so a handler picks one by name and supplies only
 * the detail text.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// An ACME error as a client receives it: an RFC 7807 problem document with one of ACME's types.
struct Problem {
    // The HTTP status sent with the problem; 400 unless a constructor sets another.
    int status = 400;
    QString type; // the last word of "urn:ietf:params:acme:error:TYPE", e.g. "badNonce"
    QString detail;

    QJsonObject object() const
    {
        // The type goes out as the full URN, so "badNonce" is sent as typePrefix() followed by
        // "badNonce".
        return { { QStringLiteral("type"), typePrefix() + type },
                 { QStringLiteral("detail"), detail },
                 { QStringLiteral("status"), status } };
    }
    // Compact JSON, with no spaces or line breaks, as the bytes of a response body.
    QByteArray document() const { return QJsonDocument(object()).toJson(QJsonDocument::Compact); }
    // The problem an object() describes.
    static Problem fromObject(const QJsonObject& object)
    {
        // A type without the prefix is kept whole, so a foreign URN survives as it stands. A
        // missing or non-numeric status reads as 400.
        QString word = object.value(QLatin1String("type")).toString();
        if (word.startsWith(typePrefix()))
            word = word.mid(typePrefix().size());
        // Fields are given in the order status, type, detail, the order the struct declares them.
        return { object.value(QLatin1String("status")).toInt(400), word,
                 object.value(QLatin1String("detail")).toString() };
    }
    static QString typePrefix() { return QStringLiteral("urn:ietf:params:acme:error:"); }

    static Problem malformed(const QString& detail) { return { 400, QStringLiteral("malformed"), detail }; }
    static Problem unauthorized(const QString& detail) { return { 403, QStringLiteral("unauthorized"), detail }; }
    static Problem badNonce(const QString& detail) { return { 400, QStringLiteral("badNonce"), detail }; }
    static Problem badSignatureAlgorithm(const QString& detail)
    {
        return { 400, QStringLiteral("badSignatureAlgorithm"), detail };
    }
    static Problem badPublicKey(const QString& detail) { return { 400, QStringLiteral("badPublicKey"), detail }; }
    static Problem accountDoesNotExist(const QString& detail)
    {
        return { 400, QStringLiteral("accountDoesNotExist"), detail };
    }
    static Problem rejectedIdentifier(const QString& detail)
    {
        return { 400, QStringLiteral("rejectedIdentifier"), detail };
    }
    static Problem badCsr(const QString& detail) { return { 400, QStringLiteral("badCSR"), detail }; }
    static Problem orderNotReady(const QString& detail) { return { 403, QStringLiteral("orderNotReady"), detail }; }
    // 429 is the only status here between 404 and 500.
    static Problem rateLimited(const QString& detail) { return { 429, QStringLiteral("rateLimited"), detail }; }
    static Problem externalAccountRequired(const QString& detail)
    {
        return { 400, QStringLiteral("externalAccountRequired"), detail };
    }
    static Problem notFound(const QString& detail) { return { 404, QStringLiteral("malformed"), detail }; }
    static Problem serverInternal(const QString& detail) { return { 500, QStringLiteral("serverInternal"), detail }; }
    static Problem alreadyRevoked(const QString& detail) { return { 400, QStringLiteral("alreadyRevoked"), detail }; }
    static Problem badRevocationReason(const QString& detail)
    {
        return { 400, QStringLiteral("badRevocationReason"), detail };
    }
};
