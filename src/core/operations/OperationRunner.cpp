/*
 * Runs each operation in a fixed sequence: the refusal check, the hold, the body and then the
 * journal entry. Held counts nesting in the runner, so only the outermost hold signals busy and
 * takes the folder lock. Only the end of that outermost hold releases them, while nested runs
 * reuse what the outer one holds.
 */
#include "core/operations/OperationRunner.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/safety/Journal.h"

OperationRunner::OperationRunner(const Session& session, std::function<void(bool)> busyChanged)
    : m_session(session)
    , m_busyChanged(std::move(busyChanged))
{
}

OperationRunner::Held::Held(OperationRunner& runner, Hold hold)
    : m_runner(runner)
    , m_hold(hold)
{
    // Hold::Nothing skips both the busy signal and the depth count.
    if (m_hold == Hold::Nothing)
        return;
    if (m_runner.m_depth == 0) {
        m_runner.m_busyChanged(true);
        if (m_hold == Hold::FolderLock) {
            m_lock.emplace(m_runner.m_session.folder.root());
            m_acquired = m_lock->acquire(m_runner.m_lockPatience);
        }
    }
    ++m_runner.m_depth;
}

OperationRunner::Held::~Held()
{
    if (m_hold == Hold::Nothing)
        return;
    // Only the last hold to end resets the lock and signals that the runner is no longer busy.
    if (--m_runner.m_depth > 0)
        return;
    m_lock.reset();
    m_runner.m_busyChanged(false);
}

Outcome OperationRunner::busy() const
{
    return Outcome::refusal(OperationLock::busyMessage(m_session.folder.root()), Outcome::Tone::Error);
}

// The refusal is asked before anything is held, so a refused operation neither locks the folder
// nor turns busy, yet it is still noted in the journal.
Outcome OperationRunner::run(const Operation& operation, const Refusal& refusal, const Body& body)
{
    if (refusal) {
        if (std::optional<Outcome> refused = refusal())
            return noted(operation, *refused);
    }
    const Held held(*this, operation.hold);
    if (!held.acquired())
        return noted(operation, busy());
    Outcome outcome;
    // A Failure thrown by the body becomes a refusal that carries its description.
    try {
        outcome = body();
    } catch (const Failure& failure) {
        outcome = Outcome::refusal(failure.description());
    }
    // Written while the lock is held, so that the journal's order is that of the changes.
    return noted(operation, outcome);
}

Outcome OperationRunner::noted(const Operation& operation, const Outcome& outcome) const
{
    if (operation.journalName.isEmpty())
        return outcome;
    // With namesMadeSerial, the serial the outcome reports is added to the operation's own
    // serials.
    QStringList serials = operation.serials;
    if (operation.namesMadeSerial && !outcome.serial.isEmpty())
        serials << outcome.serial;
    return Journal::noted(m_session, operation.journalName, outcome, serials, operation.subject);
}
