/*
 * Writes a working folder into one backup archive. backupPaths() lists what belongs, sorted, and
 * write() walks that list, using lstat on each path to write a folder, file or link entry under
 * folderPrefix(). Along the way it builds one manifest line per file or link, and the manifest
 * goes into the archive last. Output goes through a QSaveFile, so the archive file is replaced
 * only by commit() after the writer is closed. Any Failure on the way is caught in write() and
 * becomes a failure Outcome.
 */
#include "core/backup/CaBackup.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/backup/BackupArchive.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace CaBackup
{

// The writing of a backup; its restore is in BackupRestore.cpp.

namespace
{

// The files of the working folder that belong in a backup, relative to it, parents before children.
// The paths in `skipped` (absolute) are left out with the program's own transient files.
QStringList backupPaths(const QString& root, const QStringList& skipped)
{
    QStringList paths;
    // Walks the whole tree, dot files included.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QString backupFolder = CaTransaction::folderName();
    while (it.hasNext()) {
        const QString absolute = it.next();
        const QString relative = QDir(root).relativeFilePath(absolute);
        const QString name = it.fileName();
        // Leaves out the transaction folder and everything below it; the "/" keeps a sibling whose
        // name merely begins with the same text.
        if (relative == backupFolder || relative.startsWith(backupFolder + QLatin1Char('/')))
            continue;
        // Matched on the entry's own name, so these transient files are left out at any depth.
        if (name.startsWith(InstanceLock::fileName()) || name.startsWith(QLatin1String(".tessaro-work-"))
            || name.startsWith(QLatin1String(".tessaro-copy-")) || skipped.contains(absolute))
            continue;
        paths.append(relative);
    }
    // A path sorts before any longer path it is a prefix of, so each folder comes before its
    // contents: "a" precedes "a/b".
    std::sort(paths.begin(), paths.end());
    return paths;
}
// Writes one regular file, and returns its SHA-256 in hex.
QByteArray writeFile(ArchiveWriter& writer, const QString& path, const QString& name, const struct stat& status)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1 cannot be read: %2").arg(native(path), file.errorString()));
    // The size written into the header comes from the caller's lstat, and the loop below sends
    // exactly that many bytes.
    EntryPointer entry = newEntry(name, status);
    archive_entry_set_size(entry.get(), status.st_size);
    writer.header(entry.get());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = status.st_size;
    QByteArray chunk;
    while (left > 0) {
        chunk = file.read(std::min(left, chunkSize));
        // A file that became shorter than its lstat size ends reading early and fails; bytes added
        // after the lstat are not read.
        if (chunk.isEmpty())
            throw Failure(QStringLiteral("%1 changed while it was being backed up.").arg(native(path)));
        hash.addData(chunk);
        writer.data(chunk.constData(), chunk.size());
        left -= chunk.size();
    }
    return hash.result().toHex();
}

} // namespace

QString manifestName()
{
    return QStringLiteral("tessaro-backup.sha256");
}

QString folderPrefix()
{
    return QStringLiteral("ca/");
}

Outcome write(const Session& session, const QString& archiveFile)
{
    const QString root = session.folder.root();
    const QString failureText = QStringLiteral("The CA could not be backed up to %1.").arg(native(archiveFile));
    // A manifest in the transaction folder marks an operation not yet put right, so nothing is
    // written.
    if (QFileInfo::exists(root + QLatin1Char('/') + CaTransaction::folderName() + QStringLiteral("/manifest")))
        return Outcome::refusal(QStringLiteral("An operation on this CA was interrupted and has not been put right "
                                               "yet: start Tessaro on the folder to repair it, then back it up."),
                                Outcome::Tone::Error);
    try {
        // Skips the archive's own path in case it lies inside the working folder.
        const QStringList paths = backupPaths(root, { QDir::cleanPath(archiveFile) });
        QSaveFile output(archiveFile);
        if (!output.open(QIODevice::WriteOnly))
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(archiveFile), output.errorString()));
        // The archive holds the CA's key and configuration: the owner's alone, whatever the umask.
        output.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ArchiveWriter writer(output);
        QByteArray manifest;
        int files = 0;
        // Sorted order puts each folder's header before its contents in the archive.
        for (const QString& relative : paths) {
            const QString path = root + QLatin1Char('/') + relative;
            const QString name = folderPrefix() + relative;
            struct stat status {
            };
            // lstat, not stat, so a link is recorded as a link and never followed.
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
                throw Failure(QStringLiteral("%1 cannot be read.").arg(native(path)));
            if (S_ISDIR(status.st_mode)) {
                EntryPointer entry = newEntry(name, status);
                writer.header(entry.get());
            } else if (S_ISREG(status.st_mode)) {
                // Written in sha256sum's layout: 64 hex digits, two spaces, then the archive name,
                // such as "ca/private/ca.key".
                manifest += writeFile(writer, path, name, status) + "  " + name.toUtf8() + '\n';
                ++files;
            } else if (S_ISLNK(status.st_mode)) {
                QByteArray raw(4096, '\0');
                const ssize_t length = ::readlink(QFile::encodeName(path).constData(), raw.data(), raw.size());
                if (length < 0)
                    throw Failure(QStringLiteral("%1 cannot be read.").arg(native(path)));
                // readlink writes no terminating zero; truncating to the length read keeps only
                // the target's bytes.
                raw.truncate(length);
                EntryPointer entry = newEntry(name, status);
                archive_entry_copy_symlink(entry.get(), raw.constData());
                writer.header(entry.get());
                // For a link, the manifest holds the hash of its target text.
                manifest
                    += QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() + '\n';
                ++files;
            }
            // Sockets and pipes are not files of the CA: left out.
        }
        struct stat manifestStatus {
        };
        // The manifest gets a regular 0600 entry stamped with the current time, as it has no file
        // on disk.
        manifestStatus.st_mode = S_IFREG | 0600;
        manifestStatus.st_mtim.tv_sec = ::time(nullptr);
        EntryPointer entry = newEntry(manifestName(), manifestStatus);
        archive_entry_set_size(entry.get(), manifest.size());
        writer.header(entry.get());
        writer.data(manifest.constData(), manifest.size());
        // The writer is closed before commit(), which alone puts the file at archiveFile. Leaving
        // earlier, by a throw, discards the new file and keeps any earlier archive.
        writer.close();
        if (!output.commit())
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(archiveFile), output.errorString()));
        Outcome done = Outcome::success(QStringLiteral("The CA was backed up to %1.").arg(native(archiveFile)))
                           .withPath(archiveFile);
        done.details
            = QStringLiteral("%1 files; the archive's %2 holds the SHA-256 of each.").arg(files).arg(manifestName());
        return done;
    } catch (const Failure& failure) {
        return Outcome::failure(failureText, failure.description());
    }
}

} // namespace CaBackup
