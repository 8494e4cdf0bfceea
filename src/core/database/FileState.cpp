/*
 * Captures a path's device, inode, size and nanosecond change time through stat; a failed stat
 * yields the default state, whose size is -1.
 */
#include "core/database/FileState.h"

#include <QFile>

#include <sys/stat.h>

FileState FileState::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return of(status);
}

FileState FileState::of(const struct stat& status)
{
    return { quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
        qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec };
}
