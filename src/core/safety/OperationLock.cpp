#include "OperationLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
constexpr std::chrono::milliseconds pollInterval { 50 };

// Lets the window repaint while it waits; a program without an event loop simply sleeps.
void waitAWhile()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QEventLoop loop;
        QTimer::singleShot(pollInterval, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QThread::msleep(quint64(pollInterval.count()));
}
} // namespace

OperationLock::OperationLock(const QString& workFolder)
    : m_lock(std::make_unique<QLockFile>(QDir(workFolder).filePath(fileName())))
{
    // Only a program that no longer runs leaves a lock to take over; a long operation keeps its lock.
    m_lock->setStaleLockTime(0);
}

OperationLock::~OperationLock() { release(); }

bool OperationLock::acquire(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    while (true) {
        if (m_lock->tryLock(0))
            return true;
        if (m_lock->error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        waitAWhile();
    }
}

void OperationLock::release()
{
    if (m_lock->isLocked())
        m_lock->unlock();
}

QString OperationLock::busyMessage(const QString& workFolder)
{
    return QStringLiteral("The working folder %1 is busy: another Tessaro operation is running.")
        .arg(QDir::toNativeSeparators(workFolder));
}
