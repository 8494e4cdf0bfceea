#include "core/safety/CaTransaction.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/database/CaDatabase.h"
#include "core/database/DatabaseEdit.h"
#include "core/openssl/Process.h"
#include "core/safety/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <vector>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

const QByteArray manifestHeader = QByteArrayLiteral("Tessaro CA transaction");
const QString manifestName = QStringLiteral("manifest");
const QString copiesFolder = QStringLiteral("files/");
// Copies up to this size are made at once; larger ones on a worker thread.
constexpr qint64 largeCopy = 1 << 20;

QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool existsAsEntry(const QString& path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// A folder itself, not a link to one: the backup is only ever removed where it really is.
bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Makes the folders up to `path`'s own, owner-only when they are new.
bool makeParent(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    return QFileInfo::exists(parent) || QDir().mkpath(parent);
}

// Copies `from` to the new file `to` with the same mode, flushed to disk. "" or why it failed.
QString copyFile(const QString& from, const QString& to)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errorText();
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const QString reason = errorText();
        ::close(in);
        return reason;
    }
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const QString reason = errorText();
        ::close(in);
        return reason;
    }
    QString reason;
    // The kernel copies (or shares the blocks, where the file system can) without the data passing
    // through here; a file system that cannot do that gets a plain copy.
    bool kernelCopy = true;
    off_t copied = 0;
    while (kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            kernelCopy = false;
        else
            reason = errorText();
        break;
    }
    char buffer[1 << 16];
    while (!kernelCopy && reason.isEmpty()) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                reason = errorText();
            break;
        }
        for (ssize_t done = 0; done < n && reason.isEmpty();) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                reason = errorText();
            else if (w > 0)
                done += w;
        }
        if (!reason.isEmpty())
            break;
    }
    if (reason.isEmpty() && (::fchmod(out, info.st_mode & 07777) != 0 || ::fsync(out) != 0))
        reason = errorText();
    struct stat written {};
    if (reason.isEmpty() && (::fstat(out, &written) != 0 || written.st_size != info.st_size))
        reason = QStringLiteral("the copy is incomplete");
    ::close(in);
    if (::close(out) != 0 && reason.isEmpty())
        reason = errorText();
    return reason;
}

// OpenSSL replaces its database files by renaming a new file over each, and never writes one in
// place (nor does Tessaro), so a second name for the present file keeps its content until the run is
// over: nothing to copy and flush, whatever the size of the database.
bool replacedWhole(const QString& relative)
{
    return std::any_of(std::begin(WorkFiles::database), std::end(WorkFiles::database),
        [&](const char* name) { return relative == QLatin1String(name); });
}

// Gives the regular file `from` the second name `to`: "" when done, else why not. `*unsupported` is
// set where the file system has no second names (or `from` is no regular file): it is copied then.
QString secondName(const QString& from, const QString& to, bool* unsupported)
{
    *unsupported = false;
    struct stat info {};
    if (::lstat(encoded(from).constData(), &info) != 0)
        return errorText();
    if (S_ISREG(info.st_mode) && ::link(encoded(from).constData(), encoded(to).constData()) == 0)
        return {};
    *unsupported = !S_ISREG(info.st_mode) || errno == EPERM || errno == EXDEV || errno == EMLINK
        || errno == EOPNOTSUPP || errno == ENOSYS;
    return errorText();
}

struct Entry {
    bool kept = false; // a copy (or the moved file) is in the backup; else the file was absent
    QString relative;
};

// A relative path that stays inside the working folder.
bool isInside(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QString()) && !relative.contains(QChar(0));
}

QByteArray manifestText(const QString& operation, const QString& id, const QList<Entry>& entries)
{
    QByteArray text = manifestHeader + '\n';
    text += "operation " + operation.toUtf8().toPercentEncoding() + '\n';
    text += "journal " + id.toLatin1() + '\n';
    for (const Entry& entry : entries)
        text += (entry.kept ? "keep " : "absent ") + encoded(entry.relative).toPercentEncoding() + '\n';
    return text;
}

// The entries of a manifest; false when it is not one.
bool readManifest(const QByteArray& text, QString& operation, QString& id, QList<Entry>& entries)
{
    QByteArrayList lines = text.split('\n');
    if (lines.size() < 3 || lines.takeFirst() != manifestHeader || !lines.last().isEmpty())
        return false;
    lines.removeLast();
    const QByteArray first = lines.takeFirst();
    if (!first.startsWith("operation "))
        return false;
    operation = QString::fromUtf8(QByteArray::fromPercentEncoding(first.mid(10)));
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
            return false;
        }
        entry.relative = QFile::decodeName(QByteArray::fromPercentEncoding(name));
        if (!isInside(entry.relative))
            return false;
        entries.append(entry);
    }
    return true;
}

// Puts each file back as the entries record it: a copy in the backup returns to its place, a file
// that was absent is removed. An entry whose copy is no longer there was put back already (or, for a
// file to be moved aside, never moved), so the restore can be run again after an interruption.
QString restore(const QString& root, const QString& backup, const QList<Entry>& entries, QStringList& restored)
{
    QStringList problems;
    for (const Entry& entry : entries) {
        const QString target = root + QLatin1Char('/') + entry.relative;
        if (entry.kept) {
            const QString copy = backup + QLatin1Char('/') + copiesFolder + entry.relative;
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

// The manifest goes first: from then on the folder means nothing.
void removeBackup(const QString& backup)
{
    QFile::remove(backup + QLatin1Char('/') + manifestName);
    QDir(backup).removeRecursively();
}

QString backupOf(const Session& session) { return session.path(CaTransaction::folderName()); }

QList<Entry> entriesOf(const CaTransaction::Files& files, const QString& root)
{
    QList<Entry> entries;
    for (const QString& relative : files.copied)
        entries.append(Entry { isRegularFile(root + QLatin1Char('/') + relative), relative });
    for (const QString& relative : files.movedAside)
        entries.append(Entry { existsAsEntry(root + QLatin1Char('/') + relative), relative });
    return entries;
}


// Flushes each file that exists, then the folders that hold them, to the disk.
void flushFiles(const std::string& root, const std::vector<std::string>& files)
{
    std::set<std::string> folders { root };
    for (const std::string& relative : files) {
        const std::string path = root + '/' + relative;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
        folders.insert(path.substr(0, path.rfind('/')));
    }
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

std::vector<std::string> plainList(const QStringList& files)
{
    std::vector<std::string> list;
    for (const QString& file : files)
        list.push_back(encoded(file).toStdString());
    return list;
}

// The flush that runs aside after a commit, and the transaction it has flushed.
std::mutex flushMutex;
std::thread flusher;
QString flushedId;

struct FlusherJoin {
    ~FlusherJoin()
    {
        if (flusher.joinable())
            flusher.join();
    }
} flusherJoin;

// A committed change whose files are flushed once the program exits (Session::LateFlush::AfterExit).
struct PendingFlush {
    std::string root;
    std::vector<std::string> files;
    std::string backup;
    std::string id; // the transaction's name, as its backup's manifest holds it
};
std::optional<PendingFlush> pendingFlush;

// The backup of the transaction `id` is still the one in `backup`: read with the C library alone, for
// the process that flushes after the program's exit.
bool backupBelongsTo(const std::string& backup, const std::string& id)
{
    const int fd = ::open((backup + "/manifest").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string content;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() < 1 << 20)
        content.append(buffer, size_t(got));
    ::close(fd);
    return content.find("\njournal " + id + "\n") != std::string::npos;
}

// Flushes the files of a committed change, then drops its backup unless another operation has
// finished it meanwhile. The caller holds the operation lock.
void completeFlush(const PendingFlush& pending)
{
    flushFiles(pending.root, pending.files);
    if (backupBelongsTo(pending.backup, pending.id)) {
        std::error_code ignored;
        ::unlink((pending.backup + "/manifest").c_str());
        std::filesystem::remove_all(pending.backup, ignored);
    }
}

QString manifestId(const QString& backup)
{
    QFile manifest(backup + QLatin1Char('/') + manifestName);
    QString operation;
    QString id;
    QList<Entry> entries;
    if (!manifest.open(QIODevice::ReadOnly) || !readManifest(manifest.readAll(), operation, id, entries))
        return {};
    return id;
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
        QFile copy(backup + QLatin1Char('/') + copiesFolder + index);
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
    if (isRealFolder(backup) && QFileInfo::exists(backup + QLatin1Char('/') + manifestName)) {
        const QString id = manifestId(backup);
        bool flushed = false;
        {
            const std::lock_guard guard(flushMutex);
            flushed = !id.isEmpty() && id == flushedId;
        }
        if (flushed)
            removeBackup(backup);
        else if (!id.isEmpty() && Journal::findTransaction(root, id))
            recoverInterrupted(session);
    }
    if (existsAsEntry(backup) && !isRealFolder(backup))
        throw Failure(QStringLiteral("Cannot back up the CA's files before the %1: %2 is not a folder. Nothing was "
                                     "changed.")
                          .arg(operation, QDir::toNativeSeparators(backup)));
    if (existsAsEntry(backup)) {
        if (QFileInfo::exists(backup + QLatin1Char('/') + manifestName))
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
    const auto copyOf = [&](const Entry& entry) { return backup + QLatin1Char('/') + copiesFolder + entry.relative; };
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
        TextFile::replaceContent(backup + QLatin1Char('/') + manifestName, manifestText(operation, m_id, entries));
    } catch (const Failure& failure) {
        fail(failure.description());
    }
    syncFolder(backup);
    syncFolder(backup + QLatin1Char('/') + copiesFolder);
    m_open = true;
}

CaTransaction::~CaTransaction()
{
    if (m_open)
        rollback();
}

bool CaTransaction::moveAside(const QString& relative)
{
    const QString copy = backupOf(m_session) + QLatin1Char('/') + copiesFolder + relative;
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

QString CaTransaction::commit(Journal::Entry entry, const DatabaseEdit* edit, const QStringList& files)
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
        return problem;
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
        waitForFlushes();
        pendingFlush = PendingFlush { root, list, encoded(backup).toStdString(), m_id.toStdString() };
        return {};
    case Session::LateFlush::OnThread:
        break;
    }
    waitForFlushes();
    flusher = std::thread([root, list, backup, id = m_id] {
        flushFiles(root, list);
        {
            const std::lock_guard guard(flushMutex);
            flushedId = id;
        }
        // The backup goes now unless an operation holds the folder: that one drops it.
        const int lock = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && manifestId(backup) == id)
            removeBackup(backup);
        if (lock >= 0)
            ::close(lock);
    });
    return {};
}

void CaTransaction::waitForFlushes()
{
    if (flusher.joinable())
        flusher.join();
    if (pendingFlush) {
        completeFlush(*pendingFlush);
        pendingFlush.reset();
    }
}

void CaTransaction::flushAfterExit()
{
    if (!pendingFlush)
        return;
    const PendingFlush pending = *std::exchange(pendingFlush, std::nullopt);
    // The lock is taken here when it is free, so that the child holds it from the start: a command
    // started right after this program's exit waits for the flush instead of finding the backup.
    const int lock = ::open(pending.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child > 0) {
        if (lock >= 0)
            ::close(lock); // the child's copy keeps the lock
        return;
    }
    if (child == 0) {
        // Nothing of the program's output or input stays open, so that a shell or a pipe reading
        // tessaro-cli ends with it.
        if (const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC); nothing >= 0) {
            for (int standard = 0; standard <= 2; ++standard)
                ::dup2(nothing, standard);
            ::close(nothing);
        }
    }
    // The child, or this program when no process could be made. An operation that held the folder
    // meanwhile may have finished the change from the journal already: completeFlush sees it.
    if (locked || (lock >= 0 && ::flock(lock, LOCK_EX) == 0))
        completeFlush(pending);
    if (child == 0)
        ::_exit(0);
    if (lock >= 0)
        ::close(lock);
}

QString CaTransaction::rollback()
{
    if (!m_open)
        return {};
    m_open = false;
    const Recovery recovery = recoverInterrupted(m_session);
    return recovery.problem;
}

QString CaTransaction::rolledBackNote(const QString& rollbackProblem)
{
    if (rollbackProblem.isEmpty())
        return QStringLiteral("The CA's files were put back as they were before.");
    return QStringLiteral("The CA's files could not all be put back (%1); Tessaro finishes that at its next start.")
        .arg(rollbackProblem);
}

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
    QFile manifest(backup + QLatin1Char('/') + manifestName);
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
