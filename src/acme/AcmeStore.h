#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The ACME server's own state in SQLite (Qt SQL) in the working folder, readable by the owner only:
// accounts, orders, authorizations, challenges, the certificates it issued, and nonces. Each object is
// a JSON document beside the columns it is found by, so orders in progress survive a restart.
class AcmeStore
{
public:
    enum class Table { Accounts, Orders, Authorizations, Challenges, Certificates };

    // Opens (and creates) the database file; false, with `problem`, when it cannot be used.
    bool open(const QString& file, QString& problem);
    ~AcmeStore();

    // A new random identifier for an object or a nonce, base64url.
    static QString newIdentifier();

    // Writes an object whole. `owner` is the account (orders, certificates), the order (authorizations)
    // or the authorization (challenges); `key` an extra look-up value (an account's key thumbprint).
    bool put(Table table, const QString& id, const QJsonObject& document, const QString& owner = {},
             const QString& key = {});
    std::optional<QJsonObject> get(Table table, const QString& id) const;
    // The identifier of the object whose look-up value is `key`.
    QString findByKey(Table table, const QString& key) const;
    // The identifiers of the objects an owner has, oldest first.
    QStringList owned(Table table, const QString& owner) const;
    // How many objects `owner` created since `sinceEpochSeconds`.
    int countSince(Table table, const QString& owner, qint64 sinceEpochSeconds) const;

    // A fresh nonce, stored; and whether one was stored and unused (it is used up by the question).
    QString newNonce();
    bool useNonce(const QString& nonce);

    // Runs `work` in one SQLite transaction.
    template<typename Work> bool inTransaction(Work&& work)
    {
        begin();
        const bool done = work();
        return finish(done);
    }

private:
    void begin();
    bool finish(bool commit);
    QString m_connection;
};
