/*
 * Restores a backup archive into an empty or new folder by reading it twice. verify() first reads
 * and checks the whole archive into a list of entries. writeEntries() then reads it again into a
 * hidden staging folder inside the target, hashing each file anew and matching each header against
 * that list. Only once every entry is written are the staging folder's top-level names renamed
 * into the target. Any Failure on the way empties the target again, or removes it if restore()
 * made it. Links are made after all files, and folder modes are set last.
 */
#include "core/backup/CaBackup.h"

#include "core/Failure.h"
#include "core/backup/BackupArchive.h"
#include "core/backup/BackupCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CaBackup
{

namespace
{

// Opens the path read-only only to fsync it; a path that cannot be opened is passed over silently.
void syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the verified entries below `staging`, reading the archive a second time; every file is
// hashed again as it is written, so an archive changed between the two readings fails.
void writeEntries(const QString& archiveFile, const QList<Entry>& entries, const QString& staging)
{
    // A second reader of the same file, whose headers must line up one by one with the entries the
    // first reading returned.
    ArchiveReader reader(archiveFile);
    if (!reader.openError().isEmpty())
        throw Failure(reader.openError());
    archive_entry* header = nullptr;
    for (const Entry& entry : entries) {
        // The entries come in the order the first reading found them; the manifest, last, is not read again.
        QString name;
        mode_t type = 0;
        // Headers for which isPrefixFolder holds are passed over before matching. Trailing slashes
        // are cut first, so "ca/x/" compares as "ca/x". A header that cannot be read leaves the
        // name empty and the type 0.
        do {
            const int status = archive_read_next_header(reader.handle(), &header);
            const bool read = status == ARCHIVE_OK || status == ARCHIVE_WARN;
            const char* rawName = read ? archive_entry_pathname(header) : nullptr;
            name = QString::fromUtf8(rawName ? rawName : "");
            type = read ? archive_entry_filetype(header) : 0;
            while (name.endsWith(QLatin1Char('/')) && name.size() > 1)
                name.chop(1);
        } while (isPrefixFolder(name, type));
        // Name and kind must equal the first reading's: an entry with relative "certs/a.pem"
        // expects the header "ca/certs/a.pem" of type AE_IFREG.
        if (name != folderPrefix() + entry.relative || type != entry.type)
            throw Failure(QStringLiteral("The archive changed while it was being restored."));
        const QString path = staging + QLatin1Char('/') + entry.relative;
        if (entry.type == AE_IFDIR) {
            if (!QDir().mkpath(path))
                throw Failure(QStringLiteral("%1 cannot be made.").arg(native(path)));
            continue;
        }
        // Parents are made for files and links alike, so the link pass below has a folder to put
        // each link in.
        QDir().mkpath(QFileInfo(path).path());
        if (entry.type == AE_IFLNK)
            continue; // made once every file is written
        QFile out(path);
        // NewOnly refuses a path that already exists, so a name met twice fails instead of being
        // overwritten.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(path), out.errorString()));
        ::fchmod(out.handle(), entry.mode);
        // The bytes are hashed as they are written, and the result is compared with the first
        // reading's hash once the entry's data ends.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray chunk(chunkSize, '\0');
        for (;;) {
            const la_ssize_t read = archive_read_data(reader.handle(), chunk.data(), size_t(chunk.size()));
            if (read < 0)
                throw Failure(QStringLiteral("The archive changed while it was being restored."));
            if (read == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), read));
            if (out.write(chunk.constData(), read) != read)
                throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(path), out.errorString()));
        }
        // A mismatch means this reading's bytes differ from the ones verify() hashed, so the
        // partly written staging folder is abandoned.
        if (hash.result().toHex() != entry.sha256)
            throw Failure(QStringLiteral("The archive changed while it was being restored."));
        // Each file reaches the disk before the next entry; the times are set only after close, so
        // the writes do not change them again.
        if (!out.flush() || ::fsync(out.handle()) != 0)
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(path), out.errorString()));
        out.close();
        // Access and modification time both become the archived mtime, in whole seconds.
        const struct timespec times[2] = { { entry.mtime, 0 }, { entry.mtime, 0 } };
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    // Links are made only after every file is written, so no file is written through a link the
    // archive made.
    for (const Entry& entry : entries) {
        if (entry.type != AE_IFLNK)
            continue;
        const QString path = staging + QLatin1Char('/') + entry.relative;
        if (::symlink(entry.linkTarget.constData(), QFile::encodeName(path).constData()) != 0)
            throw Failure(QStringLiteral("The link %1 cannot be made.").arg(native(path)));
    }
    // Folder modes last, deepest first: a folder without write permission would take no files.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->type != AE_IFDIR)
            continue;
        const QString path = staging + QLatin1Char('/') + it->relative;
        ::chmod(QFile::encodeName(path).constData(), it->mode);
        // Each folder is synced after its mode is set, so its entries reach the disk.
        syncPath(path);
    }
}

} // namespace

// Every refusal comes before anything is touched: a missing archive, a target that is not a folder
// or not empty, then any Refusal from verify(). Only after those is the folder made.
Outcome restore(const QString& archiveFile, const QString& folder)
{
    if (!QFileInfo(archiveFile).isFile())
        return Outcome::refusal(
            QStringLiteral("The archive %1 does not exist. Nothing was restored.").arg(native(archiveFile)),
            Outcome::Tone::Error);
    const QFileInfo target(folder);
    if (target.exists() && !target.isDir())
        return Outcome::refusal(QStringLiteral("%1 is not a folder: a CA is restored only into an empty or new folder.")
                                    .arg(native(folder)),
                                Outcome::Tone::Error);
    // Hidden and system names count, so a folder holding only a dot file is refused.
    if (target.exists()
        && !QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        return Outcome::refusal(
            QStringLiteral("The folder %1 is not empty: a CA is restored only into an empty or new folder.")
                .arg(native(folder)),
            Outcome::Tone::Error);
    QList<Entry> entries;
    try {
        entries = verify(archiveFile);
    } catch (const Refusal& refusal) {
        return Outcome::refusal(refusal.message, Outcome::Tone::Error);
    }

    const QString failureText = QStringLiteral("The CA could not be restored into %1.").arg(native(folder));
    // `made` decides the cleanup on failure: a folder restore() created is removed whole, while
    // one that was already there is only emptied.
    const bool made = !target.exists();
    if (made && !QDir().mkpath(folder))
        return Outcome::failure(failureText, QStringLiteral("%1 cannot be made.").arg(native(folder)));
    // A folder made here is the owner's alone, as the key it will hold requires.
    if (made)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The staging folder lies inside the target and is hidden by its leading dot; the XXXXXX is
    // replaced by a unique suffix.
    QTemporaryDir staging(folder + QStringLiteral("/.tessaro-restore-XXXXXX"));
    try {
        if (!staging.isValid())
            throw Failure(QStringLiteral("%1 cannot be written.").arg(native(folder)));
        writeEntries(archiveFile, entries, staging.path());
        // Everything is there: each top-level name moves into the folder, which held nothing before.
        const QStringList names
            = QDir(staging.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // A rename that fails part way leaves the names already moved in the folder; the catch
        // below clears them.
        for (const QString& name : names) {
            if (::rename(QFile::encodeName(staging.path() + QLatin1Char('/') + name).constData(),
                         QFile::encodeName(folder + QLatin1Char('/') + name).constData())
                != 0)
                throw Failure(QStringLiteral("%1 cannot be moved into place.").arg(name));
        }
        // Staging is empty by now; removing it before the sync leaves only the restored names in
        // the folder's listing on disk.
        staging.remove();
        syncPath(folder);
    } catch (const Failure& failure) {
        // The folder goes back to what it was: empty, or not there.
        staging.remove();
        if (made) {
            QDir(folder).removeRecursively();
        } else {
            // The folder the caller gave is kept and only emptied; links are removed as files, so
            // nothing they point at is touched.
            const QDir dir(folder);
            for (const QFileInfo& info :
                 dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (info.isDir() && !info.isSymLink())
                    QDir(info.filePath()).removeRecursively();
                else
                    QFile::remove(info.filePath());
            }
        }
        return Outcome::failure(failureText, failure.description());
    }
    // Files and links both count, matching the manifest's one line for each: 3 folders, 5 files
    // and 1 link give 6.
    int files = 0;
    for (const Entry& entry : entries)
        files += entry.type != AE_IFDIR;
    Outcome done
        = Outcome::success(QStringLiteral("The CA was restored into %1.").arg(native(folder))).withPath(folder);
    done.details = QStringLiteral("%1 files, each checked against the archive's manifest.").arg(files);
    return done;
}

} // namespace CaBackup
