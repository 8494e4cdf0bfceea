/*
 * Builds the durable file steps from POSIX calls on encoded paths. The lstat checks tell a link
 * from what it points at. copyFile and secondName keep a file's old state aside, and syncFolder
 * and flushFiles push data and names to the disk. Failures come back as text rather than
 * exceptions, and an empty string means the step succeeded.
 */
#include "core/safety/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace DurableFiles
{

QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool existsAsEntry(const QString& path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const QString& path)
{
    // Unlike the two checks above, this one uses stat and so follows a link: a link to a regular
    // file counts.
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void syncFolder(const QString& folder)
{
    // A folder that cannot be opened, or a failed fsync, is passed over without a report.
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool makeParent(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    return QFileInfo::exists(parent) || QDir().mkpath(parent);
}

QString copyFile(const QString& from, const QString& to)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errorText();
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const QString reason = errorText();
        ::close(in);
        return reason;
    }
    // O_EXCL means the copy never overwrites anything, so a leftover file at `to` makes this fail.
    // The file is created 0600 and gets the source's mode only after the data is in.
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const QString reason = errorText();
        ::close(in);
        return reason;
    }
    QString reason;
    // The kernel copies (or shares the blocks, where the file system can) without the data passing
    // through here; a file system that cannot do that gets a plain copy.
    bool kernelCopy = true;
    off_t copied = 0;
    while (kernelCopy) {
        // Each call moves up to 1 GiB, and the loop repeats until a call returns 0 at end of file.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // Only these errors, and only before any byte has gone through the kernel path, switch to
        // the plain read/write loop. Any other error, or one after a partial copy, ends the copy
        // with its text.
        if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            kernelCopy = false;
        else
            reason = errorText();
        break;
    }
    char buffer[1 << 16];
    while (!kernelCopy && reason.isEmpty()) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                reason = errorText();
            break;
        }
        // write may take only part of the chunk, so this loop repeats until all n bytes are
        // written, retrying on EINTR.
        for (ssize_t done = 0; done < n && reason.isEmpty();) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                reason = errorText();
            else if (w > 0)
                done += w;
        }
        if (!reason.isEmpty())
            break;
    }
    // The mode is set on the open descriptor before the flush, so the permissions reach the disk
    // with the data. Masking with 07777 keeps the permission and special bits and drops the file
    // type.
    if (reason.isEmpty() && (::fchmod(out, info.st_mode & 07777) != 0 || ::fsync(out) != 0))
        reason = errorText();
    struct stat written {};
    // The sizes are compared after the flush, so a short copy, or a source whose size changed
    // during the copy, is reported rather than accepted.
    if (reason.isEmpty() && (::fstat(out, &written) != 0 || written.st_size != info.st_size))
        reason = QStringLiteral("the copy is incomplete");
    ::close(in);
    // close can report a deferred write error, so its result counts unless an earlier reason is
    // already set.
    if (::close(out) != 0 && reason.isEmpty())
        reason = errorText();
    return reason;
}

QString secondName(const QString& from, const QString& to, bool* unsupported)
{
    *unsupported = false;
    struct stat info {};
    if (::lstat(encoded(from).constData(), &info) != 0)
        return errorText();
    // A hard link shares the file's data, so no bytes are copied. The old contents stay intact
    // only while the file is replaced whole, never edited in place.
    if (S_ISREG(info.st_mode) && ::link(encoded(from).constData(), encoded(to).constData()) == 0)
        return {};
    *unsupported = !S_ISREG(info.st_mode) || errno == EPERM || errno == EXDEV || errno == EMLINK
        || errno == EOPNOTSUPP || errno == ENOSYS;
    return errorText();
}

void flushFiles(const std::string& root, const std::vector<std::string>& files)
{
    // The root is always synced, even when none of the files exists.
    std::set<std::string> folders { root };
    for (const std::string& relative : files) {
        const std::string path = root + '/' + relative;
        // Missing files make open fail and are skipped. O_NOFOLLOW also skips a link rather than
        // flushing its target.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
        // Each file's folder goes into a set, so a folder is synced once, after all its files. For
        // example, root "/ca" and file "certs/1.pem" add "/ca/certs".
        folders.insert(path.substr(0, path.rfind('/')));
    }
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// Encodes the paths ahead of time with Qt, so flushFiles can later run on standard strings alone.
std::vector<std::string> plainList(const QStringList& files)
{
    std::vector<std::string> list;
    for (const QString& file : files)
        list.push_back(encoded(file).toStdString());
    return list;
}

} // namespace DurableFiles
