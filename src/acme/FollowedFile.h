#pragma once

#include "core/database/FileState.h"

#include <QByteArray>
#include <QString>

// A file of the working folder held in memory and read again only once it changed: each look costs a
// stat(). Tessaro and OpenSSL replace the files they publish by renaming a new one over the old, so a
// new version is another file (inode), never one half written.
class FollowedFile
{
public:
    explicit FollowedFile(QString path)
        : m_path(std::move(path))
    {
    }

    // Reads the file again when it is another than the one read; true when the bytes held changed. A
    // file that goes, or cannot be read, leaves the last bytes read held: the core moves the CRL aside
    // while OpenSSL makes the next one.
    bool refresh();

    const QByteArray& bytes() const { return m_bytes; }
    // When the file read was last written, in seconds since the epoch.
    qint64 modifiedSeconds() const { return m_modifiedSeconds; }

    // A file larger than this is not read (the files published are certificates and CRLs).
    static constexpr qint64 largestFile = 256 * 1024 * 1024;

private:
    QString m_path;
    FileState m_state;
    QByteArray m_bytes;
    qint64 m_modifiedSeconds = 0;
};
