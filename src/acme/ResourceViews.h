#pragma once

#include "Model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What a client is shown of each object: its JSON, with the URLs of the objects it links to.
class ResourceViews
{
public:
    explicit ResourceViews(QString baseUrl)
        : m_baseUrl(std::move(baseUrl))
    {
    }

    QString url(const QString& path) const { return m_baseUrl + path; }
    QString accountUrl(const QString& id) const { return url(QStringLiteral("/acme/account/") + id); }
    QString orderUrl(const QString& id) const { return url(QStringLiteral("/acme/order/") + id); }
    QString authorizationUrl(const QString& id) const { return url(QStringLiteral("/acme/authz/") + id); }

    QJsonObject account(const Acme::Account& account) const;
    QJsonObject order(const Acme::Order& order) const;
    // An authorization with its challenges.
    QJsonObject authorization(const Acme::Authorization& authorization, const QList<Acme::Challenge>& challenges) const;
    QJsonObject challenge(const Acme::Challenge& challenge) const;

private:
    QString m_baseUrl;
};
