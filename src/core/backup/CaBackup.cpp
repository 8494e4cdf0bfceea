#include "core/backup/CaBackup.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace CaBackup
{

namespace
{

constexpr qint64 chunkSize = 1 << 16;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

struct ArchiveFree {
    void operator()(archive* handle) const
    {
        if (handle)
            archive_free(handle);
    }
};
using ArchivePointer = std::unique_ptr<archive, ArchiveFree>;

struct EntryFree {
    void operator()(archive_entry* entry) const
    {
        if (entry)
            archive_entry_free(entry);
    }
};
using EntryPointer = std::unique_ptr<archive_entry, EntryFree>;

QString errorOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// --- Writing

// The files of the working folder that belong in a backup, relative to it, parents before children.
// The paths in `skipped` (absolute) are left out with the program's own transient files.
QStringList backupPaths(const QString& root, const QStringList& skipped)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QString backupFolder = CaTransaction::folderName();
    while (it.hasNext()) {
        const QString absolute = it.next();
        const QString relative = QDir(root).relativeFilePath(absolute);
        const QString name = it.fileName();
        if (relative == backupFolder || relative.startsWith(backupFolder + QLatin1Char('/')))
            continue;
        if (name.startsWith(InstanceLock::fileName()) || name.startsWith(QLatin1String(".tessaro-work-"))
            || name.startsWith(QLatin1String(".tessaro-copy-")) || skipped.contains(absolute))
            continue;
        paths.append(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

la_ssize_t writeToDevice(archive*, void* device, const void* buffer, size_t length)
{
    const qint64 written = static_cast<QIODevice*>(device)->write(static_cast<const char*>(buffer), qint64(length));
    return written < 0 ? -1 : la_ssize_t(written);
}

class ArchiveWriter
{
public:
    explicit ArchiveWriter(QIODevice& device)
        : m_handle(archive_write_new())
    {
        if (!m_handle || archive_write_add_filter_gzip(m_handle.get()) != ARCHIVE_OK
            || archive_write_set_format_pax_restricted(m_handle.get()) != ARCHIVE_OK
            || archive_write_open2(m_handle.get(), &device, nullptr, writeToDevice, nullptr, nullptr) != ARCHIVE_OK)
            fail();
    }

    void header(archive_entry* entry)
    {
        if (archive_write_header(m_handle.get(), entry) != ARCHIVE_OK)
            fail();
    }
    void data(const char* bytes, qint64 size)
    {
        if (archive_write_data(m_handle.get(), bytes, size_t(size)) != la_ssize_t(size))
            fail();
    }
    void close()
    {
        if (archive_write_close(m_handle.get()) != ARCHIVE_OK)
            fail();
    }

private:
    [[noreturn]] void fail() const
    {
        throw Failure(QStringLiteral("The archive cannot be written: %1.").arg(errorOf(m_handle.get())));
    }
    ArchivePointer m_handle;
};

EntryPointer newEntry(const QString& name, const struct stat& status)
{
    EntryPointer entry(archive_entry_new());
    archive_entry_copy_pathname(entry.get(), name.toUtf8().constData());
    archive_entry_set_mode(entry.get(), status.st_mode);
    archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    return entry;
}

// Writes one regular file, and returns its SHA-256 in hex.
QByteArray writeFile(ArchiveWriter& writer, const QString& path, const QString& name, const struct stat& status)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1 cannot be read: %2").arg(native(path), file.errorString()));
    EntryPointer entry = newEntry(name, status);
    archive_entry_set_size(entry.get(), status.st_size);
    writer.header(entry.get());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = status.st_size;
    QByteArray chunk;
    while (left > 0) {
        chunk = file.read(std::min(left, chunkSize));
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
    if (QFileInfo::exists(root + QLatin1Char('/') + CaTransaction::folderName() + QStringLiteral("/manifest")))
        return Outcome::refusal(QStringLiteral("An operation on this CA was interrupted and has not been put right "
                                               "yet: start Tessaro on the folder to repair it, then back it up."),
                                Outcome::Tone::Error);
    try {
        const QStringList paths = backupPaths(root, { QDir::cleanPath(archiveFile) });
        QSaveFile output(archiveFile);
        if (!output.open(QIODevice::WriteOnly))
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(archiveFile), output.errorString()));
        // The archive holds the CA's key and configuration: the owner's alone, whatever the umask.
        output.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ArchiveWriter writer(output);
        QByteArray manifest;
        int files = 0;
        for (const QString& relative : paths) {
            const QString path = root + QLatin1Char('/') + relative;
            const QString name = folderPrefix() + relative;
            struct stat status {
            };
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
                throw Failure(QStringLiteral("%1 cannot be read.").arg(native(path)));
            if (S_ISDIR(status.st_mode)) {
                EntryPointer entry = newEntry(name, status);
                writer.header(entry.get());
            } else if (S_ISREG(status.st_mode)) {
                manifest += writeFile(writer, path, name, status) + "  " + name.toUtf8() + '\n';
                ++files;
            } else if (S_ISLNK(status.st_mode)) {
                QByteArray raw(4096, '\0');
                const ssize_t length = ::readlink(QFile::encodeName(path).constData(), raw.data(), raw.size());
                if (length < 0)
                    throw Failure(QStringLiteral("%1 cannot be read.").arg(native(path)));
                raw.truncate(length);
                EntryPointer entry = newEntry(name, status);
                archive_entry_copy_symlink(entry.get(), raw.constData());
                writer.header(entry.get());
                manifest
                    += QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() + '\n';
                ++files;
            }
            // Sockets and pipes are not files of the CA: left out.
        }
        struct stat manifestStatus {
        };
        manifestStatus.st_mode = S_IFREG | 0600;
        manifestStatus.st_mtim.tv_sec = ::time(nullptr);
        EntryPointer entry = newEntry(manifestName(), manifestStatus);
        archive_entry_set_size(entry.get(), manifest.size());
        writer.header(entry.get());
        writer.data(manifest.constData(), manifest.size());
        writer.close();
        if (!output.commit())
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(archiveFile), output.errorString()));
        Outcome done
            = Outcome::success(QStringLiteral("The CA was backed up to %1.").arg(native(archiveFile)), archiveFile);
        done.details
            = QStringLiteral("%1 files; the archive's %2 holds the SHA-256 of each.").arg(files).arg(manifestName());
        return done;
    } catch (const Failure& failure) {
        return Outcome::failure(failureText, failure.description());
    }
}

// --- Reading

namespace
{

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

class ArchiveReader
{
public:
    explicit ArchiveReader(const QString& file)
        : m_handle(archive_read_new())
    {
        // Only what write() makes: a gzip-compressed tar. Fewer decoders, less of the outside input's reach.
        archive_read_support_filter_gzip(m_handle.get());
        archive_read_support_format_tar(m_handle.get());
        if (archive_read_open_filename(m_handle.get(), QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK)
            m_openError = errorOf(m_handle.get());
    }
    archive* handle() const { return m_handle.get(); }
    const QString& openError() const { return m_openError; }

private:
    ArchivePointer m_handle;
    QString m_openError;
};

// A manifest of a million files takes about 100 MB; one far longer is not one write() made.
constexpr qsizetype longestManifest = qsizetype(1) << 30;

// Whether an entry is the folder the working folder's files lie under.
bool isPrefixFolder(const QString& name, mode_t type)
{
    return type == AE_IFDIR && name + QLatin1Char('/') == folderPrefix();
}

// Whether `relative` is a path that stays inside the folder: not empty, not absolute, no "." or ".."
// component, no empty component.
bool staysInside(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

// Whether a link at `relative` pointing to `target` points inside the folder.
bool linkStaysInside(const QString& relative, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    const QString parent = relative.contains(QLatin1Char('/')) ? relative.section(QLatin1Char('/'), 0, -2) : QString();
    const QString resolved
        = QDir::cleanPath((parent.isEmpty() ? QString() : parent + QLatin1Char('/')) + QFile::decodeName(target));
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"))
        && !resolved.startsWith(QLatin1Char('/'));
}

// Reads the whole archive once: every entry checked for its path and kind, every file hashed, the
// manifest compared. The entries in archive order; throws a Refusal.
QList<Entry> verify(const QString& archiveFile)
{
    const QString file = native(archiveFile);
    const QString nothing = QStringLiteral(" Nothing was restored.");
    ArchiveReader reader(archiveFile);
    if (!reader.openError().isEmpty())
        throw Refusal { QStringLiteral("%1 cannot be read as a Tessaro backup: %2.").arg(file, reader.openError())
                        + nothing };
    QList<Entry> entries;
    QSet<QString> seen;
    QByteArray manifest;
    bool manifestFound = false;
    archive_entry* header = nullptr;
    QString last;
    for (;;) {
        const int status = archive_read_next_header(reader.handle(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Refusal {
                (last.isEmpty()
                     ? QStringLiteral("%1 is damaged or not a Tessaro backup: %2.").arg(file, errorOf(reader.handle()))
                     : QStringLiteral("%1 is damaged or altered after %2: %3.")
                           .arg(file, last, errorOf(reader.handle())))
                + nothing
            };
        const char* rawName = archive_entry_pathname_utf8(header);
        if (!rawName)
            rawName = archive_entry_pathname(header);
        QString name = QString::fromUtf8(rawName ? rawName : "");
        last = name;
        if (manifestFound)
            throw Refusal { QStringLiteral("%1 is altered: %2 follows the manifest.").arg(file, name) + nothing };
        const mode_t type = archive_entry_filetype(header);
        if (name == manifestName()) {
            if (type != AE_IFREG)
                throw Refusal { QStringLiteral("%1 is altered: its manifest is not a file.").arg(file) + nothing };
            manifestFound = true;
            QByteArray chunk(chunkSize, '\0');
            for (;;) {
                const la_ssize_t read = archive_read_data(reader.handle(), chunk.data(), size_t(chunk.size()));
                if (read < 0)
                    throw Refusal { QStringLiteral("%1 is damaged or altered: %2 differs (%3).")
                                        .arg(file, name, errorOf(reader.handle()))
                                    + nothing };
                if (read == 0)
                    break;
                manifest.append(chunk.constData(), read);
                if (manifest.size() > longestManifest)
                    throw Refusal { QStringLiteral("%1 is altered: its manifest is too long.").arg(file) + nothing };
            }
            continue;
        }
        while (name.endsWith(QLatin1Char('/')) && name.size() > 1)
            name.chop(1);
        // The folder "ca" itself, as `tar` writes it for an archive packed by hand: nothing to restore.
        if (isPrefixFolder(name, type))
            continue;
        if (!name.startsWith(folderPrefix()) || !staysInside(name.mid(folderPrefix().size())))
            throw Refusal { QStringLiteral("%1 holds %2, which would be written outside the folder.").arg(file, name)
                            + nothing };
        if (archive_entry_hardlink(header) || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK))
            throw Refusal {
                QStringLiteral("%1 holds %2, which is neither a file, a folder nor a symbolic link.").arg(file, name)
                + nothing
            };
        Entry entry;
        entry.relative = name.mid(folderPrefix().size());
        entry.type = type;
        entry.mode = archive_entry_perm(header) & 0777;
        entry.mtime = archive_entry_mtime(header);
        if (seen.contains(entry.relative))
            throw Refusal { QStringLiteral("%1 is altered: it holds %2 twice.").arg(file, name) + nothing };
        seen.insert(entry.relative);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(header);
            entry.linkTarget = QByteArray(target ? target : "");
            if (!linkStaysInside(entry.relative, entry.linkTarget))
                throw Refusal { QStringLiteral("%1 holds the link %2, which points outside the folder.").arg(file, name)
                                + nothing };
            entry.sha256 = QCryptographicHash::hash(entry.linkTarget, QCryptographicHash::Sha256).toHex();
        } else if (type == AE_IFREG) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray chunk(chunkSize, '\0');
            for (;;) {
                const la_ssize_t read = archive_read_data(reader.handle(), chunk.data(), size_t(chunk.size()));
                if (read < 0)
                    throw Refusal { QStringLiteral("%1 is damaged or altered: %2 differs from the manifest (%3).")
                                        .arg(file, name, errorOf(reader.handle()))
                                    + nothing };
                if (read == 0)
                    break;
                hash.addData(QByteArrayView(chunk.constData(), read));
            }
            entry.sha256 = hash.result().toHex();
        }
        entries.append(entry);
    }
    if (!manifestFound)
        throw Refusal { QStringLiteral("%1 is not a Tessaro backup: it has no manifest.").arg(file) + nothing };

    // No entry may lie below a link: its file would be written wherever the link points.
    QSet<QString> links;
    for (const Entry& entry : entries) {
        if (entry.type == AE_IFLNK)
            links.insert(entry.relative);
    }
    for (const Entry& entry : entries) {
        QString parent = entry.relative;
        while (parent.contains(QLatin1Char('/'))) {
            parent = parent.section(QLatin1Char('/'), 0, -2);
            if (links.contains(parent))
                throw Refusal { QStringLiteral("%1 holds %2, which lies below the link %3.")
                                    .arg(file, folderPrefix() + entry.relative, folderPrefix() + parent)
                                + nothing };
        }
    }

    // The manifest: "SHA-256  NAME" a line, a sum for every file and link of the archive.
    QHash<QString, QByteArray> sums;
    QStringList listed;
    for (const QByteArray& line : manifest.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype gap = line.indexOf("  ");
        if (gap != 64)
            throw Refusal { QStringLiteral("%1 is altered: its manifest does not read.").arg(file) + nothing };
        const QString name = QString::fromUtf8(line.mid(gap + 2));
        sums.insert(name, line.left(gap));
        listed.append(name);
    }
    for (const Entry& entry : entries) {
        if (entry.type == AE_IFDIR)
            continue;
        const QString name = folderPrefix() + entry.relative;
        if (sums.value(name) != entry.sha256)
            throw Refusal { QStringLiteral("%1 is damaged or altered: %2 differs from the manifest.").arg(file, name)
                            + nothing };
        sums.remove(name);
    }
    for (const QString& name : listed) {
        if (sums.contains(name))
            throw Refusal { QStringLiteral("%1 is damaged or altered: %2 is missing.").arg(file, name) + nothing };
    }
    return entries;
}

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
    ArchiveReader reader(archiveFile);
    if (!reader.openError().isEmpty())
        throw Failure(reader.openError());
    archive_entry* header = nullptr;
    for (const Entry& entry : entries) {
        // The entries come in the order the first reading found them; the manifest, last, is not read again.
        QString name;
        mode_t type = 0;
        do {
            const int status = archive_read_next_header(reader.handle(), &header);
            const bool read = status == ARCHIVE_OK || status == ARCHIVE_WARN;
            const char* rawName = read ? archive_entry_pathname(header) : nullptr;
            name = QString::fromUtf8(rawName ? rawName : "");
            type = read ? archive_entry_filetype(header) : 0;
            while (name.endsWith(QLatin1Char('/')) && name.size() > 1)
                name.chop(1);
        } while (isPrefixFolder(name, type));
        if (name != folderPrefix() + entry.relative || type != entry.type)
            throw Failure(QStringLiteral("The archive changed while it was being restored."));
        const QString path = staging + QLatin1Char('/') + entry.relative;
        if (entry.type == AE_IFDIR) {
            if (!QDir().mkpath(path))
                throw Failure(QStringLiteral("%1 cannot be made.").arg(native(path)));
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        if (entry.type == AE_IFLNK)
            continue; // made once every file is written
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(path), out.errorString()));
        ::fchmod(out.handle(), entry.mode);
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
        if (hash.result().toHex() != entry.sha256)
            throw Failure(QStringLiteral("The archive changed while it was being restored."));
        if (!out.flush() || ::fsync(out.handle()) != 0)
            throw Failure(QStringLiteral("%1 cannot be written: %2").arg(native(path), out.errorString()));
        out.close();
        const struct timespec times[2] = { { entry.mtime, 0 }, { entry.mtime, 0 } };
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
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
        syncPath(path);
    }
}

} // namespace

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
    const bool made = !target.exists();
    if (made && !QDir().mkpath(folder))
        return Outcome::failure(failureText, QStringLiteral("%1 cannot be made.").arg(native(folder)));
    if (made)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir staging(folder + QStringLiteral("/.tessaro-restore-XXXXXX"));
    try {
        if (!staging.isValid())
            throw Failure(QStringLiteral("%1 cannot be written.").arg(native(folder)));
        writeEntries(archiveFile, entries, staging.path());
        // Everything is there: each top-level name moves into the folder, which held nothing before.
        const QStringList names
            = QDir(staging.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            if (::rename(QFile::encodeName(staging.path() + QLatin1Char('/') + name).constData(),
                         QFile::encodeName(folder + QLatin1Char('/') + name).constData())
                != 0)
                throw Failure(QStringLiteral("%1 cannot be moved into place.").arg(name));
        }
        staging.remove();
        syncPath(folder);
    } catch (const Failure& failure) {
        // The folder goes back to what it was: empty, or not there.
        staging.remove();
        if (made) {
            QDir(folder).removeRecursively();
        } else {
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
    int files = 0;
    for (const Entry& entry : entries)
        files += entry.type != AE_IFDIR;
    Outcome done = Outcome::success(QStringLiteral("The CA was restored into %1.").arg(native(folder)), folder);
    done.details = QStringLiteral("%1 files, each checked against the archive's manifest.").arg(files);
    return done;
}

} // namespace CaBackup
