#include "core/safety/CaTransaction.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/database/CaDatabase.h"
#include "core/safety/DurableFiles.h"
#include "core/safety/Journal.h"
#include "core/safety/TransactionBackup.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <optional>
#include <unistd.h>

// The start-up half of a transaction: a backup that outlived its program is undone, or, when the
// journal records its change done, finished from the journal's record.

using namespace DurableFiles;
using namespace TransactionBackup;

namespace
{

// Puts each file back as the entries record it: a copy in the backup returns to its place, a file
// that was absent is removed. An entry whose copy is no longer there was put back already (or, for a
// file to be moved aside, never moved), so the restore can be run again after an interruption.
QString restore(const QString& root, const QString& backup, const QList<Entry>& entries, QStringList& restored)
{
    QStringList problems;
    for (const Entry& entry : entries) {
        const QString target = root + QLatin1Char('/') + entry.relative;
        if (entry.kept) {
            const QString copy = copyOf(backup, entry.relative);
            if (!existsAsEntry(copy))
                continue;
            if (!makeParent(target) || ::rename(encoded(copy).constData(), encoded(target).constData()) != 0) {
                problems.append(QStringLiteral("cannot put back %1: %2").arg(entry.relative, errorText()));
                continue;
            }
            restored.append(entry.relative);
        } else if (existsAsEntry(target)) {
            if (::unlink(encoded(target).constData()) != 0) {
                problems.append(QStringLiteral("cannot remove %1: %2").arg(entry.relative, errorText()));
                continue;
            }
            restored.append(entry.relative);
        }
    }
    syncFolder(root);
    return problems.join(QStringLiteral("; "));
}

// index.txt as the edit of the journal's record makes it of `before`; nothing when it does not apply.
std::optional<QByteArray> editedDatabase(const QByteArray& before, const QJsonObject& index)
{
    if (index.contains(QStringLiteral("append")))
        return before + QByteArray::fromBase64(index.value(QStringLiteral("append")).toString().toLatin1());
    const QByteArray serial = CaDatabase::canonicalSerial(index.value(QStringLiteral("replace")).toString().toLatin1());
    QByteArray line = QByteArray::fromBase64(index.value(QStringLiteral("line")).toString().toLatin1());
    if (!line.endsWith('\n'))
        line += '\n';
    qsizetype start = 0;
    while (start < before.size()) {
        qsizetype end = before.indexOf('\n', start);
        end = end < 0 ? before.size() : end + 1;
        const QList<QByteArray> fields = before.mid(start, end - start).split('\t');
        if (fields.size() > 3 && CaDatabase::canonicalSerial(fields.at(3)) == serial)
            return before.left(start) + line + before.mid(end);
        start = end;
    }
    return std::nullopt;
}

// Finishes a change the journal records done from its record: every small file gets the content
// recorded, index.txt the recorded edit of the copy in the backup; OpenSSL's half-written ".new" files go.
QString rollForward(const QString& root, const QString& backup, const QList<Entry>& entries, const QJsonObject& redo,
    QStringList& rewritten)
{
    QStringList problems;
    const auto replace = [&](const QString& relative, const QByteArray& content) {
        QFile current(root + QLatin1Char('/') + relative);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
            return;
        current.close();
        try {
            makeParent(current.fileName());
            TextFile::replaceContent(current.fileName(), content);
            rewritten << relative;
        } catch (const Failure& failure) {
            problems << failure.description();
        }
    };
    const QJsonObject files = redo.value(QStringLiteral("files")).toObject();
    QStringList touched;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!isInside(it.key()))
            continue;
        replace(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
        touched << it.key();
    }
    const QString index = QString::fromLatin1(WorkFiles::index);
    if (redo.contains(QStringLiteral("index"))) {
        QFile copy(copyOf(backup, index));
        const QByteArray before = copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
        const QJsonObject edit = redo.value(QStringLiteral("index")).toObject();
        if (const std::optional<QByteArray> after = editedDatabase(before, edit))
            replace(index, *after);
        else
            problems << QStringLiteral("the recorded change of index.txt does not apply to its copy");
        touched << index;
    }
    for (const Entry& entry : entries) {
        if (!entry.kept && entry.relative.endsWith(QLatin1String(".new"))
            && ::unlink(encoded(root + QLatin1Char('/') + entry.relative).constData()) == 0)
            rewritten << entry.relative;
    }
    flushFiles(encoded(root).toStdString(), plainList(touched));
    return problems.join(QStringLiteral("; "));
}

} // namespace

CaTransaction::Recovery CaTransaction::recoverInterrupted(const Session& session)
{
    Recovery recovery;
    const QString backup = backupOf(session);
    if (!existsAsEntry(backup))
        return recovery;
    if (!isRealFolder(backup)) {
        recovery.operation = QStringLiteral("operation");
        recovery.problem = QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(backup));
        return recovery;
    }
    QFile manifest(backup + QLatin1Char('/') + manifestName());
    if (!manifest.exists()) {
        removeBackup(backup);
        return recovery;
    }
    QList<Entry> entries;
    QString id;
    if (!manifest.open(QIODevice::ReadOnly) || !readManifest(manifest.readAll(), recovery.operation, id, entries)) {
        if (recovery.operation.isEmpty())
            recovery.operation = QStringLiteral("operation");
        recovery.problem
            = QStringLiteral("the record %1 cannot be read").arg(QDir::toNativeSeparators(manifest.fileName()));
        return recovery;
    }
    manifest.close();
    // A change the journal records done is finished, never undone: its success was reported.
    const std::optional<QJsonObject> done
        = id.isEmpty() ? std::nullopt : Journal::findTransaction(session.folder.root(), id);
    if (done) {
        recovery.finished = true;
        recovery.problem = rollForward(session.folder.root(), backup, entries,
            done->value(QStringLiteral("redo")).toObject(), recovery.restored);
        if (recovery.problem.isEmpty())
            removeBackup(backup);
        return recovery;
    }
    recovery.problem = restore(session.folder.root(), backup, entries, recovery.restored);
    if (recovery.problem.isEmpty())
        removeBackup(backup);
    return recovery;
}
