/*
 * Wraps a QLockFile in the working folder. acquire makes a single attempt, and when it fails it
 * stores a sentence for refusal(): the holder's process id, or the lock file that cannot be
 * created.
 */
#include "core/safety/InstanceLock.h"

#include <QDir>

InstanceLock::InstanceLock(const QString& workFolder)
    : m_workFolder(workFolder)
    , m_lock(std::make_unique<QLockFile>(QDir(workFolder).filePath(fileName())))
{
}

bool InstanceLock::acquire()
{
    // A timeout of 0 makes this one attempt, never a wait.
    if (m_lock->tryLock(0))
        return true;
    const QString folder = QDir::toNativeSeparators(m_workFolder);
    // LockFailedError means another process holds the lock, and getLockInfo supplies its id for
    // the message. Any other error means the file itself could not be made.
    if (m_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        m_refusal = QStringLiteral("Tessaro is already running on the working folder %1 (process %2). "
                                   "Use that window, or close it first.")
                        .arg(folder)
                        .arg(pid);
    } else {
        m_refusal = QStringLiteral("Cannot use the working folder %1: the lock file %2 cannot be created.")
                        .arg(folder, QDir::toNativeSeparators(QDir(m_workFolder).filePath(fileName())));
    }
    return false;
}
