#include "core/safety/TransactionFlush.h"

#include "core/safety/CaTransaction.h"
#include "core/safety/DurableFiles.h"
#include "core/safety/TransactionBackup.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

using DurableFiles::flushFiles;
using TransactionFlush::Pending;

namespace
{

// The flush that runs aside after a commit, and the transaction it has flushed.
std::mutex flushMutex;
std::thread flusher;
std::string flushedId;

struct FlusherJoin {
    ~FlusherJoin()
    {
        if (flusher.joinable())
            flusher.join();
    }
} flusherJoin;

// A committed change whose files are flushed once the program exits (Session::LateFlush::AfterExit).
std::optional<Pending> pendingFlush;

// The backup of the transaction `id` is still the one in `backup`: read with the C library alone, for
// the process that flushes after the program's exit.
bool backupBelongsTo(const std::string& backup, const std::string& id)
{
    const int fd = ::open((backup + "/manifest").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string content;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() < 1 << 20)
        content.append(buffer, size_t(got));
    ::close(fd);
    return content.find("\njournal " + id + "\n") != std::string::npos;
}

// Flushes the files of a committed change, then drops its backup unless another operation has
// finished it meanwhile. The caller holds the operation lock.
void completeFlush(const Pending& pending)
{
    flushFiles(pending.root, pending.files);
    if (backupBelongsTo(pending.backup, pending.id)) {
        std::error_code ignored;
        ::unlink((pending.backup + "/manifest").c_str());
        std::filesystem::remove_all(pending.backup, ignored);
    }
}

} // namespace

namespace TransactionFlush
{

void onThread(const Pending& pending)
{
    CaTransaction::waitForFlushes();
    flusher = std::thread([pending] {
        flushFiles(pending.root, pending.files);
        {
            const std::lock_guard guard(flushMutex);
            flushedId = pending.id;
        }
        // The backup goes now unless an operation holds the folder: that one drops it.
        const QString backup = QFile::decodeName(QByteArray::fromStdString(pending.backup));
        const int lock = ::open(pending.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0
            && TransactionBackup::manifestId(backup) == QString::fromStdString(pending.id))
            TransactionBackup::removeBackup(backup);
        if (lock >= 0)
            ::close(lock);
    });
}

void afterExit(const Pending& pending)
{
    CaTransaction::waitForFlushes();
    pendingFlush = pending;
}

bool flushedOnThread(const QString& id)
{
    const std::lock_guard guard(flushMutex);
    return !id.isEmpty() && id.toStdString() == flushedId;
}

} // namespace TransactionFlush

void CaTransaction::waitForFlushes()
{
    if (flusher.joinable())
        flusher.join();
    if (pendingFlush) {
        completeFlush(*pendingFlush);
        pendingFlush.reset();
    }
}

void CaTransaction::flushAfterExit()
{
    if (!pendingFlush)
        return;
    const Pending pending = *std::exchange(pendingFlush, std::nullopt);
    // The lock is taken here when it is free, so that the child holds it from the start: a command
    // started right after this program's exit waits for the flush instead of finding the backup.
    const int lock = ::open(pending.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child > 0) {
        if (lock >= 0)
            ::close(lock); // the child's copy keeps the lock
        return;
    }
    if (child == 0) {
        // Nothing of the program's output or input stays open, so that a shell or a pipe reading
        // tessaro-cli ends with it.
        if (const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC); nothing >= 0) {
            for (int standard = 0; standard <= 2; ++standard)
                ::dup2(nothing, standard);
            ::close(nothing);
        }
    }
    // The child, or this program when no process could be made. An operation that held the folder
    // meanwhile may have finished the change from the journal already: completeFlush sees it.
    if (locked || (lock >= 0 && ::flock(lock, LOCK_EX) == 0))
        completeFlush(pending);
    if (child == 0)
        ::_exit(0);
    if (lock >= 0)
        ::close(lock);
}
