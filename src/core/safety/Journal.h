#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct Session;

// The CA's journal: journal.jsonl at the top of the working folder, one JSON object a line, one entry
// for every operation that changed or tried to change the CA, whichever face ran it. An entry holds
// the time (UTC), the face (Session::face), the operation, the serials and subject it concerned, its
// outcome ("done", "failed", "refused") and its message; never a password or a key.
//
// The entries form a hash chain: each carries in "prev" the SHA-256 of the line before it (64 zeros
// for the first), and journal.head keeps the number and SHA-256 of the last line a second time, so a
// journal cut short shows as well as one edited (verify()). Appending reads only the head and the
// journal's last line: its cost never grows with the journal.
//
// An operation gets its entry from the runner that runs it (OperationRunner), under the operation lock,
// whatever its outcome; the runner calls noted(), which appends the entry and returns the outcome as
// it was. An operation that commits a
// CaTransaction with a journal entry (CaTransaction::commit(entry)) has its entry written there, as
// the write-ahead record of the change, and marks its outcome `journaled`: noted() then adds nothing.
namespace Journal
{

inline constexpr const char* fileName = "journal.jsonl";
inline constexpr const char* headName = "journal.head";

struct Entry {
    QString operation; // words for the user, e.g. "certificate issuance"
    QStringList serials = {};
    QString subject = {};
    QString outcome = {}; // "done", "failed" or "refused"
    QString message = {};
    // Set by CaTransaction: the transaction the entry ends and what finishes its change after a crash.
    QString transaction = {};
    QJsonObject redo = {};
};

// "done", "failed", "refused"
QString outcomeWord(Outcome::Status status);

// Appends `entry` for the session's face and flushes it to the disk. "" when written, else why not.
// A journal that does not exist yet starts with an entry recording the database as found.
QString append(const Session& session, const Entry& entry);

// Appends the entry of `outcome` (unless it is marked journaled) and returns the outcome. A journal
// that cannot be written turns a done outcome's `warning` into the reason; the outcome stays.
Outcome noted(const Session& session, const QString& operation, const Outcome& outcome, const QStringList& serials = {},
              const QString& subject = {});

// Starts the journal of a CA that has none (an entry recording the database as found); of one that
// has, drops a last line a crash cut short (never flushed, so never reported). For the start-up
// repair. "" or why it could not be written.
QString start(const Session& session);

struct Verification {
    bool whole = true;
    qint64 entries = 0;
    QString problem; // names the first entry that differs, or the missing end
};
// Reads the whole journal and checks the chain and the head.
Verification verify(const QString& workFolder);
// "The journal is whole: N entries." or the problem.
QString verificationText(const Verification& verification);

struct Record {
    qint64 number = 0;
    QDateTime time; // UTC
    QString face;
    QString operation;
    QStringList serials;
    QString subject;
    QString outcome;
    QString message;
    QByteArray line; // as the journal holds it, without its LF
};
// Every entry, oldest first. Lines that do not read as entries are passed over.
QList<Record> read(const QString& workFolder);
// The entries written at `since` or later, newest first, read from the journal's end: the cost is
// that of the entries returned, not of the journal.
QList<Record> readSince(const QString& workFolder, const QDateTime& since);

// The last entry of the journal as written (its JSON), read from the file's end; nothing when none.
std::optional<QJsonObject> lastEntry(const QString& workFolder);
// The entry that records the transaction `id` done, searched from the journal's end back over its
// last few megabytes (where a transaction that still has its backup is); nothing when none.
std::optional<QJsonObject> findTransaction(const QString& workFolder, const QString& id);

} // namespace Journal
