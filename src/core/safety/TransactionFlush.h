#pragma once

#include <QString>

#include <string>
#include <vector>

// The flush of a committed change that runs after its operation reported success (Session::
// lateFlush): the journal finishes the change after a crash meanwhile, and the transaction's backup
// goes once the files are on the disk. CaTransaction::waitForFlushes() and flushAfterExit() wait
// for it or hand it on.
namespace TransactionFlush
{

// The files of one committed change, as plain strings for a process with only the C library left.
struct Pending {
    std::string root;
    std::vector<std::string> files;
    std::string backup;
    std::string id; // the transaction's name, as its backup's manifest holds it
};

// Flushes the change on a worker thread, then drops its backup unless an operation holds the folder.
void onThread(const Pending& pending);
// Keeps the change for the flush after the program's exit (CaTransaction::flushAfterExit).
void afterExit(const Pending& pending);
// Whether the last flush on a worker thread was that of the transaction `id`.
bool flushedOnThread(const QString& id);

} // namespace TransactionFlush
