/*
 * Keeps an append-only journal with one JSON object per line, chained by SHA-256. Each line
 * carries its number n and, in prev, the hash of the line before it; journal.head keeps the last
 * number and hash as a second record of the end. OpenJournal opens and flock-locks the file, drops
 * a line a crash cut short, and appends entries that are flushed before the head is rewritten.
 * start, append and noted write through it. verify replays the whole chain against the head, while
 * read, readSince, lastEntry and findTransaction read entries back, the last three from the file's
 * end.
 */
#include "core/safety/Journal.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/database/MappedFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Journal
{

namespace
{

// The prev of the first entry, and the hash verify expects before entry 1. It has the same length
// as a hex SHA-256.
const QByteArray noPrevious(64, '0');

QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray hashOf(QByteArrayView line)
{
    // Hex SHA-256 of a line without its LF: the form stored both in prev and in journal.head.
    return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex();
}

QString journalPath(const QString& root)
{
    return root + QLatin1Char('/') + QLatin1String(fileName);
}
QString headPath(const QString& root)
{
    return root + QLatin1Char('/') + QLatin1String(headName);
}

struct Head {
    bool found = false;
    qint64 number = 0;
    QByteArray hash;
};

// journal.head: "NUMBER SHA256" and LF.
Head readHead(const QString& root)
{
    QFile file(headPath(root));
    Head head;
    if (!file.open(QIODevice::ReadOnly))
        return head;
    // At most 200 bytes are read. found becomes true only with exactly two fields, the second 64
    // characters long and the first parsing as a number; anything else reads as no head.
    const QList<QByteArray> fields = file.read(200).trimmed().split(' ');
    bool number = false;
    if (fields.size() == 2 && fields.at(1).size() == 64) {
        head.number = fields.at(0).toLongLong(&number);
        head.hash = fields.at(1);
    }
    head.found = number;
    return head;
}

void writeHead(const QString& root, qint64 number, const QByteArray& hash)
{
    TextFile::replaceContent(headPath(root), QByteArray::number(number) + ' ' + hash + '\n');
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The journal's end as found: where its whole lines end and the last whole line.
struct Tail {
    qint64 wholeEnd = 0; // after the LF of the last whole line
    QByteArray lastLine; // without its LF; empty when none
    bool cutShort = false; // bytes after the last LF
};

bool readAt(int fd, qint64 offset, char* buffer, qint64 size)
{
    // Loops over short reads. A read error, or end of file before `size` bytes (n == 0), returns
    // false.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads backwards from the end until the last whole line is found: never the whole journal.
Tail tailOf(int fd)
{
    Tail tail;
    struct stat info {
    };
    // An empty or unreadable file gives wholeEnd 0, no last line, and not cut short.
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return tail;
    const qint64 size = info.st_size;
    QByteArray back; // the last bytes of the file
    qint64 lastNewline = -1; // offset of the last LF
    qint64 previousNewline = -2; // offset of the LF before it (-1: the file's start)
    constexpr qint64 chunk = 1 << 16;
    // Reads 64 KiB chunks from the end, prepending each to `back`, until an LF before the last one
    // is found or the file's start is reached. For example, a 100-byte file whose last two LFs are
    // at 99 and 40 gives wholeEnd 100 and a lastLine of bytes 41 to 98.
    while (previousNewline == -2) {
        const qint64 from = std::max<qint64>(0, size - back.size() - chunk);
        const qint64 length = size - back.size() - from;
        if (length <= 0)
            break;
        QByteArray piece(length, Qt::Uninitialized);
        if (!readAt(fd, from, piece.data(), length))
            break;
        back.prepend(piece);
        const qint64 base = size - back.size();
        for (qint64 i = back.size() - 1; i >= 0; --i) {
            if (back.at(i) != '\n')
                continue;
            if (lastNewline < 0) {
                lastNewline = base + i;
            } else {
                previousNewline = base + i;
                break;
            }
        }
        // The start was reached without a second LF, so the last line begins at offset 0.
        if (previousNewline == -2 && base == 0)
            previousNewline = -1;
    }
    // With no LF at all, nothing is whole: wholeEnd stays 0 and every byte counts as cut short.
    if (lastNewline < 0) {
        tail.cutShort = true;
        return tail;
    }
    tail.wholeEnd = lastNewline + 1;
    tail.cutShort = tail.wholeEnd < size;
    const qint64 base = size - back.size();
    tail.lastLine = back.mid(previousNewline + 1 - base, lastNewline - previousNewline - 1);
    return tail;
}

qint64 numberOf(const QByteArray& line)
{
    // Gives 0 when the line does not parse or has no n.
    return QJsonDocument::fromJson(line).object().value(QStringLiteral("n")).toInteger();
}

// The first entry of a new journal: the database as it was found.
QJsonObject databaseAsFound(const Session& session, const Head& lostHead)
{
    // Maps index.txt to count its LFs and hash its bytes, so the first entry fixes the database's
    // state when the journal starts. For example, three records give "3 lines".
    const MappedFile database(session.path(QString::fromLatin1(WorkFiles::index)));
    const QByteArrayView bytes = database.bytes();
    const qint64 lines = bytes.count('\n');
    QString message = QStringLiteral("The journal starts here. index.txt held %1 lines, SHA-256 %2.")
                          .arg(lines)
                          .arg(QString::fromLatin1(hashOf(bytes)));
    QJsonObject entry;
    entry.insert(QStringLiteral("operation"), QStringLiteral("journal start"));
    entry.insert(QStringLiteral("outcome"), QStringLiteral("done"));
    // This runs only when the journal has no whole line. A head that still exists then shows that
    // earlier entries were lost, and the start entry records how many.
    if (lostHead.found)
        entry.insert(
            QStringLiteral("break"),
            QStringLiteral("journal.jsonl was missing: the %1 entries before this one are lost.").arg(lostHead.number));
    entry.insert(QStringLiteral("message"), message);
    return entry;
}

QJsonObject entryObject(const Entry& entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("operation"), entry.operation);
    object.insert(QStringLiteral("serials"), QJsonArray::fromStringList(entry.serials));
    object.insert(QStringLiteral("subject"), entry.subject);
    object.insert(QStringLiteral("outcome"), entry.outcome);
    object.insert(QStringLiteral("message"), entry.message);
    // transaction and redo are written only when set. findTransaction finds an entry by searching
    // for the transaction key's text.
    if (!entry.transaction.isEmpty())
        object.insert(QStringLiteral("transaction"), entry.transaction);
    if (!entry.redo.isEmpty())
        object.insert(QStringLiteral("redo"), entry.redo);
    return object;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    // Retries on EINTR and on partial writes. A write of 0 bytes counts as failure, so the loop
    // cannot spin.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The open, locked journal.
class OpenJournal
{
public:
    explicit OpenJournal(const QString& root)
        : m_root(root)
    {
        const QByteArray path = QFile::encodeName(journalPath(root));
        // Checked before the open with O_CREAT, so that append knows a new name was created and
        // its folder must be synced.
        m_created = ::access(path.constData(), F_OK) != 0;
        // O_APPEND puts every write at the current end, also after append has truncated the file.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw Failure(
                QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(journalPath(root)), errorText()));
        // Waits for an exclusive flock, retrying when a signal interrupts. The lock lasts until
        // the descriptor closes in the destructor, so appends from several processes never
        // interleave.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~OpenJournal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenJournal(const OpenJournal&) = delete;
    OpenJournal& operator=(const OpenJournal&) = delete;

    // Drops a last line cut short by a crash: it was never flushed, so nothing was reported on its
    // strength.
    void dropLineCutShort()
    {
        const Tail tail = tailOf(m_fd);
        // A failed truncate is left as it is; append truncates again and throws if that fails.
        if (tail.cutShort && ::ftruncate(m_fd, off_t(tail.wholeEnd)) == 0)
            ::fdatasync(m_fd);
    }

    // Appends entries, chained from the journal's last whole line; flushed before it returns.
    void append(const Session& session, QList<QJsonObject> entries)
    {
        Tail tail = tailOf(m_fd);
        // A line cut short was never flushed, so no operation was reported on its strength.
        if (tail.cutShort && ::ftruncate(m_fd, off_t(tail.wholeEnd)) != 0)
            throw Failure(QStringLiteral("Cannot write %1: %2").arg(journalPath(m_root), errorText()));
        // The chain continues from the last whole line: its hash becomes the next prev and its n
        // the base for numbering. An empty journal starts at 0 with the no-previous hash.
        const Head head = readHead(m_root);
        QByteArray previous = tail.lastLine.isEmpty() ? noPrevious : hashOf(tail.lastLine);
        qint64 number = tail.lastLine.isEmpty() ? 0 : numberOf(tail.lastLine);
        // An empty journal gets the start entry first. When start passes no entries, that entry is
        // all that is written.
        if (tail.lastLine.isEmpty()) {
            entries.prepend(databaseAsFound(session, head));
        } else if (!entries.isEmpty() && head.found && !(head.number == number && head.hash == previous)
                   && !(head.number + 1 == number
                        && QJsonDocument::fromJson(tail.lastLine)
                                .object()
                                .value(QStringLiteral("prev"))
                                .toString()
                                .toLatin1()
                            == head.hash)) {
            // The journal is not as its head says: cut short or changed since. The next entry says so,
            // so the chain never hides it.
            entries.first().insert(
                QStringLiteral("break"),
                QStringLiteral("the journal ended at entry %1, but its head records entry %2 (SHA-256 %3).")
                    .arg(number)
                    .arg(head.number)
                    .arg(QString::fromLatin1(head.hash)));
        }
        QByteArray text;
        // Each entry gets the next number, the previous line's hash, the UTC time and
        // session.face. The hash of its compact line becomes the next prev, so entries written
        // together also chain among themselves.
        for (QJsonObject object : entries) {
            object.insert(QStringLiteral("n"), ++number);
            object.insert(QStringLiteral("prev"), QString::fromLatin1(previous));
            object.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
            object.insert(QStringLiteral("face"), session.face);
            const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
            text += line + '\n';
            previous = hashOf(line);
        }
        // On a failed write or flush, the file is cut back to wholeEnd so a partial batch never
        // stays at the journal's end, and the head is left as it was.
        if (!writeAll(m_fd, text) || ::fdatasync(m_fd) != 0) {
            const QString reason = errorText();
            (void)::ftruncate(m_fd, off_t(tail.wholeEnd));
            throw Failure(QStringLiteral("Cannot write %1: %2").arg(journalPath(m_root), reason));
        }
        // A new file's name is durable only once its folder has been synced.
        if (m_created)
            syncFolder(m_root);
        // The head is written last, after the data flush. A crash in between leaves the head
        // behind the journal, which verify accepts only when it is one entry behind and chains.
        writeHead(m_root, number, previous);
    }

private:
    QString m_root;
    int m_fd = -1;
    bool m_created = false;
};

} // namespace

QString outcomeWord(Outcome::Status status)
{
    // Failed, and any value outside the cases, give "failed".
    switch (status) {
    case Outcome::Status::Done:
        return QStringLiteral("done");
    case Outcome::Status::Refused:
        return QStringLiteral("refused");
    case Outcome::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString append(const Session& session, const Entry& entry)
{
    // Opens, locks, writes and closes the journal on every call. A Failure becomes its
    // description, and "" means the entry was written and flushed.
    try {
        OpenJournal journal(session.folder.root());
        journal.append(session, { entryObject(entry) });
    } catch (const Failure& failure) {
        return failure.description();
    }
    return {};
}

QString start(const Session& session)
{
    const QString root = session.folder.root();
    // A journal with content is only trimmed of a cut-short last line. A missing or empty one is
    // created holding the start entry alone.
    if (QFileInfo::exists(journalPath(root)) && QFileInfo(journalPath(root)).size() > 0) {
        try {
            OpenJournal(root).dropLineCutShort();
        } catch (const Failure& failure) {
            return failure.description();
        }
        return {};
    }
    try {
        OpenJournal journal(root);
        journal.append(session, {});
    } catch (const Failure& failure) {
        return failure.description();
    }
    return {};
}

Outcome noted(const Session& session, const QString& operation, const Outcome& outcome, const QStringList& serials,
              const QString& subject)
{
    // An outcome already marked journaled comes back unchanged, so passing one outcome through
    // twice writes a single entry.
    if (outcome.journaled)
        return outcome;
    Entry entry { operation, serials, subject, outcomeWord(outcome.status), outcome.message };
    Outcome noted = outcome;
    noted.journaled = true;
    // A journal failure becomes a warning only when the outcome is done; for refused or failed
    // outcomes it is dropped.
    if (const QString problem = append(session, entry); !problem.isEmpty() && outcome.done())
        noted.warning = noted.warning.isEmpty() ? problem : noted.warning + QLatin1Char('\n') + problem;
    return noted;
}

Verification verify(const QString& workFolder)
{
    Verification verification;
    // Marks the journal as not whole with the first problem found, and returns the result so each
    // check ends the verification.
    const auto differs = [&](const QString& problem) {
        verification.whole = false;
        verification.problem = problem;
        return verification;
    };
    const Head head = readHead(workFolder);
    QFile file(journalPath(workFolder));
    // A missing journal is whole only when the head is absent or records no entries.
    if (!file.exists()) {
        if (head.found && head.number > 0)
            return differs(
                QStringLiteral("journal.jsonl is missing, but its head records %1 entries.").arg(head.number));
        return verification;
    }
    if (!file.open(QIODevice::ReadOnly))
        return differs(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    QByteArray previous = noPrevious;
    QByteArray lastHash = noPrevious;
    QByteArray previousLine;
    qint64 number = 0;
    // Each line must be whole, parse as a non-empty object, carry the next n counting from 1, and
    // hold in prev the hash of the line before it. A recorded break also fails the check, because
    // append writes one only after finding the end changed.
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            return differs(QStringLiteral("Entry %1 is cut short: the journal ends inside it.").arg(number + 1));
        line.chop(1);
        ++number;
        QJsonParseError error {};
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        if (error.error != QJsonParseError::NoError || object.isEmpty())
            return differs(
                QStringLiteral("Entry %1 differs from the one written: it does not read as an entry.").arg(number));
        if (object.value(QStringLiteral("n")).toInteger() != number)
            return differs(QStringLiteral("Entry %1 differs from the one written: it carries the number %2.")
                               .arg(number)
                               .arg(object.value(QStringLiteral("n")).toInteger()));
        if (object.value(QStringLiteral("prev")).toString().toLatin1() != previous)
            return differs(QStringLiteral("Entry %1 differs from the one written: the SHA-256 it records of the entry "
                                          "before it does not match (entry %2 or entry %1 was changed, or entries were "
                                          "removed between them).")
                               .arg(number)
                               .arg(number - 1));
        if (const QString broken = object.value(QStringLiteral("break")).toString(); !broken.isEmpty())
            return differs(QStringLiteral("Entry %1 records that the journal was found cut short or changed before "
                                          "it: %2")
                               .arg(number)
                               .arg(broken));
        previous = hashOf(line);
        lastHash = previous;
        previousLine = line;
    }
    verification.entries = number;
    // Without a head, only an empty journal passes.
    if (!head.found) {
        if (number == 0)
            return verification;
        return differs(QStringLiteral("journal.head, the second record of the last entry, is missing or unreadable: "
                                      "the journal's end cannot be checked."));
    }
    // A head ahead of the file means entries were lost from the end.
    if (head.number > number)
        return differs(QStringLiteral("The journal ends at entry %1, but entry %2 was written: the end of the journal "
                                      "is missing.")
                           .arg(number)
                           .arg(head.number));
    if (head.number == number && head.hash != lastHash)
        return differs(QStringLiteral("Entry %1 differs from the one written: its SHA-256 is not the one kept in "
                                      "journal.head.")
                           .arg(number));
    // The head one behind: an append interrupted after its flush, before the head's; the entry chains.
    if (head.number < number - 1
        || (head.number == number - 1
            && QJsonDocument::fromJson(previousLine).object().value(QStringLiteral("prev")).toString().toLatin1()
                != head.hash))
        return differs(
            QStringLiteral("Entries %1 to %2 were added after the last entry journal.head records (entry %3).")
                .arg(head.number + 1)
                .arg(number)
                .arg(head.number));
    return verification;
}

QString verificationText(const Verification& verification)
{
    if (!verification.whole)
        return verification.problem;
    // Reached only when every check passed.
    return QStringLiteral("The journal is whole: %1 entries.").arg(verification.entries);
}

namespace
{

// The entry of one journal line (without its LF); nothing when the line is no entry.
std::optional<Record> recordOf(const QByteArray& line)
{
    // A line that is not an object, or an empty object, is no entry. Missing fields read as empty
    // or 0.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.isEmpty())
        return std::nullopt;
    Record record;
    record.number = object.value(QStringLiteral("n")).toInteger();
    record.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // The time is treated as UTC, the zone append writes it in.
    record.time.setTimeSpec(Qt::UTC);
    record.face = object.value(QStringLiteral("face")).toString();
    record.operation = object.value(QStringLiteral("operation")).toString();
    for (const QJsonValue& serial : object.value(QStringLiteral("serials")).toArray())
        record.serials << serial.toString();
    record.subject = object.value(QStringLiteral("subject")).toString();
    record.outcome = object.value(QStringLiteral("outcome")).toString();
    record.message = object.value(QStringLiteral("message")).toString();
    record.line = line;
    return record;
}

} // namespace

QList<Record> read(const QString& workFolder)
{
    QList<Record> records;
    QFile file(journalPath(workFolder));
    // A missing or unreadable journal gives no entries.
    if (!file.open(QIODevice::ReadOnly))
        return records;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Reads from the start and stops at a line without its LF, which was cut short; lines that
        // are not entries are skipped.
        if (!line.endsWith('\n'))
            break;
        line.chop(1);
        if (std::optional<Record> record = recordOf(line))
            records << *record;
    }
    return records;
}

QList<Record> readSince(const QString& workFolder, const QDateTime& since)
{
    QList<Record> records;
    QFile file(journalPath(workFolder));
    if (!file.open(QIODevice::ReadOnly))
        return records;
    // Read backwards a block at a time; a line cut by a block's start waits for the block before it.
    constexpr qint64 block = 1 << 20;
    // Returns entries newest first and stops at the first whose valid time is before `since`.
    // Entries without a readable time are kept and do not stop the scan.
    qint64 end = file.size();
    QByteArray pending;
    bool whole = true; // the last line read ends with its LF
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - block);
        if (!file.seek(from))
            break;
        // pending holds the start of a line whose beginning was in this block; joining it here
        // makes the line whole again.
        QByteArray text = file.read(end - from) + pending;
        end = from;
        if (whole && !text.endsWith('\n')) {
            // A last line a crash cut short is no entry.
            text.truncate(text.lastIndexOf('\n') + 1);
        }
        whole = false;
        qsizetype lineEnd = text.size();
        while (lineEnd > 0) {
            // start lands just after the LF before this line, and lineEnd - 2 skips the line's own
            // LF. For example, in "a\nbc\n" a lineEnd of 5 finds the LF at 1, giving start 2 and
            // the line "bc".
            const qsizetype start = lineEnd < 2 ? 0 : text.lastIndexOf('\n', lineEnd - 2) + 1;
            if (start == 0 && from > 0)
                break; // its beginning is in the block before
            if (std::optional<Record> record = recordOf(text.sliced(start, lineEnd - start).chopped(1))) {
                if (record->time.isValid() && record->time < since)
                    return records;
                records << *record;
            }
            lineEnd = start;
        }
        // What is left is the part of the block's first line that begins in the block before; it
        // is carried into the next read.
        pending = text.left(lineEnd);
    }
    return records;
}

std::optional<QJsonObject> lastEntry(const QString& workFolder)
{
    // Only the file's tail is read. A cut-short last line is passed over, and the whole line
    // before it is returned.
    const int fd = ::open(QFile::encodeName(journalPath(workFolder)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const Tail tail = tailOf(fd);
    ::close(fd);
    if (tail.lastLine.isEmpty())
        return std::nullopt;
    return QJsonDocument::fromJson(tail.lastLine).object();
}

} // namespace Journal

namespace Journal
{

std::optional<QJsonObject> findTransaction(const QString& workFolder, const QString& id)
{
    QFile file(journalPath(workFolder));
    if (id.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the last 8 MiB are searched, from the end, so the newest matching entry wins and older
    // transactions are not found.
    constexpr qint64 searched = 8 << 20;
    const qint64 from = std::max<qint64>(0, file.size() - searched);
    file.seek(from);
    const QByteArray text = file.readAll();
    // A plain text match on the compact JSON key picks candidate lines. Only those are parsed, and
    // the parsed transaction and the outcome "done" must both match.
    const QByteArray mark = "\"transaction\":\"" + id.toLatin1() + '"';
    qsizetype end = text.size();
    while (end > 0) {
        // The search starts before the line's own LF, so it finds the LF that ends the line
        // before.
        qsizetype start = text.lastIndexOf('\n', end - 1 - (text.at(end - 1) == '\n' ? 1 : 0));
        start = start < 0 ? 0 : start + 1;
        const QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
        // Requiring the LF passes over a last line that a crash cut short.
        if (line.endsWith('\n') && line.contains(mark)) {
            const QJsonObject object = QJsonDocument::fromJson(line.chopped(1).toByteArray()).object();
            if (object.value(QStringLiteral("transaction")).toString() == id
                && object.value(QStringLiteral("outcome")).toString() == QLatin1String("done"))
                return object;
        }
        end = start;
    }
    return std::nullopt;
}

} // namespace Journal
