/*
 * Checks and searches OpenSSL's CA database text without running OpenSSL. parse walks index.txt
 * content line by line and stops at the first line that breaks the format, recording only that
 * problem. findLine instead streams the file in 1 MiB pieces and matches on the serial field
 * alone. findLine and nextSerial pass serials through canonicalSerial, so "1", "01" and "001" meet
 * as one value and a new serial has OpenSSL's form.
 */
#include "core/database/CaDatabase.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace CaDatabase {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool isHex(const QByteArray& text)
{
    // An empty text is not hexadecimal, so an empty serial field or an empty serial.txt line
    // fails.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHexDigit);
}

} // namespace

QByteArrayView field(QByteArrayView line, int index)
{
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        // Each pass skips one TAB; running out of TABs before `index` means the field does not
        // exist, for example field 6 of a six-field line.
        const qsizetype tab = line.indexOf('\t', start);
        if (tab < 0)
            return {};
        start = tab + 1;
    }
    const qsizetype tab = line.indexOf('\t', start);
    // The last field has no TAB after it and runs to the line's end.
    return line.sliced(start, (tab < 0 ? line.size() : tab) - start);
}

qsizetype firstDifference(QByteArrayView a, QByteArrayView b)
{
    constexpr qsizetype block = 4096;
    const qsizetype size = std::min(a.size(), b.size());
    qsizetype at = 0;
    // Whole 4096-byte blocks are compared by memcmp until one differs; the byte loop then finds
    // the exact spot inside that block or in the remainder.
    while (at + block <= size && std::memcmp(a.data() + at, b.data() + at, block) == 0)
        at += block;
    while (at < size && a.at(at) == b.at(at))
        ++at;
    return at;
}

Content parse(const QByteArray& content)
{
    Content result;
    qsizetype start = 0;
    int number = 0;
    while (start < content.size()) {
        // Line numbers count from 1 for the problem text.
        ++number;
        const qsizetype end = content.indexOf('\n', start);
        // Content must end in LF; trailing bytes without one mean a cut-short file, even when they
        // would form a valid line.
        if (end < 0) {
            result.problem = QStringLiteral("line %1 has no line end: the file was cut short").arg(number);
            return result;
        }
        Line line;
        line.bytes = content.mid(start, end - start);
        start = end + 1;
        const QByteArrayList fields = line.bytes.split('\t');
        // split keeps empty fields, so two TABs in a row still count as a field.
        if (fields.size() != 6) {
            result.problem = QStringLiteral("line %1 has %2 fields instead of 6").arg(number).arg(fields.size());
            return result;
        }
        const QByteArray& status = fields.at(0);
        // The status must be exactly one byte among V, R, E and S.
        if (status.size() != 1 || !QByteArrayLiteral("VRES").contains(status.at(0))) {
            result.problem = QStringLiteral("line %1 has no valid status letter").arg(number);
            return result;
        }
        if (!isHex(fields.at(3))) {
            result.problem = QStringLiteral("line %1 has no valid serial number").arg(number);
            return result;
        }
        line.status = status.at(0);
        line.serial = fields.at(3);
        result.lines.append(line);
    }
    return result;
}

namespace {

QByteArrayView withoutLeadingZeros(QByteArrayView digits)
{
    while (!digits.isEmpty() && digits.front() == '0')
        digits = digits.sliced(1);
    return digits;
}

// The line when its fourth field is the serial `digits` (leading zeros removed); the line's status
// and serial are filled in.
std::optional<Line> lineWithSerial(QByteArrayView line, QByteArrayView digits)
{
    qsizetype fieldStart = 0;
    for (int field = 0; field < 3; ++field) {
        const qsizetype tab = line.indexOf('\t', fieldStart);
        if (tab < 0)
            return std::nullopt;
        fieldStart = tab + 1;
    }
    qsizetype fieldEnd = line.indexOf('\t', fieldStart);
    if (fieldEnd < 0)
        fieldEnd = line.size();
    const QByteArrayView serial = line.sliced(fieldStart, fieldEnd - fieldStart);
    const QByteArrayView significant = withoutLeadingZeros(serial);
    // Compared without leading zeros and ignoring case, so "00ab" in the file matches a search for
    // "AB"; for serial zero both sides are empty and match.
    if (significant.size() != digits.size() || qstrnicmp(significant.data(), digits.data(), digits.size()) != 0)
        return std::nullopt;
    Line found;
    found.bytes = line.toByteArray();
    // The status is the line's first byte as it stands; unlike parse, nothing else in the line is
    // checked.
    found.status = line.isEmpty() ? char(0) : line.front();
    found.serial = serial.toByteArray();
    return found;
}

} // namespace

std::optional<Line> findLine(const QString& path, const QByteArray& serial)
{
    // A non-hexadecimal serial can match nothing, so the file is not opened.
    const QByteArray wanted = canonicalSerial(serial);
    if (wanted.isEmpty())
        return std::nullopt;
    const QByteArrayView digits = withoutLeadingZeros(wanted);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 pieceSize = 1 << 20;
    QByteArray buffer;
    qsizetype kept = 0; // bytes of a line begun in the previous piece
    while (true) {
        // The buffer holds the unfinished line carried from the previous piece, followed by up to
        // one new piece; a line longer than a piece keeps the buffer growing until its LF arrives.
        buffer.resize(kept + pieceSize);
        const qint64 read = file.read(buffer.data() + kept, pieceSize);
        if (read < 0)
            return std::nullopt;
        const qsizetype filled = kept + read;
        // A read of 0 bytes is end of file; only then may the bytes after the last LF be taken as
        // a line.
        const bool last = read == 0;
        qsizetype start = 0;
        while (start < filled) {
            const void* lineFeed = std::memchr(buffer.constData() + start, '\n', size_t(filled - start));
            // Without an LF and with more to read, the partial line is kept for the next round.
            if (!lineFeed && !last)
                break;
            const qsizetype end = lineFeed ? static_cast<const char*>(lineFeed) - buffer.constData() : filled;
            if (std::optional<Line> found = lineWithSerial(QByteArrayView(buffer).sliced(start, end - start), digits))
                return found;
            start = end + 1;
        }
        if (last)
            return std::nullopt;
        kept = filled - start;
        // The unfinished line moves to the buffer's start, where the next read appends to it.
        std::memmove(buffer.data(), buffer.constData() + start, size_t(kept));
    }
}

QByteArray serialOf(const QByteArray& content)
{
    QByteArray serial = content;
    // Exactly one line end is removed; "0A\n\n" leaves "0A\n", which is not hexadecimal and gives
    // "".
    if (serial.endsWith("\r\n"))
        serial.chop(2);
    else if (serial.endsWith('\n'))
        serial.chop(1);
    else
        return {};
    return isHex(serial) ? serial : QByteArray();
}

bool isAttributeFile(const QByteArray& content)
{
    // The content must end in LF; after removing it and splitting on LF, an empty line in the
    // middle has no "=" and fails the check.
    if (content.isEmpty() || !content.endsWith('\n'))
        return false;
    QByteArray body = content;
    body.chop(1);
    const QByteArrayList lines = body.split('\n');
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) { return line.contains('='); });
}

QByteArray canonicalSerial(const QByteArray& hex)
{
    if (!isHex(hex))
        return {};
    QByteArray digits = hex.toUpper();
    qsizetype zeros = 0;
    // Leading zeros are removed but the last digit is kept, so "000" becomes "0".
    while (zeros < digits.size() - 1 && digits.at(zeros) == '0')
        ++zeros;
    digits.remove(0, zeros);
    // Padded to an even number of digits: "ABC" becomes "0ABC", and "0" becomes "00".
    if (digits.size() % 2 != 0)
        digits.prepend('0');
    return digits;
}

QByteArray nextSerial(const QByteArray& hex)
{
    QByteArray digits = canonicalSerial(hex);
    if (digits.isEmpty())
        return {};
    // Adds one from the last digit, carrying over every F.
    qsizetype i = digits.size() - 1;
    for (; i >= 0; --i) {
        const char c = digits.at(i);
        // An F becomes 0 and the carry moves left; 9 jumps to A because the ASCII letters do not
        // follow the digits.
        if (c == 'F') {
            digits[i] = '0';
            continue;
        }
        digits[i] = c == '9' ? 'A' : char(c + 1);
        break;
    }
    // Every digit was F: "FF" became "00", a 1 in front gives "100", and canonicalSerial pads it
    // to "0100".
    if (i < 0)
        digits.prepend('1');
    return canonicalSerial(digits);
}

} // namespace CaDatabase
