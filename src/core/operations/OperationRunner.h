#pragma once

#include "core/Outcome.h"
#include "core/safety/OperationLock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

struct Session;

// Runs every operation of the CA the same way, whichever face asks for it: the checks that need no
// lock first, then the folder's operation lock (when another program's operation still holds it once
// the patience runs out, the operation is refused as busy), the operation itself, and its journal
// entry under the lock, whether it was done, refused (busy included) or failed. A Failure that ends
// the operation becomes its refusal, in the Failure's words: the transaction it ended put every file
// back. An operation run inside another one (a new certificate is issued through the issuance) shares
// the outer one's lock and busy state.
class OperationRunner {
public:
    // What an operation holds while it runs.
    enum class Hold {
        FolderLock, // it changes the CA: the folder's operation lock, and the busy state
        BusyState, // only the window's own files, or another folder: the busy state alone
        Nothing, // a quick copy of the window's files: not even the busy state
    };

    struct Operation {
        QString journalName; // the operation as the journal names it, e.g. "revocation"; "" for no entry
        QStringList serials = {};
        QString subject = {};
        Hold hold = Hold::FolderLock;
        // The entry names the serial of the certificate the outcome says was made after `serials`.
        bool namesMadeSerial = false;
    };

    // Why the operation is refused before it waits for the lock, if it is.
    using Refusal = std::function<std::optional<Outcome>()>;
    using Body = std::function<Outcome()>;

    // `busyChanged` is told when the outermost operation starts (true) and ends (false).
    OperationRunner(const Session& session, std::function<void(bool)> busyChanged);

    // How long an operation waits for another program's operation on the same folder to end.
    void setLockPatience(std::chrono::milliseconds patience) { m_lockPatience = patience; }
    std::chrono::milliseconds lockPatience() const { return m_lockPatience; }
    // True while an operation runs.
    bool isRunning() const { return m_depth > 0; }

    Outcome run(const Operation& operation, const Refusal& refusal, const Body& body);
    Outcome run(const Operation& operation, const Body& body) { return run(operation, Refusal(), body); }

    // What run() holds, for as long as it lives: for what is no journaled operation (a description,
    // the trust stores) and for run() itself.
    class Held {
    public:
        Held(OperationRunner& runner, Hold hold);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        // False when the folder's lock was asked for and another program still holds it.
        bool acquired() const { return m_acquired; }

    private:
        OperationRunner& m_runner;
        Hold m_hold;
        std::optional<OperationLock> m_lock;
        bool m_acquired = true;
    };

    // The refusal of an operation that found the folder busy.
    Outcome busy() const;

private:
    Outcome noted(const Operation& operation, const Outcome& outcome) const;

    const Session& m_session;
    std::function<void(bool)> m_busyChanged;
    std::chrono::milliseconds m_lockPatience { std::chrono::seconds(30) };
    int m_depth = 0;
};
