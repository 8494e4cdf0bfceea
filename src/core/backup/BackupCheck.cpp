/*
 * Checks a backup archive before anything of it is restored. verify() reads every entry in one
 * pass, refusing names outside the prefix folder, unsupported types, duplicates, links that leave
 * the folder and anything after the manifest, while hashing each file's contents and each link's
 * target with SHA-256. After the pass it refuses entries lying below a link, parses the manifest,
 * and requires every file and link to match its listed sum and every listed name to be present.
 * Each refusal ends with "Nothing was restored."; on success the entries come back in archive
 * order.
 */
#include "core/backup/BackupCheck.h"

#include "core/backup/BackupArchive.h"
#include "core/backup/CaBackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace CaBackup
{

namespace
{

// A manifest of a million files takes about 100 MB; one far longer is not one write() made.
constexpr qsizetype longestManifest = qsizetype(1) << 30;

// Whether `relative` is a path that stays inside the folder: not empty, not absolute, no "." or ".."
// component, no empty component.
bool staysInside(const QString& relative)
{
    // The leading slash catches absolute paths; the split then catches "a//b", a trailing "a/" (an
    // empty last part), and "." or ".." anywhere.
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
    // The parent is the folder holding the link: "certs/a.pem" gives "certs", and a link at the
    // top has none, so its target is resolved from the folder itself.
    const QString parent = relative.contains(QLatin1Char('/')) ? relative.section(QLatin1Char('/'), 0, -2) : QString();
    const QString resolved
        = QDir::cleanPath((parent.isEmpty() ? QString() : parent + QLatin1Char('/')) + QFile::decodeName(target));
    // Example: a link "a/b" to "../../x" cleans from "a/../../x" to "../x" and is refused; "../c"
    // cleans to "c" and passes.
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"))
        && !resolved.startsWith(QLatin1Char('/'));
}

} // namespace

bool isPrefixFolder(const QString& name, mode_t type)
{
    // Only a directory entry whose name plus a slash equals the prefix counts; a file of that name
    // does not.
    return type == AE_IFDIR && name + QLatin1Char('/') == folderPrefix();
}

QList<Entry> verify(const QString& archiveFile)
{
    const QString file = native(archiveFile);
    const QString nothing = QStringLiteral(" Nothing was restored.");
    ArchiveReader reader(archiveFile);
    // ArchiveReader keeps its open error rather than throwing, so it becomes the refusal here.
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
        // ARCHIVE_WARN is let through; anything worse ends the check, naming the last entry read,
        // when there is one, so the user sees where the damage begins.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Refusal {
                (last.isEmpty()
                     ? QStringLiteral("%1 is damaged or not a Tessaro backup: %2.").arg(file, errorOf(reader.handle()))
                     : QStringLiteral("%1 is damaged or altered after %2: %3.")
                           .arg(file, last, errorOf(reader.handle())))
                + nothing
            };
        const char* rawName = archive_entry_pathname_utf8(header);
        // The UTF-8 name can be unavailable; the raw name is the fallback, and a missing name
        // becomes empty, which staysInside refuses below.
        if (!rawName)
            rawName = archive_entry_pathname(header);
        QString name = QString::fromUtf8(rawName ? rawName : "");
        last = name;
        // The manifest must be the last entry: whatever follows it is refused.
        if (manifestFound)
            throw Refusal { QStringLiteral("%1 is altered: %2 follows the manifest.").arg(file, name) + nothing };
        const mode_t type = archive_entry_filetype(header);
        if (name == manifestName()) {
            if (type != AE_IFREG)
                throw Refusal { QStringLiteral("%1 is altered: its manifest is not a file.").arg(file) + nothing };
            manifestFound = true;
            // The manifest is gathered in memory in chunkSize pieces and refused once it grows
            // past longestManifest.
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
        // Trailing slashes of folder entries are dropped so that names compare with the manifest's
        // and the duplicate check's spelling.
        while (name.endsWith(QLatin1Char('/')) && name.size() > 1)
            name.chop(1);
        // The folder "ca" itself, as `tar` writes it for an archive packed by hand: nothing to restore.
        if (isPrefixFolder(name, type))
            continue;
        if (!name.startsWith(folderPrefix()) || !staysInside(name.mid(folderPrefix().size())))
            throw Refusal { QStringLiteral("%1 holds %2, which would be written outside the folder.").arg(file, name)
                            + nothing };
        // A hard link is refused even when its type reads as a regular file; devices, pipes and
        // sockets are refused by type.
        if (archive_entry_hardlink(header) || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK))
            throw Refusal {
                QStringLiteral("%1 holds %2, which is neither a file, a folder nor a symbolic link.").arg(file, name)
                + nothing
            };
        Entry entry;
        entry.relative = name.mid(folderPrefix().size());
        entry.type = type;
        // Only the permission bits are kept: the 0777 mask drops setuid, setgid and sticky bits.
        entry.mode = archive_entry_perm(header) & 0777;
        entry.mtime = archive_entry_mtime(header);
        // The check runs on the relative name after the trailing slashes went, so "x" and "x/"
        // count as the same entry.
        if (seen.contains(entry.relative))
            throw Refusal { QStringLiteral("%1 is altered: it holds %2 twice.").arg(file, name) + nothing };
        seen.insert(entry.relative);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(header);
            entry.linkTarget = QByteArray(target ? target : "");
            if (!linkStaysInside(entry.relative, entry.linkTarget))
                throw Refusal { QStringLiteral("%1 holds the link %2, which points outside the folder.").arg(file, name)
                                + nothing };
            // A link's sum is taken over its target text, which lets the manifest vouch for links
            // as well as files.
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
            // Folders get no sum and are skipped in the comparison with the manifest below.
            entry.sha256 = hash.result().toHex();
        }
        entries.append(entry);
    }
    // An empty archive, or one with entries but no manifest, is refused here.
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
        // Every ancestor is tried: "a/b/c" checks "a/b", then "a".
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
    // Empty lines, including the one after a final newline, are skipped.
    for (const QByteArray& line : manifest.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype gap = line.indexOf("  ");
        // A hex SHA-256 is 64 characters long, so the two-space gap must come right after it; any
        // other layout is refused.
        if (gap != 64)
            throw Refusal { QStringLiteral("%1 is altered: its manifest does not read.").arg(file) + nothing };
        const QString name = QString::fromUtf8(line.mid(gap + 2));
        // A name listed twice keeps its later sum in `sums`, while `listed` holds both.
        sums.insert(name, line.left(gap));
        listed.append(name);
    }
    for (const Entry& entry : entries) {
        if (entry.type == AE_IFDIR)
            continue;
        const QString name = folderPrefix() + entry.relative;
        // An entry the manifest lacks gets an empty sum from value(), which never equals a hex
        // sum, so it is refused.
        if (sums.value(name) != entry.sha256)
            throw Refusal { QStringLiteral("%1 is damaged or altered: %2 differs from the manifest.").arg(file, name)
                            + nothing };
        // Removing each matched name leaves in `sums` only the names that no entry of the archive
        // answered.
        sums.remove(name);
    }
    for (const QString& name : listed) {
        // A name still in `sums` was listed but never found in the archive, so the backup is
        // refused as incomplete.
        if (sums.contains(name))
            throw Refusal { QStringLiteral("%1 is damaged or altered: %2 is missing.").arg(file, name) + nothing };
    }
    return entries;
}

} // namespace CaBackup
