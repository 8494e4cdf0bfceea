#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

// One operation at a time on a working folder, whichever program starts it: the window and the
// command line both take this lock (a file in the working folder holding the owner's process id)
// for the whole of an operation that changes the CA, and for the start-up repair. A lock left by a
// program that no longer runs is taken over.
class OperationLock {
public:
    explicit OperationLock(const QString& workFolder);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    // Takes the lock, waiting up to `patience` for the program that holds it (events keep being
    // handled meanwhile, so windows stay alive); false when it is still held then, or cannot be made.
    bool acquire(std::chrono::milliseconds patience);
    void release();

    // "The working folder DIR is busy: another Tessaro operation is running."
    static QString busyMessage(const QString& workFolder);
    static QString fileName() { return QStringLiteral(".tessaro-operation.lock"); }

private:
    std::unique_ptr<QLockFile> m_lock;
};
