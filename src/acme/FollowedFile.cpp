#include "FollowedFile.h"

#include <QFile>
#include <sys/stat.h>

bool FollowedFile::refresh()
{
    const FileState now = FileState::of(m_path);
    if (now == m_state)
        return false;
    m_state = now;
    QFile file(m_path);
    struct stat status {
    };
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &status) != 0 || status.st_size > largestFile)
        return false;
    // The state of the file opened, not of the path: what was read is that file's.
    m_state = FileState::of(status);
    QByteArray bytes = file.readAll();
    if (bytes == m_bytes)
        return false;
    m_bytes = std::move(bytes);
    m_modifiedSeconds = m_state.modifiedNanoseconds / 1000000000;
    return true;
}
