#include "core/safety/CaTransaction.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/database/DatabaseEdit.h"
#include "core/openssl/Process.h"
#include "core/safety/DurableFiles.h"
#include "core/safety/Journal.h"
#include "core/safety/TransactionBackup.h"
#include "core/safety/TransactionFlush.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>

using namespace DurableFiles;
using namespace TransactionBackup;

namespace {

// Copies up to this size are made at once; larger ones on a worker thread.
constexpr qint64 largeCopy = 1 << 20;

// OpenSSL replaces its database files by renaming a new file over each, and never writes one in
// place (nor does Tessaro), so a second name for the present file keeps its content until the run is
// over: nothing to copy and flush, whatever the size of the database.
bool replacedWhole(const QString& relative)
{
    return std::any_of(std::begin(WorkFiles::database), std::end(WorkFiles::database),
        [&](const char* name) { return relative == QLatin1String(name); });
}

} // namespace

CaTransaction::Files CaTransaction::openSslDatabase()
{
    Files files;
    for (const char* file : WorkFiles::database) {
        const QString name = QString::fromLatin1(file);
        files.copied << name << name + QStringLiteral(".new");
    }
    return files;
}

CaTransaction::CaTransaction(const Session& session, const QString& operation, const Files& files)
    : m_session(session)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_operation(operation)
    , m_files(files.copied + files.movedAside)
{
    const QString root = session.folder.root();
    const QString backup = backupOf(session);
    // A committed change whose flush ran aside: flushed by now, or finished from the journal.
    waitForFlushes();
    if (isRealFolder(backup) && QFileInfo::exists(backup + QLatin1Char('/') + manifestName())) {
        const QString id = manifestId(backup);
        if (TransactionFlush::flushedOnThread(id))
            removeBackup(backup);
        else if (!id.isEmpty() && Journal::findTransaction(root, id))
            recoverInterrupted(session);
    }
    if (existsAsEntry(backup) && !isRealFolder(backup))
        throw Failure(QStringLiteral("Cannot back up the CA's files before the %1: %2 is not a folder. Nothing was "
                                     "changed.")
                          .arg(operation, QDir::toNativeSeparators(backup)));
    if (existsAsEntry(backup)) {
        if (QFileInfo::exists(backup + QLatin1Char('/') + manifestName()))
            throw Failure(QStringLiteral("The files of an earlier operation could not all be put back and wait in %1. "
                                         "Start Tessaro again to have them put back; nothing was changed.")
                              .arg(QDir::toNativeSeparators(backup)));
        removeBackup(backup); // left before anything was changed
    }

    const auto fail = [&](const QString& reason) {
        removeBackup(backup);
        throw Failure(QStringLiteral("Cannot back up the CA's files in %1 before the %2: %3. Nothing was changed.")
                          .arg(QDir::toNativeSeparators(backup), operation, reason));
    };
    if (::mkdir(encoded(backup).constData(), 0700) != 0)
        fail(errorText());
    ::chmod(encoded(backup).constData(), 0700);

    // The entries of `copied` come first. OpenSSL's database files get a second name; the others, and
    // those where the file system has no second names, are copied.
    const QList<Entry> entries = entriesOf(files, root);
    const auto copyOf = [&](const Entry& entry) { return TransactionBackup::copyOf(backup, entry.relative); };
    QString copyFailure;
    QList<const Entry*> toCopy;
    for (qsizetype i = 0; i < files.copied.size() && copyFailure.isEmpty(); ++i) {
        const Entry& entry = entries.at(i);
        if (!entry.kept)
            continue;
        if (!makeParent(copyOf(entry))) {
            copyFailure = QStringLiteral("cannot make the folder of %1").arg(copyOf(entry));
        } else if (!replacedWhole(entry.relative)) {
            toCopy.append(&entry);
        } else {
            bool unsupported = false;
            const QString reason = secondName(root + QLatin1Char('/') + entry.relative, copyOf(entry), &unsupported);
            if (unsupported)
                toCopy.append(&entry);
            else if (!reason.isEmpty())
                copyFailure = QStringLiteral("%1: %2").arg(entry.relative, reason);
        }
    }
    qint64 copiedBytes = 0;
    for (const Entry* entry : std::as_const(toCopy))
        copiedBytes += QFileInfo(root + QLatin1Char('/') + entry->relative).size();
    const auto copyAll = [&] {
        for (const Entry* entry : std::as_const(toCopy)) {
            if (!copyFailure.isEmpty())
                break;
            if (const QString reason = copyFile(root + QLatin1Char('/') + entry->relative, copyOf(*entry));
                !reason.isEmpty())
                copyFailure = QStringLiteral("%1: %2").arg(entry->relative, reason);
        }
    };
    // A large copy takes a while to reach the disk: it is made aside, with the windows alive.
    if (copyFailure.isEmpty() && copiedBytes > largeCopy)
        Process::runAside(copyAll);
    else
        copyAll();
    if (!copyFailure.isEmpty())
        fail(copyFailure);
    // Each copy's content is on the disk before the manifest names it; the names of the copies and
    // links, and the manifest's own, before the change begins. (Until then the files are as they
    // were, so a crash leaves nothing to undo.) The manifest's flush takes the names with it on most
    // file systems, which makes the flush of their folder cost next to nothing.
    try {
        TextFile::replaceContent(backup + QLatin1Char('/') + manifestName(), manifestText(operation, m_id, entries));
    } catch (const Failure& failure) {
        fail(failure.description());
    }
    syncFolder(backup);
    syncFolder(TransactionBackup::copyOf(backup, {}));
    m_open = true;
}

CaTransaction::~CaTransaction()
{
    // A file that cannot be put back now is put back at the next start-up.
    if (m_open)
        (void)rollback();
}

bool CaTransaction::moveAside(const QString& relative)
{
    const QString copy = TransactionBackup::copyOf(backupOf(m_session), relative);
    return m_open && makeParent(copy)
        && ::rename(encoded(m_session.path(relative)).constData(), encoded(copy).constData()) == 0;
}

void CaTransaction::commit()
{
    if (!m_open)
        return;
    m_open = false;
    QStringList files = m_files;
    for (const char* name : WorkFiles::database)
        files << QString::fromLatin1(name);
    flushFiles(encoded(m_session.folder.root()).toStdString(), plainList(files));
    removeBackup(backupOf(m_session));
}

Result<void> CaTransaction::commit(Journal::Entry entry, const DatabaseEdit* edit, const QStringList& files)
{
    if (!m_open)
        return {};
    QJsonObject contents;
    for (const QString& relative : files) {
        QFile file(m_session.path(relative));
        if (file.open(QIODevice::ReadOnly))
            contents.insert(relative, QString::fromLatin1(file.readAll().toBase64()));
    }
    entry.redo.insert(QStringLiteral("files"), contents);
    if (edit) {
        QJsonObject index;
        if (edit->replacedSerial.isEmpty()) {
            index.insert(QStringLiteral("append"), QString::fromLatin1(edit->lines.toBase64()));
        } else {
            index.insert(QStringLiteral("replace"), QString::fromLatin1(edit->replacedSerial));
            index.insert(QStringLiteral("line"), QString::fromLatin1(edit->lines.toBase64()));
        }
        entry.redo.insert(QStringLiteral("index"), index);
    }
    entry.transaction = m_id;
    entry.outcome = QStringLiteral("done");
    if (const QString problem = Journal::append(m_session, entry); !problem.isEmpty()) {
        commit();
        return Fault { problem };
    }
    m_open = false;
    // From here the journal finishes the change after a crash; the files reach the disk in their time.
    QStringList flushed = files;
    if (edit)
        flushed << QString::fromLatin1(WorkFiles::index);
    const std::string root = encoded(m_session.folder.root()).toStdString();
    const std::vector<std::string> list = plainList(flushed);
    const QString backup = backupOf(m_session);
    switch (m_session.lateFlush) {
    case Session::LateFlush::BeforeReturn:
        flushFiles(root, list);
        removeBackup(backup);
        return {};
    case Session::LateFlush::AfterExit:
        TransactionFlush::afterExit({ root, list, encoded(backup).toStdString(), m_id.toStdString() });
        return {};
    case Session::LateFlush::OnThread:
        TransactionFlush::onThread({ root, list, encoded(backup).toStdString(), m_id.toStdString() });
        return {};
    }
    return {};
}

Result<void> CaTransaction::rollback()
{
    if (!m_open)
        return {};
    m_open = false;
    const Recovery recovery = recoverInterrupted(m_session);
    if (!recovery.problem.isEmpty())
        return Fault { recovery.problem };
    return {};
}

QString CaTransaction::rolledBackNote(const Result<void>& rollback)
{
    if (rollback)
        return QStringLiteral("The CA's files were put back as they were before.");
    return QStringLiteral("The CA's files could not all be put back (%1); Tessaro finishes that at its next start.")
        .arg(rollback.error().message);
}
