#pragma once

#include "core/Result.h"
#include "core/safety/Journal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct DatabaseEdit;
struct Session;

// A change of the CA's files that completes or is undone as a whole. Before the change, the files it
// may touch are copied into a backup folder of the working folder (owner-only, every copy written
// and flushed to disk before the backup counts; OpenSSL's database files, which are only ever
// replaced whole, get a second name there instead), and the files it may create are noted as absent.
// rollback() puts every file back as it was: copies return, new files go. commit() makes the change
// durable and drops the backup. A backup that outlives its program (a crash, a power cut) is found at
// the next start-up (recoverInterrupted) and undone the same way, so the CA is never left half-changed.
//
// Durability: commit() flushes every file of the change to the disk before the backup goes. The
// faster commit(entry, ...) writes the operation's journal entry as a write-ahead record instead: it
// holds what finishes the change (the new database line, the small files' contents), flushed with
// the journal before the operation reports success; OpenSSL's large files are flushed afterwards
// (before the commit returns, on a worker thread, or after the program's exit: Session::lateFlush),
// and only then is the backup dropped. A backup whose transaction the journal records done is finished
// from that record at start-up, not undone.
//
// The backup folder holds `manifest` (what the operation was, the transaction's name in the journal,
// and the state of each file: "keep" with a copy under files/, or "absent") and the copies. A folder
// without its manifest was left before anything was changed and means nothing.
class CaTransaction {
public:
    struct Files {
        // Copied before the change when they exist, else noted absent: rollback() puts the copies
        // back and removes the files that were absent (the half-made outputs of a run).
        QStringList copied;
        // Moved into the backup by moveAside() during the change (the files an operation deletes, and
        // the outputs OpenSSL writes anew without reading them): put back by rollback(), deleted for
        // good by commit(). One that was not there at the start is removed by rollback(), like a file
        // of `copied`.
        QStringList movedAside;
    };

    // OpenSSL's database files, and the ".new" versions OpenSSL writes before renaming them over the
    // old ones (absent unless a run is cut short).
    static Files openSslDatabase();

    // Starts the transaction of `operation` (words for the user: "issuance") on `files`, paths
    // relative to the working folder. Fails (Failure) when the backup cannot be written whole, or
    // when a backup of an earlier operation is still there; the files are then untouched.
    CaTransaction(const Session& session, const QString& operation, const Files& files);
    // Undoes the change unless it was committed or rolled back.
    ~CaTransaction();
    CaTransaction(const CaTransaction&) = delete;
    CaTransaction& operator=(const CaTransaction&) = delete;

    // Moves a file of `movedAside` into the backup; false when it is not there or cannot be moved.
    bool moveAside(const QString& relative);

    // Flushes the changed files, then drops the backup. The operation's journal entry is its caller's
    // (Journal::noted).
    void commit();
    // Writes `entry` (outcome done) to the journal with what finishes the change after a crash: the
    // database edit `edit` (may be null when index.txt did not change) and the contents of `files`
    // (relative paths, never a key). Fails when the journal could not be written; the change is then
    // flushed as commit() does, and stays.
    Result<void> commit(Journal::Entry entry, const DatabaseEdit* edit, const QStringList& files);
    // Puts every file back. Fails when a file could not be put back, saying why; the backup is then
    // kept for the next start-up to finish.
    Result<void> rollback();

    bool isOpen() const { return m_open; }

    // For a failure's detailed text: the files were put back, or why not all.
    static QString rolledBackNote(const Result<void>& rollback);

    // The backup folder, relative to the working folder.
    static QString folderName() { return QStringLiteral(".tessaro-backup"); }

    struct Recovery {
        QString operation; // "" when no backup of a started change was found
        QStringList restored; // the files put back or removed, relative to the working folder
        QString problem; // "" when every file was put back
        bool finished = false; // the journal recorded the change done: it was completed, not undone
    };
    // Undoes the change a backup left in the working folder records, then removes the backup; a
    // backup without its manifest is removed only. Nothing happens when there is no backup.
    static Recovery recoverInterrupted(const Session& session);

    // Waits for the flushes of earlier commits that run aside (Session::lateFlush) to end, or does
    // the one left for after the exit now.
    static void waitForFlushes();
    // For a program that ends with its command: the flush of its last commit (Session::LateFlush::
    // AfterExit) runs in a child process that takes the operation lock, so that the program exits as
    // soon as it has reported. Call it when everything is written, just before returning from main().
    static void flushAfterExit();

private:
    const Session& m_session;
    bool m_open = false;
    QString m_id; // the transaction's name in the journal
    QString m_operation;
    QStringList m_files; // every file of the change
};
