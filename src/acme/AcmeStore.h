#pragma once

#include "Model.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The ACME server's own state in SQLite (Qt SQL) in the working folder, readable by the owner only:
// accounts, orders, authorizations, challenges, the certificates it issued, and nonces. Each object is
// a JSON document (StoredObjects) beside the columns it is found by, so orders in progress survive a
// restart.
class AcmeStore
{
public:
    // Opens (and creates) the database file; false, with `problem`, when it cannot be used.
    bool open(const QString& file, QString& problem);
    ~AcmeStore();

    // A new random identifier for an object or a nonce, base64url.
    static QString newIdentifier();

    // Each object is written whole, and read as no object when it is missing or does not read.
    bool put(const Acme::Account& account);
    std::optional<Acme::Account> account(const QString& id) const;
    // The account whose key has this thumbprint; "" when none has.
    QString accountWithKey(const QString& thumbprint) const;

    bool put(const Acme::Order& order);
    std::optional<Acme::Order> order(const QString& id) const;
    // An account's orders, oldest first.
    QStringList ordersOf(const QString& accountId) const;
    // How many orders an account placed since `sinceEpochSeconds`.
    int ordersSince(const QString& accountId, qint64 sinceEpochSeconds) const;

    bool put(const Acme::Authorization& authorization);
    std::optional<Acme::Authorization> authorization(const QString& id) const;

    bool put(const Acme::Challenge& challenge);
    std::optional<Acme::Challenge> challenge(const QString& id) const;
    // An authorization's challenges, in the order it names them.
    QList<Acme::Challenge> challengesOf(const Acme::Authorization& authorization) const;

    bool put(const Acme::IssuedCertificate& certificate);
    std::optional<Acme::IssuedCertificate> certificate(const QString& serial) const;
    // The serials of the certificates issued to an account.
    QStringList certificatesOf(const QString& accountId) const;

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
    enum class Table { Accounts, Orders, Authorizations, Challenges, Certificates };
    // A row: the object's document and the columns it is found by.
    struct Row {
        QJsonObject document;
        QString owner; // the account (orders, certificates), the order (authorizations) or the authorization
        QString lookup; // an account's key thumbprint
    };
    static QString tableName(Table table);
    bool write(Table table, const QString& id, const QJsonObject& document, const QString& owner,
               const QString& lookup = {});
    std::optional<Row> read(Table table, const QString& id) const;
    QStringList owned(Table table, const QString& owner) const;

    void begin();
    bool finish(bool commit);
    QString m_connection;
};
