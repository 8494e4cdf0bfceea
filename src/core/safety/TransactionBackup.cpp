/*
 * Writes and reads the manifest of a transaction's backup folder: a header line, the
 * percent-encoded operation, an optional journal id, and one keep or absent line per file, each
 * line ending in LF. Paths are percent-encoded, so no name can break a line, and every path read
 * back must stay inside the working folder.
 */
#include "core/safety/TransactionBackup.h"

#include "core/Session.h"
#include "core/safety/DurableFiles.h"

#include <QDir>
#include <QFile>

namespace TransactionBackup
{

namespace
{
const QByteArray manifestHeader = QByteArrayLiteral("Tessaro CA transaction");
const QString copiesFolder = QStringLiteral("files/");
} // namespace

QString manifestName() { return QStringLiteral("manifest"); }

QString copyOf(const QString& backup, const QString& relative)
{
    return backup + QLatin1Char('/') + copiesFolder + relative;
}

QString backupOf(const Session& session) { return session.path(CaTransaction::folderName()); }

bool isInside(const QString& relative)
{
    // Rejects absolute paths, any ".." part, empty parts (as in "a//b" or a trailing slash) and
    // NUL characters.
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QString()) && !relative.contains(QChar(0));
}

QByteArray manifestText(const QString& operation, const QString& id, const QList<Entry>& entries)
{
    QByteArray text = manifestHeader + '\n';
    // For example, the operation "certificate issuance" is written as "operation
    // certificate%20issuance".
    text += "operation " + operation.toUtf8().toPercentEncoding() + '\n';
    text += "journal " + id.toLatin1() + '\n';
    for (const Entry& entry : entries)
        text += (entry.kept ? "keep " : "absent ") + DurableFiles::encoded(entry.relative).toPercentEncoding() + '\n';
    return text;
}

bool readManifest(const QByteArray& text, QString& operation, QString& id, QList<Entry>& entries)
{
    QByteArrayList lines = text.split('\n');
    // The last split part must be empty, so a text cut short before its final LF is refused. At
    // least the header, the operation line and that empty part must be there.
    if (lines.size() < 3 || lines.takeFirst() != manifestHeader || !lines.last().isEmpty())
        return false;
    lines.removeLast();
    const QByteArray first = lines.takeFirst();
    if (!first.startsWith("operation "))
        return false;
    operation = QString::fromUtf8(QByteArray::fromPercentEncoding(first.mid(10)));
    // The journal line may be missing, in which case `id` is left as the caller passed it.
    if (!lines.isEmpty() && lines.constFirst().startsWith("journal "))
        id = QString::fromLatin1(lines.takeFirst().mid(8));
    for (const QByteArray& line : lines) {
        Entry entry;
        QByteArray name;
        if (line.startsWith("keep ")) {
            entry.kept = true;
            name = line.mid(5);
        } else if (line.startsWith("absent ")) {
            name = line.mid(7);
        } else {
            // Any unknown line, or any path that leaves the folder, fails the whole manifest
            // rather than being skipped.
            return false;
        }
        entry.relative = QFile::decodeName(QByteArray::fromPercentEncoding(name));
        if (!isInside(entry.relative))
            return false;
        entries.append(entry);
    }
    return true;
}

QString manifestId(const QString& backup)
{
    QFile manifest(backup + QLatin1Char('/') + manifestName());
    QString operation;
    QString id;
    QList<Entry> entries;
    // A missing or unreadable manifest gives "", which matches no transaction id.
    if (!manifest.open(QIODevice::ReadOnly) || !readManifest(manifest.readAll(), operation, id, entries))
        return {};
    return id;
}

QList<Entry> entriesOf(const CaTransaction::Files& files, const QString& root)
{
    QList<Entry> entries;
    for (const QString& relative : files.copied)
        entries.append(Entry { DurableFiles::isRegularFile(root + QLatin1Char('/') + relative), relative });
    for (const QString& relative : files.movedAside)
        entries.append(Entry { DurableFiles::existsAsEntry(root + QLatin1Char('/') + relative), relative });
    return entries;
}

void removeBackup(const QString& backup)
{
    // The manifest goes first, so a crash during the recursive removal leaves only a folder
    // without a manifest, which means nothing.
    QFile::remove(backup + QLatin1Char('/') + manifestName());
    QDir(backup).removeRecursively();
}

} // namespace TransactionBackup
