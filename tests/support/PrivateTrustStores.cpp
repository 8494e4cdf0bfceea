/*
 * Gives the test process its own mount namespace and lays private copies over the system's trust
 * stores, so tools run from the process change only temporary folders. makePrivate() runs once
 * from the constructor, stops at the first step that fails and returns the reason, which problem()
 * reports; steps already done stay in place. Each temporary folder is kept in m_copies so it
 * outlives its mount for as long as the object exists.
 */
#include "support/PrivateTrustStores.h"

#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{

QString systemError(const QString& what)
{
    // errno is read here, so this must be called right after the failing system call.
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool bindOver(const QString& source, const QString& target)
{
    // A bind mount makes the target show the source's content; a folder goes over a folder, a file
    // over a file.
    return ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                   nullptr)
        == 0;
}

// Every JDK's cacerts file, as its canonical path.
QStringList javaStores()
{
    QStringList homes;
    // JAVA_HOME first, then every folder under /usr/lib/jvm; both the lib and the jre/lib layouts
    // are tried.
    if (!qEnvironmentVariable("JAVA_HOME").isEmpty())
        homes << qEnvironmentVariable("JAVA_HOME");
    const QDir jvm(QStringLiteral("/usr/lib/jvm"));
    for (const QString& entry : jvm.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        homes << jvm.filePath(entry);
    QStringList stores;
    for (const QString& home : std::as_const(homes)) {
        for (const char* place : { "lib/security/cacerts", "jre/lib/security/cacerts" }) {
            // The canonical path is empty for a missing file, which skips it, and folds homes that
            // are links to the same store into one entry.
            const QString store = QFileInfo(QDir(home).filePath(QString::fromLatin1(place))).canonicalFilePath();
            if (!store.isEmpty() && !stores.contains(store))
                stores << store;
        }
    }
    return stores;
}

} // namespace

PrivateTrustStores::PrivateTrustStores()
    : m_problem(makePrivate())
{
}

PrivateTrustStores::~PrivateTrustStores() = default;

QString PrivateTrustStores::makePrivate()
{
    // Creating a mount namespace needs root, so this is checked first for a clear reason.
    if (::geteuid() != 0)
        return QStringLiteral("the system's trust stores can be made private to a test only by root");
    if (::unshare(CLONE_NEWNS) != 0)
        return systemError(QStringLiteral("no mount namespace of its own"));
    // Mounts made after this do not propagate back to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError(QStringLiteral("the mounts cannot be made private"));

    const QStringList folders { QStringLiteral("/usr/local/share/ca-certificates"), QStringLiteral("/etc/ssl/certs") };
    for (const QString& folder : folders) {
        auto copy = std::make_shared<QTemporaryDir>();
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("%1 does not exist (Debian package ca-certificates)").arg(folder);
        int status = -1;
        QString said;
        // cp -a keeps modes, owners and links; folder/. copies the content, hidden entries too,
        // into the existing temporary folder.
        runProgram(QStringLiteral("cp"), { QStringLiteral("-a"), folder + QStringLiteral("/."), copy->path() }, {},
                   &status, {}, &said);
        if (status != 0)
            return QStringLiteral("%1 cannot be copied: %2").arg(folder, said);
        if (!bindOver(copy->path(), folder))
            return systemError(QStringLiteral("no copy over ") + folder);
        // Kept only after the mount worked, so the folder lives as long as the mount it backs.
        m_copies << copy;
    }
    const QString hooks = QStringLiteral("/etc/ca-certificates/update.d");
    if (QFileInfo(hooks).isDir()) {
        auto empty = std::make_shared<QTemporaryDir>();
        if (!bindOver(empty->path(), hooks))
            return systemError(QStringLiteral("no empty folder over ") + hooks);
        m_copies << empty;
    }
    for (const QString& store : javaStores()) {
        // These lie inside /etc/ssl/certs, which the copy above already covers.
        if (store.startsWith(QLatin1String("/etc/ssl/certs/")))
            continue;
        auto copy = std::make_shared<QTemporaryDir>();
        const QString file = copy->filePath(QStringLiteral("cacerts"));
        if (!QFile::copy(store, file) || !bindOver(file, store))
            return systemError(QStringLiteral("no copy over ") + store);
        m_copies << copy;
    }
    return {};
}
