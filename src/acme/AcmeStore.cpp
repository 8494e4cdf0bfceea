/*
 * Keeps the ACME server's objects in a SQLite database through Qt SQL, with one table per object
 * kind and a separate nonces table. open registers a named connection and creates the file and
 * schema, and every other method fetches that connection by name, so open must succeed before any
 * of them is used. Each put overload turns an object into a compact JSON document through
 * StoredObjects and passes it to write along with an owner column and a lookup column. The getters
 * read the document back and restore the fields that live only in those columns. newNonce adds
 * nonce rows and useNonce deletes them, while begin and finish bracket inTransaction.
 */
#include "AcmeStore.h"

#include "Jws.h"
#include "StoredObjects.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Maps each Table to the name spliced into SQL text with arg, so only these five fixed literals
// ever become table names in a statement.
QString AcmeStore::tableName(Table table)
{
    switch (table) {
    case Table::Accounts:
        return QStringLiteral("accounts");
    case Table::Orders:
        return QStringLiteral("orders");
    case Table::Authorizations:
        return QStringLiteral("authorizations");
    case Table::Challenges:
        return QStringLiteral("challenges");
    case Table::Certificates:
        return QStringLiteral("certificates");
    }
    return {};
}

namespace
{

// Nonces older than this are no longer taken.
constexpr qint64 nonceLifeSeconds = 3600;

} // namespace

bool AcmeStore::open(const QString& file, QString& problem)
{
    // The name is set before addDatabase, so even a failed open leaves it for the destructor to
    // remove the registered connection.
    m_connection = QStringLiteral("acme-store");
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!database.isValid()) {
        problem = QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite).");
        return false;
    }
    // The file is created owner-only before SQLite opens it.
    if (!QFile::exists(file)) {
        // Opening for writing creates an empty file, which SQLite takes as a new database; the
        // QFile closes when it leaves scope.
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly)) {
            problem = QStringLiteral("Cannot create %1: %2").arg(file, created.errorString());
            return false;
        }
    }
    // The mode is applied to an existing file too, so one left with wider permissions is narrowed
    // each time the store opens.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    database.setDatabaseName(file);
    // A statement waits up to 5000 ms for a lock held by another connection before it fails as
    // busy.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!database.open()) {
        problem = QStringLiteral("Cannot open %1: %2").arg(file, database.lastError().text());
        return false;
    }
    QSqlQuery query(database);
    // WAL lets readers continue while one writer commits, and NORMAL syncs at checkpoints rather
    // than on every commit. The primary key makes a repeated nonce value fail to insert.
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
    // Every object table gets the same five columns. The owner index, ordered by created, serves
    // owned and ordersSince, and the lookup index serves accountWithKey.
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
    // Expired nonces were purged just above; opened at 10,000 s, rows created before 6,400 s are
    // gone.
    return true;
}

AcmeStore::~AcmeStore()
{
    // A store whose open was never called has no connection to remove.
    if (m_connection.isEmpty())
        return;
    // The QSqlDatabase handle here is a temporary that dies at the end of the statement, so no
    // handle is left open when removeDatabase runs.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QString AcmeStore::newIdentifier()
{
    // Sixteen random bytes come from the system generator, written as four 32-bit words (16 / 4),
    // and are then encoded by Jws::encode.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(Jws::encode(bytes));
}

bool AcmeStore::write(Table table, const QString& id, const QJsonObject& document, const QString& owner,
                      const QString& lookup)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // On an existing id, only lookup and document are replaced. owner and created keep their
    // first-write values, so created marks when the object was first stored, and ordersSince and
    // owned rely on that.
    query.prepare(QStringLiteral("INSERT INTO %1 (id, owner, lookup, created, document) VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET lookup = excluded.lookup, document = excluded.document")
                      .arg(tableName(table)));
    query.addBindValue(id);
    // An empty text, not SQL's NULL, when there is none.
    query.addBindValue(owner.isNull() ? QStringLiteral("") : owner);
    query.addBindValue(lookup.isNull() ? QStringLiteral("") : lookup);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    query.addBindValue(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    if (query.exec())
        return true;
    // A failed write is logged and reported as false, which each put returns to its caller
    // unchanged.
    qWarning().noquote() << "The ACME store cannot write:" << query.lastError().text();
    return false;
}

std::optional<AcmeStore::Row> AcmeStore::read(Table table, const QString& id) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT document, owner, lookup FROM %1 WHERE id = ?").arg(tableName(table)));
    query.addBindValue(id);
    // A failed query and a missing row both read as no row.
    if (!query.exec() || !query.next())
        return std::nullopt;
    // Text that does not parse as a JSON object becomes an empty QJsonObject, and the typed
    // StoredObjects readers decide whether that yields an object.
    return Row { QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object(), query.value(1).toString(),
                 query.value(2).toString() };
}

bool AcmeStore::put(const Acme::Account& account)
{
    // An account has no owner. Its key thumbprint goes into the lookup column, which
    // accountWithKey searches.
    return write(Table::Accounts, account.id, StoredObjects::document(account), {}, account.keyThumbprint);
}

std::optional<Acme::Account> AcmeStore::account(const QString& id) const
{
    const std::optional<Row> row = read(Table::Accounts, id);
    std::optional<Acme::Account> account = row ? StoredObjects::account(row->document) : std::nullopt;
    if (account) {
        // The id and thumbprint come from the row's key and lookup column, overriding whatever the
        // document holds.
        account->id = id;
        account->keyThumbprint = row->lookup;
    }
    return account;
}

QString AcmeStore::accountWithKey(const QString& thumbprint) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The `lookup <> ''` condition stops an empty thumbprint from matching accounts stored without
    // one. With several matches, the first row returned wins.
    query.prepare(QStringLiteral("SELECT id FROM accounts WHERE lookup = ? AND lookup <> ''"));
    query.addBindValue(thumbprint);
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toString();
}

bool AcmeStore::put(const Acme::Order& order)
{
    // An order is owned by its account, which is the column that ordersOf and ordersSince filter
    // on.
    return write(Table::Orders, order.id, StoredObjects::document(order), order.accountId);
}

std::optional<Acme::Order> AcmeStore::order(const QString& id) const
{
    const std::optional<Row> row = read(Table::Orders, id);
    std::optional<Acme::Order> order = row ? StoredObjects::order(row->document) : std::nullopt;
    if (order) {
        order->id = id;
        // Orders stored before they named their account are owned by it all the same.
        if (order->accountId.isEmpty())
            order->accountId = row->owner;
    }
    return order;
}

QStringList AcmeStore::ordersOf(const QString& accountId) const
{
    return owned(Table::Orders, accountId);
}

int AcmeStore::ordersSince(const QString& accountId, qint64 sinceEpochSeconds) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Because the upsert keeps created, rewriting an order never counts it again. With since = now
    // − 3600, orders first stored in the last hour count, and `>=` includes one stored exactly at
    // the bound.
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM orders WHERE owner = ? AND created >= ?"));
    query.addBindValue(accountId);
    query.addBindValue(sinceEpochSeconds);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool AcmeStore::put(const Acme::Authorization& authorization)
{
    // An authorization's owner is its order; authorization() restores orderId from that column.
    return write(Table::Authorizations, authorization.id, StoredObjects::document(authorization),
                 authorization.orderId);
}

std::optional<Acme::Authorization> AcmeStore::authorization(const QString& id) const
{
    const std::optional<Row> row = read(Table::Authorizations, id);
    std::optional<Acme::Authorization> authorization = row ? StoredObjects::authorization(row->document) : std::nullopt;
    if (authorization) {
        authorization->id = id;
        authorization->orderId = row->owner;
    }
    return authorization;
}

bool AcmeStore::put(const Acme::Challenge& challenge)
{
    // The owner column stores authorizationId, but challenge() restores only the id, so
    // authorizationId comes from the document.
    return write(Table::Challenges, challenge.id, StoredObjects::document(challenge), challenge.authorizationId);
}

std::optional<Acme::Challenge> AcmeStore::challenge(const QString& id) const
{
    const std::optional<Row> row = read(Table::Challenges, id);
    std::optional<Acme::Challenge> challenge = row ? StoredObjects::challenge(row->document) : std::nullopt;
    if (challenge)
        challenge->id = id;
    return challenge;
}

QList<Acme::Challenge> AcmeStore::challengesOf(const Acme::Authorization& authorization) const
{
    QList<Acme::Challenge> challenges;
    // Ids whose challenge is missing or does not read are skipped, so the list can be shorter than
    // challengeIds while keeping their order.
    for (const QString& id : authorization.challengeIds)
        if (const std::optional<Acme::Challenge> each = challenge(id))
            challenges << *each;
    return challenges;
}

bool AcmeStore::put(const Acme::IssuedCertificate& certificate)
{
    // Certificates are keyed by serial rather than by a generated identifier.
    return write(Table::Certificates, certificate.serial, StoredObjects::document(certificate), certificate.accountId);
}

std::optional<Acme::IssuedCertificate> AcmeStore::certificate(const QString& serial) const
{
    const std::optional<Row> row = read(Table::Certificates, serial);
    if (!row)
        return std::nullopt;
    // Unlike the other getters, any stored row yields a certificate here, because
    // StoredObjects::certificate returns a value rather than an optional.
    Acme::IssuedCertificate certificate = StoredObjects::certificate(row->document);
    certificate.serial = serial;
    certificate.accountId = row->owner;
    return certificate;
}

QStringList AcmeStore::certificatesOf(const QString& accountId) const
{
    return owned(Table::Certificates, accountId);
}

QStringList AcmeStore::owned(Table table, const QString& owner) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // created has one-second resolution, so rowid breaks ties. Two orders stored in the same
    // second come out in rowid order.
    query.prepare(QStringLiteral("SELECT id FROM %1 WHERE owner = ? ORDER BY created, rowid").arg(tableName(table)));
    query.addBindValue(owner);
    QStringList ids;
    // A failed query gives an empty list, the same as an owner with nothing stored.
    if (query.exec())
        while (query.next())
            ids << query.value(0).toString();
    return ids;
}

QString AcmeStore::newNonce()
{
    const QString nonce = newIdentifier();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO nonces (value, created) VALUES (?, ?)"));
    query.addBindValue(nonce);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    // If this insert fails, the nonce is still returned, and useNonce will later report it as
    // unused-and-missing, that is, false.
    query.exec();
    return nonce;
}

bool AcmeStore::useNonce(const QString& nonce)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Deleting and counting in one statement consumes the nonce, so a second use finds no row. At
    // 10,000 s, only nonces created at 6,400 s or later are accepted, and older rows stay until
    // the next open.
    query.prepare(QStringLiteral("DELETE FROM nonces WHERE value = ? AND created >= ?"));
    query.addBindValue(nonce);
    query.addBindValue(QDateTime::currentSecsSinceEpoch() - nonceLifeSeconds);
    return query.exec() && query.numRowsAffected() == 1;
}

void AcmeStore::begin()
{
    // Statements between begin and finish run on this same named connection, so they all fall
    // inside the transaction.
    QSqlDatabase::database(m_connection, false).transaction();
}

bool AcmeStore::finish(bool commit)
{
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    // inTransaction returns true only when the work succeeded and the commit went through; a
    // rollback always reports false.
    if (commit)
        return database.commit();
    database.rollback();
    return false;
}
