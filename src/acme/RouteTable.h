#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Which handler answers a request: each route is its methods and a path pattern in which the segment
// "{id}" stands for an object's identifier (1 to 64 base64url characters). The first route that fits
// answers.
template<typename Handler> class RouteTable
{
public:
    void add(const QByteArrayList& methods, const QString& pattern, Handler handler)
    {
        m_routes.append({ methods, pattern.split(QLatin1Char('/')), std::move(handler) });
    }

    struct Match {
        const Handler* handler = nullptr; // nullptr when no route fits
        QString id; // the "{id}" segment's value
    };
    Match find(const QByteArray& method, const QString& path) const
    {
        const QStringList segments = path.split(QLatin1Char('/'));
        for (const Route& route : m_routes) {
            QString id;
            if (route.methods.contains(method) && fits(route.pattern, segments, id))
                return { &route.handler, id };
        }
        return {};
    }

private:
    struct Route {
        QByteArrayList methods;
        QStringList pattern;
        Handler handler;
    };

    static bool isIdentifier(const QString& segment)
    {
        static const QRegularExpression identifier(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
        return identifier.match(segment).hasMatch();
    }

    static bool fits(const QStringList& pattern, const QStringList& segments, QString& id)
    {
        if (pattern.size() != segments.size())
            return false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != QLatin1String("{id}")) {
                if (pattern[i] != segments[i])
                    return false;
            } else if (isIdentifier(segments[i])) {
                id = segments[i];
            } else {
                return false;
            }
        }
        return true;
    }

    QList<Route> m_routes;
};
