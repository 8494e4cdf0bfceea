/*
 * Checks what an OpenSSL run that changed the CA left behind, and words what is wrong for the
 * user. The database checks compare before and after bytes that the caller holds. The file checks
 * read the working folder through contentOf or QFileInfo, and hand keys and PKCS#12 files to
 * OpenSSL. lineRevoked first tries a byte comparison that builds no list of lines, and walks the
 * lines one by one only to find the words for a failure.
 */
#include "core/safety/CaChecks.h"

#include "core/database/CaDatabase.h"
#include "core/safety/PemStructure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/openssl/OpenSsl.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace CaChecks {

namespace {

// The lines of a database text, without their LF; what follows the last LF (nothing, in a whole
// file) is no line.
QList<QByteArrayView> lineViews(QByteArrayView content)
{
    QList<QByteArrayView> lines;
    // Reserves one entry per LF, because each LF ends exactly one line; "a\nb" gives only "a".
    lines.reserve(content.count('\n'));
    qsizetype start = 0;
    for (qsizetype end = content.indexOf('\n'); end >= 0; end = content.indexOf('\n', start)) {
        lines.append(content.sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts the tabs plus one, so a line with no tab has one field and a six-field index.txt line has
// five tabs.
qsizetype fieldCount(QByteArrayView line) { return line.count('\t') + 1; }

using CaDatabase::field;

QByteArray withoutLeadingZeros(QByteArray hex)
{
    // "000A1" gives "A1"; "0" or an empty array gives an empty array.
    qsizetype zeros = 0;
    while (zeros < hex.size() && hex.at(zeros) == '0')
        ++zeros;
    return hex.mid(zeros);
}

// Whether a serial as index.txt holds it names the same number as `wanted` (upper case, no leading
// zeros).
bool sameSerial(QByteArrayView serial, const QByteArray& wanted)
{
    // Zeros are stripped on the index.txt side as well, and only a to f are folded to upper case,
    // so "00a1" matches the wanted "A1"; every other character must match exactly.
    while (!serial.isEmpty() && serial.front() == '0')
        serial = serial.sliced(1);
    if (serial.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < serial.size(); ++i) {
        const char c = serial.at(i);
        if ((c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c) != wanted.at(i))
            return false;
    }
    return true;
}

using CaDatabase::firstDifference;

QString firstLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return end < 0 ? trimmed : trimmed.left(end);
}


// Whether `after` is `before` with the line of `serial` revoked and every other byte the same. A
// database may hold a million lines: the bytes are compared where they lie, with no list of lines.
bool onlyLineRevoked(QByteArrayView before, QByteArrayView after, const QByteArray& serial, QByteArrayView& newLine)
{
    // The serial is brought to the form sameSerial expects once, before any comparison; an empty
    // result, or a database that does not end in LF, makes this comparison give up.
    const QByteArray wanted = withoutLeadingZeros(CaDatabase::canonicalSerial(serial));
    if (wanted.isEmpty() || !after.endsWith('\n'))
        return false;
    // The first byte that differs lies in the one changed line; all after that line is the same.
    const qsizetype common = firstDifference(before, after);
    // This is the start of the line holding the first difference, that is, the byte after the last
    // LF before it; it is 0 when that difference lies in the first line.
    const qsizetype lineStart = before.first(common).lastIndexOf('\n') + 1;
    // Both ends are searched from the same start, since the bytes before lineStart are equal in
    // both. Equal tails from each line's LF onward prove that no other line changed.
    const qsizetype oldEnd = before.indexOf('\n', lineStart);
    const qsizetype newEnd = after.indexOf('\n', lineStart);
    if (oldEnd < 0 || newEnd < 0 || before.sliced(oldEnd) != after.sliced(newEnd))
        return false;
    const QByteArrayView was = before.sliced(lineStart, oldEnd - lineStart);
    const QByteArrayView is = after.sliced(lineStart, newEnd - lineStart);
    // The changed line must have six fields in both versions and carry the wanted serial in field
    // 3. Its new version must read R in field 0 and hold a revocation date in field 2.
    if (fieldCount(was) != 6 || !sameSerial(field(was, 3), wanted) || fieldCount(is) != 6 || field(is, 0) != "R"
        || field(is, 2).isEmpty())
        return false;
    // Expiry, serial, file name and subject stay as they were; only status and revocation date may
    // change.
    for (int f : { 1, 3, 4, 5 }) {
        if (field(is, f) != field(was, f))
            return false;
    }
    // Includes the trailing LF and points into `after`, so it is valid only as long as the
    // caller's buffer lives.
    newLine = after.sliced(lineStart, newEnd + 1 - lineStart);
    return true;
}
} // namespace

QByteArray contentOf(const Session& session, const QString& relative, bool* exists)
{
    QFile file(session.path(relative));
    // A file that cannot be opened reads as empty; `exists` lets a caller tell that case from a
    // file that is really empty.
    const bool opened = file.open(QIODevice::ReadOnly);
    if (exists)
        *exists = opened;
    return opened ? file.readAll() : QByteArray();
}

QString sameContent(const Session& session, const QString& copy, const QString& original)
{
    bool copyExists = false;
    const QByteArray copied = contentOf(session, copy, &copyExists);
    if (!copyExists)
        return QStringLiteral("%1 was not written.").arg(copy);
    if (copied.isEmpty())
        return QStringLiteral("%1 is empty.").arg(copy);
    // The original is read without an existence flag, so a missing original reads as empty and
    // differs from the copy, which is not empty by now.
    if (copied != contentOf(session, original))
        return QStringLiteral("%1 is not the same as %2.").arg(copy, original);
    return {};
}

QString readable(const Session& session, Kind kind, const QString& relative, const QString& password)
{
    const QFileInfo info(session.path(relative));
    if (!info.isFile())
        return QStringLiteral("%1 was not written.").arg(relative);
    if (info.size() == 0)
        return QStringLiteral("%1 is empty.").arg(relative);

    // Certificates and revocation lists are judged by their PEM structure alone, with no OpenSSL
    // run and no password.
    if (kind == Kind::Certificate || kind == Kind::RevocationList) {
        const bool certificate = kind == Kind::Certificate;
        const QString problem = PemStructure::signedObjectProblem(contentOf(session, relative),
            certificate ? QByteArrayLiteral("CERTIFICATE") : QByteArrayLiteral("X509 CRL"));
        if (problem.isEmpty())
            return {};
        return QStringLiteral("%1 is not a whole %2: %3.")
            .arg(relative, certificate ? QStringLiteral("certificate") : QStringLiteral("revocation list"), problem);
    }

    // A key or a PKCS#12 file is whole when it opens with its password: OpenSSL opens it.
    const bool key = kind == Kind::PrivateKey;
    const QString what = key ? QStringLiteral("a private key") : QStringLiteral("a PKCS#12 file");
    // The password reaches OpenSSL on standard input through -passin stdin, and -noout makes
    // OpenSSL only read the file.
    const QStringList arguments = { key ? QStringLiteral("pkey") : QStringLiteral("pkcs12"), QStringLiteral("-in"),
        relative, QStringLiteral("-noout"), QStringLiteral("-passin"), QStringLiteral("stdin") };
    const ProcessResult result
        = OpenSsl::run(session, arguments, OpenSsl::passwordInput(password));
    if (result.succeeded())
        return {};
    // Only the first line of OpenSSL's detail is kept, so the message stays one sentence; with no
    // detail, the sentence ends in a full stop.
    const QString reason = firstLine(result.failureDetail());
    return QStringLiteral("OpenSSL cannot read %1 as %2%3").arg(relative, what,
        reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
}

QString endedByItself(const ProcessResult& result)
{
    if (!result.started)
        return QStringLiteral("OpenSSL could not be started.");
    if (result.timedOut || result.crashed)
        return QStringLiteral("The OpenSSL run did not end by itself, so what it wrote cannot be trusted.");
    return {};
}

QString oneLineAdded(QByteArrayView before, QByteArrayView after, const QByteArray& serial)
{
    // The old content must be an exact prefix of the new one. Only the part after it is parsed, so
    // a database of 2 lines that now has 3 yields one added line.
    if (!after.startsWith(before))
        return QStringLiteral("index.txt no longer holds every line it held before the run.");
    const CaDatabase::Content added = CaDatabase::parse(after.sliced(before.size()).toByteArray());
    if (!added.problem.isEmpty())
        return QStringLiteral("The new line of index.txt is not whole: %1.").arg(added.problem);
    if (added.lines.size() != 1)
        return QStringLiteral("index.txt has %1 new lines instead of one.").arg(added.lines.size());
    const CaDatabase::Line& line = added.lines.first();
    // Both serials pass through canonicalSerial before they are compared, so the comparison does
    // not depend on how each side spells the number.
    if (line.status != 'V' || CaDatabase::canonicalSerial(line.serial) != CaDatabase::canonicalSerial(serial))
        return QStringLiteral("The new line of index.txt is not that of the valid certificate %1.")
            .arg(QString::fromLatin1(serial));
    return {};
}

QString lineRevoked(QByteArrayView before, QByteArrayView after, const QByteArray& serial, QByteArrayView* newLine)
{
    QByteArrayView line;
    // When the changed bytes prove the revocation, the line walk below is skipped.
    if (onlyLineRevoked(before, after, serial, line)) {
        if (newLine)
            *newLine = line;
        return {};
    }
    // Something else is wrong: the lines are compared one by one to say what.
    const QList<QByteArrayView> old = lineViews(before);
    // Checked before the split, because lineViews would silently drop an unterminated last piece.
    if (!after.isEmpty() && !after.endsWith('\n'))
        return QStringLiteral("index.txt was cut short.");
    const QList<QByteArrayView> now = lineViews(after);
    if (now.size() != old.size())
        return QStringLiteral("index.txt has a different number of lines: %1 instead of %2.")
            .arg(now.size())
            .arg(old.size());
    // canonical decides whether any line can be the target; wanted is what sameSerial compares
    // against.
    const QByteArray canonical = CaDatabase::canonicalSerial(serial); // empty when no hexadecimal number
    const QByteArray wanted = withoutLeadingZeros(canonical);
    bool found = false;
    for (qsizetype i = 0; i < old.size(); ++i) {
        const QByteArrayView was = old.at(i);
        // With no usable serial no line is a target, so any change is reported, and a database
        // that did not change ends in "no line".
        const bool target = !canonical.isEmpty() && fieldCount(was) == 6 && sameSerial(field(was, 3), wanted);
        if (!target) {
            if (now.at(i) != was)
                return QStringLiteral("Line %1 of index.txt changed, though it is not the revoked certificate's.")
                    .arg(i + 1);
            continue;
        }
        const QByteArrayView is = now.at(i);
        // The same rule as in onlyLineRevoked, applied to each line of the serial. Several revoked
        // lines of one serial all pass here, and such a success leaves `newLine` untouched.
        bool same = fieldCount(is) == 6 && field(is, 0) == "R" && !field(is, 2).isEmpty();
        for (int f : { 1, 3, 4, 5 })
            same = same && field(is, f) == field(was, f);
        if (!same)
            return QStringLiteral("The line of certificate %1 in index.txt does not read revoked.")
                .arg(QString::fromLatin1(serial));
        found = true;
    }
    if (!found)
        return QStringLiteral("index.txt has no line for certificate %1.").arg(QString::fromLatin1(serial));
    return {};
}

QString unchanged(QByteArrayView before, QByteArrayView after)
{
    return after == before ? QString() : QStringLiteral("index.txt changed, though the run must leave it as it was.");
}

QString attributesWhole(const Session& session)
{
    bool exists = false;
    const QByteArray content = contentOf(session, QString::fromLatin1(WorkFiles::attributes), &exists);
    // A missing attribute file passes; only one that exists must be whole.
    return !exists || CaDatabase::isAttributeFile(content) ? QString() : QStringLiteral("index.txt.attr is not whole.");
}

QString serialMovedOnByOne(const QByteArray& before, const QByteArray& afterContent)
{
    const QByteArray after = CaDatabase::serialOf(afterContent);
    if (after.isEmpty())
        return QStringLiteral("serial.txt holds no serial number.");
    // Only the new value is passed through canonicalSerial, while nextSerial(before) is compared
    // as it is returned.
    if (CaDatabase::canonicalSerial(after) != CaDatabase::nextSerial(before))
        return QStringLiteral("serial.txt holds %1 instead of %2.")
            .arg(QString::fromLatin1(after), QString::fromLatin1(CaDatabase::nextSerial(before)));
    return {};
}

} // namespace CaChecks
