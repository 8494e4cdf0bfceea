#pragma once

#include <QString>

#include <chrono>

// One operation at a time on a working folder, whichever program starts it: the window and the
// command line both hold this lock for the whole of an operation that changes the CA, and for the
// start-up repair. It is a lock of the kernel's on the working folder itself (flock on the folder): a
// program that ends, however it ends, lets it go, so no lock is ever left behind, and taking it writes
// nothing.
class OperationLock {
public:
    explicit OperationLock(const QString& workFolder);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    // Takes the lock, waiting up to `patience` for the program that holds it (events keep being
    // handled meanwhile, so windows stay alive); false when it is still held then, or cannot be had.
    bool acquire(std::chrono::milliseconds patience);
    void release();

    // "The working folder DIR is busy: another Tessaro operation is running."
    static QString busyMessage(const QString& workFolder);

private:
    QString m_folder;
    int m_descriptor = -1;
};
