#pragma once

#include "core/database/DatabaseWatcher.h"
#include "core/database/MappedFile.h"

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>

// What OpenSSL's CA database (index.txt) says of each certificate the CA issued, by serial number, for
// the OCSP responder: read once into a hash table, then again only when the file changed, and then only
// the lines that differ from the version read. OpenSSL replaces the file by renaming a new one over it, so
// a change is seen by the folder's watcher (which reads it again soon after) and, before every lookup, by
// the file's identity, size and time: an answer is never given from a database older than the one on
// disk. A lookup is a stat() and a hash lookup, whatever the size of the database.
class CertificateStatusIndex : public QObject
{
    Q_OBJECT
public:
    enum class State { Good, Revoked, Unknown };
    struct Status {
        State state = State::Unknown;
        qint64 revokedAt = 0; // seconds since the epoch, for Revoked
        int reason = -1; // CRLReason code (RFC 5280 5.3.1), -1 when the database names none
    };

    explicit CertificateStatusIndex(const QString& workFolder, QObject* parent = nullptr);

    // The status of the certificate with serial number `serial` (the big-endian bytes of the number;
    // leading zero bytes do not count). Valid and expired certificates are good (an expired one was never
    // revoked; clients judge its dates themselves); revoked and suspended ones are revoked; a serial the
    // database does not hold is unknown.
    Status statusOf(QByteArrayView serial);

    // The certificates read, for a bench or a log.
    qsizetype size() const { return m_entries.size(); }

    // The most bytes a serial number may have: RFC 5280 allows 20, OpenSSL writes longer ones too.
    static constexpr qsizetype longestSerial = 32;

signals:
    // The database was read again.
    void reloaded();

private:
    struct Serial {
        quint8 size = 0;
        std::array<char, longestSerial> bytes {};
        bool operator==(const Serial& other) const;
    };
    friend size_t qHash(const Serial& serial, size_t seed) noexcept;
    struct Entry {
        char letter = 0; // V, R, E or S
        qint8 reason = -1;
        qint64 revokedAt = 0;
    };
    static std::optional<Serial> serialOf(QByteArrayView bytes);
    static std::optional<Serial> serialOfHex(QByteArrayView hex);
    // Reads the database again when its file is another than the one read.
    void reloadIfChanged();
    void reload();
    void readLine(QByteArrayView line, qint64 fileTime, QHash<Serial, Entry>& entries) const;

    DatabaseWatcher m_watcher;
    QString m_path;
    QHash<Serial, Entry> m_entries;
    std::unique_ptr<MappedFile> m_read; // the version of the file read
};
