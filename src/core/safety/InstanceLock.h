#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One Tessaro per working folder: OpenSSL's CA database has no locking of its own, so two programs
// working on one CA could lose records. The lock is a file in the working folder that holds the
// owner's process id; a lock left by a program that no longer runs is taken over.
class InstanceLock {
public:
    explicit InstanceLock(const QString& workFolder);

    // Takes the lock; false when another Tessaro holds it or the lock file cannot be made.
    bool acquire();
    // Why acquire() failed, as a sentence for the user.
    QString refusal() const { return m_refusal; }

    static QString fileName() { return QStringLiteral(".tessaro.lock"); }

private:
    QString m_workFolder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_refusal;
};
