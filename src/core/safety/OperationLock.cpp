/*
 * Implements the working-folder lock by opening the folder itself and taking an exclusive,
 * non-blocking flock on that descriptor. A held lock is retried every 50 ms until the patience
 * runs out. m_descriptor is -1 while the lock is not held and is the locked descriptor while it
 * is. release() closes it, and the destructor calls release().
 */
#include "OperationLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr std::chrono::milliseconds pollInterval { 50 };

// Lets the window repaint while it waits; a program without an event loop simply sleeps.
void waitAWhile()
{
    // On the application's own thread, a short local event loop lets repaints through while
    // holding back user input. Other threads, or a program without an application object, just
    // sleep.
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
    : m_folder(workFolder)
{
}

OperationLock::~OperationLock() { release(); }

bool OperationLock::acquire(std::chrono::milliseconds patience)
{
    // A second acquire while holding returns at once. Opening and flocking the folder again would
    // conflict with this object's own lock.
    if (m_descriptor >= 0)
        return true;
    // OpenSSL's children never inherit it.
    const int descriptor = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const QDeadlineTimer deadline(patience);
    while (true) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            m_descriptor = descriptor;
            return true;
        }
        // Only "held elsewhere" and an interrupted call are retried; any other error fails at
        // once. With zero patience, a held lock fails after the first try.
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(descriptor);
            return false;
        }
        waitAWhile();
    }
}

void OperationLock::release()
{
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor); // closing the file lets the lock go
    m_descriptor = -1;
}

QString OperationLock::busyMessage(const QString& workFolder)
{
    return QStringLiteral("The working folder %1 is busy: another Tessaro operation is running.")
        .arg(QDir::toNativeSeparators(workFolder));
}
