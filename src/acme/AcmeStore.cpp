#include "AcmeStore.h"

#include "Jws.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace
{

QString tableName(AcmeStore::Table table)
{
    switch (table) {
    case AcmeStore::Table::Accounts:
        return QStringLiteral("accounts");
    case AcmeStore::Table::Orders:
        return QStringLiteral("orders");
    case AcmeStore::Table::Authorizations:
        return QStringLiteral("authorizations");
    case AcmeStore::Table::Challenges:
        return QStringLiteral("challenges");
    case AcmeStore::Table::Certificates:
        return QStringLiteral("certificates");
    }
    return {};
}

// Nonces older than this are no longer taken.
constexpr qint64 nonceLifeSeconds = 3600;

} // namespace

bool AcmeStore::open(const QString& file, QString& problem)
{
    m_connection = QStringLiteral("acme-store");
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!database.isValid()) {
        problem = QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite).");
        return false;
    }
    // The file is created owner-only before SQLite opens it.
    if (!QFile::exists(file)) {
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly)) {
            problem = QStringLiteral("Cannot create %1: %2").arg(file, created.errorString());
            return false;
        }
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    database.setDatabaseName(file);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!database.open()) {
        problem = QStringLiteral("Cannot open %1: %2").arg(file, database.lastError().text());
        return false;
    }
    QSqlQuery query(database);
    const QStringList statements {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS nonces (value TEXT PRIMARY KEY, created INTEGER NOT NULL)"),
    };
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            problem = QStringLiteral("Cannot set up %1: %2").arg(file, query.lastError().text());
            return false;
        }
    }
    for (Table table :
         { Table::Accounts, Table::Orders, Table::Authorizations, Table::Challenges, Table::Certificates }) {
        const QString name = tableName(table);
        if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, owner TEXT NOT NULL, "
                                       "lookup TEXT NOT NULL, created INTEGER NOT NULL, document TEXT NOT NULL)")
                            .arg(name))
            || !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_owner ON %1 (owner, created)").arg(name))
            || !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_lookup ON %1 (lookup)").arg(name))) {
            problem = QStringLiteral("Cannot set up %1: %2").arg(file, query.lastError().text());
            return false;
        }
    }
    // The WAL files SQLite makes next to it are the owner's alone too (the program's umask).
    query.exec(QStringLiteral("DELETE FROM nonces WHERE created < %1")
                   .arg(QDateTime::currentSecsSinceEpoch() - nonceLifeSeconds));
    return true;
}

AcmeStore::~AcmeStore()
{
    if (m_connection.isEmpty())
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QString AcmeStore::newIdentifier()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(Jws::encode(bytes));
}

bool AcmeStore::put(Table table, const QString& id, const QJsonObject& document, const QString& owner,
                    const QString& key)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO %1 (id, owner, lookup, created, document) VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET lookup = excluded.lookup, document = excluded.document")
                      .arg(tableName(table)));
    query.addBindValue(id);
    // An empty text, not SQL's NULL, when there is none.
    query.addBindValue(owner.isNull() ? QStringLiteral("") : owner);
    query.addBindValue(key.isNull() ? QStringLiteral("") : key);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    query.addBindValue(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    if (query.exec())
        return true;
    qWarning().noquote() << "The ACME store cannot write:" << query.lastError().text();
    return false;
}

std::optional<QJsonObject> AcmeStore::get(Table table, const QString& id) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT document FROM %1 WHERE id = ?").arg(tableName(table)));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object();
}

QString AcmeStore::findByKey(Table table, const QString& key) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT id FROM %1 WHERE lookup = ? AND lookup <> ''").arg(tableName(table)));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toString();
}

QStringList AcmeStore::owned(Table table, const QString& owner) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT id FROM %1 WHERE owner = ? ORDER BY created, rowid").arg(tableName(table)));
    query.addBindValue(owner);
    QStringList ids;
    if (query.exec())
        while (query.next())
            ids << query.value(0).toString();
    return ids;
}

int AcmeStore::countSince(Table table, const QString& owner, qint64 sinceEpochSeconds) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE owner = ? AND created >= ?").arg(tableName(table)));
    query.addBindValue(owner);
    query.addBindValue(sinceEpochSeconds);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

QString AcmeStore::newNonce()
{
    const QString nonce = newIdentifier();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO nonces (value, created) VALUES (?, ?)"));
    query.addBindValue(nonce);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    query.exec();
    return nonce;
}

bool AcmeStore::useNonce(const QString& nonce)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM nonces WHERE value = ? AND created >= ?"));
    query.addBindValue(nonce);
    query.addBindValue(QDateTime::currentSecsSinceEpoch() - nonceLifeSeconds);
    return query.exec() && query.numRowsAffected() == 1;
}

void AcmeStore::begin()
{
    QSqlDatabase::database(m_connection, false).transaction();
}

bool AcmeStore::finish(bool commit)
{
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (commit)
        return database.commit();
    database.rollback();
    return false;
}
