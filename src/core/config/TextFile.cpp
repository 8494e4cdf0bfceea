/*
 * Reads, splits and replaces whole text files with Qt and POSIX calls, turning each failure into a
 * Failure that names the file. Reading goes readAll, then splitLines, then readLines, which strips
 * LF or CR LF from each line. Writing goes through joinCrLf, which ends every line in CR LF, and
 * then replaceContent. replaceContent writes a work file beside the target, copies the target's
 * mode onto it, then writes, fsyncs and closes it. Only after all that does it rename the work
 * file over the target, so the target is either untouched or fully replaced.
 */
#include "core/config/TextFile.h"

#include "core/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextFile {

namespace {
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
} // namespace

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(shown(path), file.errorString()));
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(shown(path), file.errorString()));
    return content;
}

QByteArrayList splitLines(const QByteArray& content)
{
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        // next skips past the LF, or runs to the end when there is none. Example: "a\r\nb" gives
        // start 0, end 2, stop 1 and the line "a"; then start 3, no LF, and the line "b".
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        qsizetype stop = end;
        // Only a CR right before the LF is dropped; a CR elsewhere stays in the line. A final "\n"
        // adds no empty line because the loop stops at the content's size.
        if (stop > start && content.at(stop - 1) == '\r')
            --stop;
        lines.append(content.mid(start, stop - start));
        start = next;
    }
    return lines;
}

QByteArrayList readByteLines(const QString& path) { return splitLines(readAll(path)); }

QStringList readLines(const QString& path)
{
    QStringList lines;
    for (const QByteArray& line : readByteLines(path))
        lines.append(QString::fromUtf8(line));
    return lines;
}

QByteArray joinCrLf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QByteArray joinCrLf(const QByteArrayList& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool isWritable(const QString& path)
{
    const QFileInfo info(path);
    // A file with no write bit at all is refused even when info.isWritable alone would allow it.
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isFile() && (info.permissions() & anyWrite) && info.isWritable();
}

void replaceContent(const QString& path, const QByteArray& content, const QString& workPath)
{
    const QFileInfo target(path);
    // A target that does not exist yet is allowed; the rename creates it.
    if (target.exists() && !isWritable(path))
        throw Failure(QStringLiteral("Cannot write %1: the file is read-only.").arg(shown(path)));

    // The work file: the one named, or a new file of a unique name beside the target. Failures name
    // the work file only when the caller chose it. Every write is checked to its last byte (a full
    // disk shows as a short write), so only a complete work file is ever renamed over the target.
    const bool named = !workPath.isEmpty();
    const QString shownWork = named ? workPath : path;
    // mkostemp replaces the six X's in place, so `work` must be a writable buffer; it then holds
    // the real name for the later unlink and rename.
    QByteArray work = QFile::encodeName(named ? workPath : path + QStringLiteral(".XXXXXX"));
    // A named work file is truncated when it already exists, so one left by an earlier failure is
    // overwritten.
    const int fd = named ? ::open(work.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                         : ::mkostemp(work.data(), O_CLOEXEC);
    if (fd < 0)
        throw Failure(QStringLiteral("Cannot %1 %2: %3")
                          .arg(named ? QStringLiteral("create") : QStringLiteral("write"), shown(shownWork),
                              QString::fromLocal8Bit(std::strerror(errno))));
    auto fail = [&](const QString& what) {
        // errno is read first because close and unlink may change it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(work.constData());
        throw Failure(QStringLiteral("Cannot %1 %2: %3").arg(what, shown(shownWork), reason));
    };
    // The new content keeps the target's mode; a new file gets the usual one.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        // 07777 keeps the permission, set-id and sticky bits and drops the file type bits.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(QStringLiteral("write"));
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0) {
            // An interrupted write is retried; a short write loops for the rest, and a full disk
            // ends as an error from write.
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("write"));
        }
        done += n;
    }
    // fsync before the rename, so the data of the renamed file is on disk before it takes the
    // target's name.
    if (::fsync(fd) != 0)
        fail(QStringLiteral("write"));
    if (::close(fd) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(work.constData());
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(shown(shownWork), reason));
    }
    // rename replaces the target in one step within the same folder; on failure the work file is
    // removed and the target keeps its old content.
    if (::rename(work.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(work.constData());
        throw Failure(QStringLiteral("Cannot replace %1: %2").arg(shown(path), reason));
    }
}

} // namespace TextFile
