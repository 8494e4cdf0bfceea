#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// The first reading of a backup archive: every entry checked for its path and kind, every file
// hashed, the manifest compared, before anything is written.
namespace CaBackup
{

// One entry of the archive, as the check found it.
struct Entry {
    QString relative; // below the restored folder
    mode_t type = 0; // AE_IFREG, AE_IFDIR or AE_IFLNK
    mode_t mode = 0;
    QByteArray sha256; // hex; files and links
    QByteArray linkTarget;
    qint64 mtime = 0;
};

// Why an archive is refused, naming the entry at fault; nothing has been written.
struct Refusal {
    QString message;
};

// Whether an entry is the folder the working folder's files lie under.
bool isPrefixFolder(const QString& name, mode_t type);

// Reads the whole archive once: every entry checked for its path and kind, every file hashed, the
// manifest compared. The entries in archive order; throws a Refusal.
QList<Entry> verify(const QString& archiveFile);

} // namespace CaBackup
