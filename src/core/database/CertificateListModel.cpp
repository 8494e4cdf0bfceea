/*
 * Keeps the whole CA database as one byte buffer and, for each LF-ended line, a Row of offsets to
 * its status letter, serial and subject, one expired bit and whether its text may differ from its
 * bytes. Row text, standing and end note are all rebuilt from those bytes on each request. load
 * replaces everything and reads each line through readRow. apply parses added lines with the same
 * readRow and either rewrites one Row or appends rows, but only while m_rowsAreFile says the rows
 * mirror the file. appendRow keeps m_rowsNotPlain ascending because rows are only ever added at
 * the end.
 */
#include "core/database/CertificateListModel.h"

#include "core/Failure.h"
#include "core/database/ExpiryCheck.h"
#include "core/database/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// The number of LFs in the bytes (memchr runs many bytes at a time).
size_t countLineFeeds(const char* data, size_t size)
{
    size_t count = 0;
    const char* const end = data + size;
    // Each find moves the start past that LF, so the count is exactly the number of LFs, and zero
    // for an empty buffer.
    while (const void* lf = std::memchr(data, '\n', size_t(end - data))) {
        ++count;
        data = static_cast<const char*>(lf) + 1;
    }
    return count;
}

// Whether the bytes are ASCII without a backslash, checked eight at a time.
bool plainAsciiWithoutBackslash(const char* data, size_t size)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highBits = 0x8080808080808080ULL;
    constexpr quint64 backslashes = ones * '\\';
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        // After the XOR, the word holds a zero byte exactly where a backslash was; for example
        // 0x5C ^ 0x5C is 0.
        const quint64 xored = word ^ backslashes; // a zero byte where a backslash was
        // The first test catches any byte at or above 0x80. The second is the zero-byte test: (x -
        // ones) & ~x & highBits is nonzero only when some byte of x is zero.
        if ((word & highBits) || ((xored - ones) & ~xored & highBits))
            return false;
    }
    // The last size % 8 bytes are checked one at a time.
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80 || data[i] == '\\')
            return false;
    }
    return true;
}

// Appends UTF-8 bytes to `text` without a temporary string.
void appendUtf8(QString& text, const char* data, qsizetype size)
{
    const qsizetype start = text.size();
    // A UTF-8 sequence of n bytes gives at most n UTF-16 units (a 4-byte sequence gives 2), so
    // this size bounds what the decoder writes.
    text.resize(start + size); // never more UTF-16 units than UTF-8 bytes
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(text.data() + start, QByteArrayView(data, size));
    // Shrinks the string back to the units actually written after `start`.
    text.resize(end - text.constData());
}
} // namespace

int CertificateListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CertificateListModel::data(const QModelIndex& index, int role) const
{
    // A row index at or past the end gives an empty value rather than reading past m_rows.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rowText(index.row());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return endNote(index.row());
    case StandingRole:
        return int(standing(index.row()));
    default:
        return {};
    }
}

QByteArrayView CertificateListModel::endDate(int rowIndex) const
{
    const Row& row = m_rows.at(size_t(rowIndex));
    // The span from the line start to the serial holds the status, end date and revocation fields
    // with their TABs. ExpiryCheck picks the end date out of it.
    return ExpiryCheck::endDateOf(QByteArrayView(m_content.constData() + row.lineStart, row.serialStart - row.lineStart));
}

CertificateListModel::Standing CertificateListModel::standing(int row) const
{
    // The expired bit outranks the letter, so a V line whose end date had passed at load reports
    // Expired.
    if (m_expired[size_t(row)])
        return Standing::Expired;
    switch (m_content.at(m_rows.at(size_t(row)).lineStart)) {
    case 'V':
        // m_soon is the load time plus soonDays, so a V row is EndingSoon when its end date falls
        // before that moment.
        return m_soon.hasPassed(endDate(row)) ? Standing::EndingSoon : Standing::Valid;
    case 'E':
        return Standing::Expired;
    case 'R':
        return Standing::Revoked;
    case 'S':
        return Standing::Suspended;
    default:
        return Standing::Other;
    }
}

namespace {
QString dayCount(qint64 days)
{
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}
} // namespace

QString CertificateListModel::fromNow(const QDateTime& now, const QDateTime& moment)
{
    const qint64 seconds = now.secsTo(moment);
    const qint64 distance = seconds < 0 ? -seconds : seconds;
    // Under 86400 seconds either way, only the direction is told.
    if (distance < 86400)
        return seconds >= 0 ? QStringLiteral("in less than a day") : QStringLiteral("less than a day ago");
    // To the nearest day: a certificate issued now for 365 days ends "in 365 days".
    const qint64 days = (distance + 43200) / 86400;
    return seconds >= 0 ? QStringLiteral("in ") + dayCount(days) : dayCount(days) + QStringLiteral(" ago");
}

QString CertificateListModel::endNote(int row) const
{
    const QDateTime end = ExpiryCheck::timeOf(endDate(row));
    // An end date that ExpiryCheck cannot read gives an invalid time.
    if (!end.isValid())
        return QStringLiteral("End date unknown.");
    const QString date = end.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
    const QString when = fromNow(m_loadedAt, end);
    // Valid and Other rows fall through to the plain sentence below the switch.
    switch (standing(row)) {
    case Standing::EndingSoon:
        return QStringLiteral("Ends within %1 days: on %2, %3.").arg(soonDays).arg(date, when);
    case Standing::Expired:
        return QStringLiteral("Expired: ended on %1, %2.").arg(date, when);
    case Standing::Revoked:
        return QStringLiteral("Revoked. End date %1, %2.").arg(date, when);
    case Standing::Suspended:
        return QStringLiteral("Suspended. Ends on %1, %2.").arg(date, when);
    case Standing::Valid:
    case Standing::Other:
        break;
    }
    return QStringLiteral("Ends on %1, %2.").arg(date, when);
}

QString CertificateListModel::statusWord(QChar letter)
{
    // Each word is nine characters long, so the "   Subject: " label starts at the same column on
    // every row with a known letter.
    switch (letter.unicode()) {
    case 'V':
        return QStringLiteral("Valid....");
    case 'E':
        return QStringLiteral("Expired..");
    case 'R':
        return QStringLiteral("Revoked..");
    case 'S':
        return QStringLiteral("Suspend..");
    default:
        // An unknown letter is shown as itself, so that row's text is shorter than the others.
        return QString(letter);
    }
}

// OpenSSL writes the bytes of a subject that are not printable ASCII as "\xHH"; they are put back so
// that a UTF-8 subject reads as typed.
void CertificateListModel::appendSubject(const Row& row, QString& text) const
{
    const char* subject = m_content.constData() + row.subjectStart;
    const quint32 length = row.subjectLength;
    // With no backslash, no escape is possible, and the bytes are decoded as they stand.
    if (!std::memchr(subject, '\\', length)) {
        appendUtf8(text, subject, length);
        return;
    }
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(length);
    for (quint32 i = 0; i < length; ++i) {
        // `i + 3 < length` keeps both hex digits inside the subject. For example, "\xC3\xA9"
        // becomes the two bytes C3 A9, which decode as "é".
        if (subject[i] == '\\' && i + 3 < length && subject[i + 1] == 'x') {
            const int high = hexValue(subject[i + 2]);
            const int low = hexValue(subject[i + 3]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 3;
                continue;
            }
        }
        // A backslash not followed by 'x' and two hex digits is copied unchanged.
        bytes.append(subject[i]);
    }
    appendUtf8(text, bytes.constData(), bytes.size());
}

QString CertificateListModel::rowText(int rowIndex) const
{
    QString text;
    rowText(rowIndex, text);
    return text;
}

void CertificateListModel::rowText(int rowIndex, QString& text) const
{
    const Row& row = m_rows.at(size_t(rowIndex));
    const char* line = m_content.constData() + row.lineStart;
    // The status is the line's first character, which may take several bytes in UTF-8.
    int letterLength = 1;
    // Lead bytes 0xC0–0xDF start 2-byte sequences, 0xE0–0xEF 3-byte sequences and 0xF0 and up
    // 4-byte sequences. A byte from 0x80 to 0xBF is taken as one byte.
    const auto lead = static_cast<unsigned char>(line[0]);
    if (lead >= 0xC0)
        letterLength = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;

    // Clearing with resize(0) keeps the buffer's capacity for the next row.
    text.resize(0); // keeps the capacity, so a walk over all rows reuses one buffer
    text.reserve(40 + int(row.serialLength + row.subjectLength));
    text += QLatin1String("Serial N.:  ");
    appendUtf8(text, m_content.constData() + row.serialStart, row.serialLength);
    text += QLatin1String("  Status: ");
    // The expired bit wins over the letter, just as in standing().
    if (m_expired[size_t(rowIndex)]) {
        text += QLatin1String("Expired..");
    } else if (lead < 0x80) {
        text += statusWord(QLatin1Char(line[0]));
    } else {
        const QString letter
            = QString::fromUtf8(line, std::min<qsizetype>(letterLength, row.serialStart - row.lineStart));
        // A letter that decodes to a single UTF-16 unit goes through statusWord. A surrogate pair
        // is appended as decoded.
        text += letter.size() == 1 ? statusWord(letter.at(0)) : letter;
    }
    text += QLatin1String("   Subject: ");
    appendSubject(row, text);
}

bool CertificateListModel::readRow(quint32 lineStart, quint32 lineEnd, const ExpiryCheck& expiry, LineFacts& facts) const
{
    const char* data = m_content.constData();
    // Fields 0 to 5 are separated by TABs; field 3 is the serial, field 5 the subject.
    quint32 fieldStart[6] = { lineStart, 0, 0, 0, 0, 0 };
    int field = 1;
    // The scan stops once field 5 has a start, so later TABs are left for the memchr below.
    for (quint32 i = lineStart; i < lineEnd && field < 6; ++i) {
        if (data[i] == '\t')
            fieldStart[field++] = i + 1;
    }
    // Fewer than five TABs before the LF means fewer than six fields.
    if (field < 6)
        return false;
    // The subject ends at the next TAB when there is one, otherwise at the LF.
    const void* tabAfterSubject = std::memchr(data + fieldStart[5], '\t', lineEnd - fieldStart[5]);
    const quint32 subjectEnd = tabAfterSubject ? quint32(static_cast<const char*>(tabAfterSubject) - data) : lineEnd;
    // The status letter, the serial and the subject make the row text; it is their bytes as they
    // stand when they are ASCII and the subject holds no escape.
    facts.plain = static_cast<unsigned char>(data[lineStart]) < 0x80
        && plainAsciiWithoutBackslash(data + fieldStart[3], fieldStart[4] - fieldStart[3])
        && plainAsciiWithoutBackslash(data + fieldStart[5], subjectEnd - fieldStart[5]);
    // Field 1 is the end date.
    const QByteArrayView end(data + fieldStart[1], fieldStart[2] - 1 - fieldStart[1]);
    // Expiry is judged from the status letter together with the end date, against the load time.
    facts.expired = expiry.isExpired(data[lineStart], end);
    // Only a V row that has not already expired can count as ending soon.
    facts.endingSoon = data[lineStart] == 'V' && !facts.expired && m_soon.hasPassed(end);
    // Both the serial length and the end-date length leave out their trailing TAB.
    facts.row = Row { lineStart, fieldStart[3], fieldStart[4] - 1 - fieldStart[3], fieldStart[5],
        subjectEnd - fieldStart[5] };
    return true;
}

void CertificateListModel::load(const QString& path, const QDateTime& now)
{
    QFile file(path);
    // Every throw before beginResetModel leaves the previous rows and content untouched.
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Offsets in Row are quint32, so the file must stay below its maximum.
    if (file.size() >= qint64(std::numeric_limits<quint32>::max()))
        throw Failure(QStringLiteral("%1 is too large to be read.").arg(QDir::toNativeSeparators(path)));
    // The spare room requested is the roomForAddedBytes kept for lines that apply appends later.
    QByteArray content = readWholeFile(file, roomForAddedBytes);
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    file.close();

    // Only the text before the first CR is read.
    const qsizetype cr = content.indexOf('\r');
    // After a cut at a CR, the rows no longer match the file, and m_rowsAreFile ends up false
    // below.
    if (cr >= 0)
        content.truncate(cr);

    // The reset brackets the swap of every member, so views drop all old indexes at once.
    beginResetModel();
    m_content = std::move(content);
    // Assigning empty vectors, rather than calling clear(), also gives up the old capacity.
    m_rows = {}; // frees the room of the old rows too
    m_rowsNotPlain = {};
    m_expired = {};
    m_endingSoon = 0;
    m_loadedAt = now.toUTC();
    m_soon = ExpiryCheck(m_loadedAt.addDays(soonDays));
    const ExpiryCheck expiry(m_loadedAt);
    const char* data = m_content.constData();
    const quint32 size = quint32(m_content.size());
    // One row per LF at most: counted first, so the rows take no more room than they need and are
    // never copied while they grow; a few more are room for the certificates issued from this window.
    const size_t lineFeeds = countLineFeeds(data, size);
    m_rows.reserve(lineFeeds + roomForAddedRows);
    adviseHugePages(m_rows.data(), qint64(m_rows.capacity() * sizeof(Row)));
    m_expired.reserve(lineFeeds + roomForAddedRows);
    quint32 lineStart = 0;
    int lineNumber = 0;
    QString malformed;
    while (lineStart < size) {
        const void* lf = std::memchr(data + lineStart, '\n', size - lineStart);
        // Bytes after the final LF leave lineStart below size, which makes m_rowsAreFile false.
        if (!lf)
            break; // the last piece, after the final LF, is not a row
        const quint32 lineEnd = quint32(static_cast<const char*>(lf) - data);
        ++lineNumber;
        LineFacts facts;
        if (!readRow(lineStart, lineEnd, expiry, facts)) {
            malformed = QStringLiteral("Line %1 of %2 is not a line of a certificate database.")
                            .arg(lineNumber)
                            .arg(QDir::toNativeSeparators(path));
            // Rows read before the malformed line stay in the model. The Failure is thrown only
            // after endResetModel, so views see a finished reset.
            break;
        }
        appendRow(facts);
        lineStart = lineEnd + 1;
    }
    // Each line of the file is a row: lines told of later can be added to them.
    m_rowsAreFile = cr < 0 && malformed.isEmpty() && lineStart == size;
    endResetModel();
    if (!malformed.isEmpty())
        throw Failure(malformed);
}

void CertificateListModel::appendRow(const LineFacts& facts)
{
    // The index pushed equals the new row's position, so the list stays ascending.
    if (!facts.plain)
        m_rowsNotPlain.push_back(quint32(m_rows.size()));
    m_expired.push_back(facts.expired);
    if (facts.endingSoon)
        ++m_endingSoon;
    m_rows.push_back(facts.row);
}

int CertificateListModel::rowOfSerial(QByteArrayView serial) const
{
    const char* data = m_content.constData();
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Row& pieces = m_rows[row];
        // The lengths are compared first, so memcmp never reads past either serial.
        if (pieces.serialLength == quint32(serial.size())
            && std::memcmp(data + pieces.serialStart, serial.data(), size_t(serial.size())) == 0)
            return int(row);
    }
    return -1;
}

bool CertificateListModel::apply(const DatabaseEdit& edit)
{
    const QByteArray& lines = edit.lines;
    // The size check keeps every offset of the grown content within quint32.
    if (!m_rowsAreFile || lines.isEmpty() || !lines.endsWith('\n') || lines.contains('\r')
        || quint64(m_content.size()) + quint64(lines.size()) >= std::numeric_limits<quint32>::max())
        return false;
    int replaced = -1;
    if (!edit.replacedSerial.isEmpty()) {
        replaced = rowOfSerial(edit.replacedSerial);
        // A replacement must carry exactly one line.
        if (replaced < 0 || lines.count('\n') != 1)
            return false;
    }

    // The new lines are kept after the bytes read, and their rows point there.
    const quint32 oldSize = quint32(m_content.size());
    // Rows hold offsets, not pointers, so a reallocation during append leaves every existing Row
    // valid.
    m_content.append(lines);
    const ExpiryCheck expiry(m_loadedAt);
    std::vector<LineFacts> read;
    for (quint32 lineStart = oldSize; lineStart < quint32(m_content.size());) {
        // Every appended line ends with an LF, because `lines` ends with one, so indexOf always
        // finds it.
        const quint32 lineEnd = quint32(m_content.indexOf('\n', lineStart));
        LineFacts facts;
        if (!readRow(lineStart, lineEnd, expiry, facts)) {
            // A bad line drops all the appended bytes. No row has changed yet, so the model is as
            // it was.
            m_content.truncate(oldSize);
            return false;
        }
        read.push_back(facts);
        lineStart = lineEnd + 1;
    }

    if (replaced >= 0) {
        const size_t row = size_t(replaced);
        const LineFacts& facts = read.front();
        LineFacts old;
        // The old line's bytes are still in m_content, because only the Row moves to the new line.
        // Re-reading them tells whether that row was counted as ending soon.
        readRow(m_rows[row].lineStart, quint32(m_content.indexOf('\n', m_rows[row].lineStart)), expiry, old);
        m_endingSoon += int(facts.endingSoon) - int(old.endingSoon);
        m_expired[row] = facts.expired;
        m_rows[row] = facts.row;
        // A binary search works because m_rowsNotPlain is ascending. The erase or insert below
        // keeps it that way.
        const auto notPlain = std::lower_bound(m_rowsNotPlain.begin(), m_rowsNotPlain.end(), quint32(row));
        const bool listed = notPlain != m_rowsNotPlain.end() && *notPlain == quint32(row);
        if (listed && facts.plain)
            m_rowsNotPlain.erase(notPlain);
        else if (!listed && !facts.plain)
            m_rowsNotPlain.insert(notPlain, quint32(row));
        emit dataChanged(index(replaced), index(replaced));
        return true;
    }
    // The new rows take indexes from the old count up to the old count plus the number read, minus
    // one.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + read.size()) - 1);
    for (const LineFacts& facts : read)
        appendRow(facts);
    endInsertRows();
    return true;
}
