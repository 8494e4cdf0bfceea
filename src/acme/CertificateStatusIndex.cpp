#include "CertificateStatusIndex.h"

#include "core/WorkFolder.h"
#include "core/database/CaDatabase.h"
#include "core/database/MappedFile.h"

#include <QDir>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <openssl/asn1.h>
#include <openssl/ocsp.h>

namespace
{

// The revocation reasons OpenSSL writes into the database (`ca -revoke -crl_reason`, `-crl_hold`,
// `-crl_compromise`, `-crl_CA_compromise`), as CRLReason codes; compared regardless of case as
// OpenSSL does.
int reasonCode(QByteArrayView word)
{
    static const std::pair<const char*, int> reasons[] = {
        { "unspecified", OCSP_REVOKED_STATUS_UNSPECIFIED },
        { "keyCompromise", OCSP_REVOKED_STATUS_KEYCOMPROMISE },
        { "CACompromise", OCSP_REVOKED_STATUS_CACOMPROMISE },
        { "affiliationChanged", OCSP_REVOKED_STATUS_AFFILIATIONCHANGED },
        { "superseded", OCSP_REVOKED_STATUS_SUPERSEDED },
        { "cessationOfOperation", OCSP_REVOKED_STATUS_CESSATIONOFOPERATION },
        { "certificateHold", OCSP_REVOKED_STATUS_CERTIFICATEHOLD },
        { "removeFromCRL", OCSP_REVOKED_STATUS_REMOVEFROMCRL },
        { "holdInstruction", OCSP_REVOKED_STATUS_CERTIFICATEHOLD },
        { "keyTime", OCSP_REVOKED_STATUS_KEYCOMPROMISE },
        { "CAkeyTime", OCSP_REVOKED_STATUS_CACOMPROMISE },
    };
    for (const auto& [name, code] : reasons)
        if (word.size() == qsizetype(std::strlen(name)) && qstrnicmp(word.data(), name, word.size()) == 0)
            return code;
    return OCSP_REVOKED_STATUS_NOSTATUS;
}

// Seconds since the epoch of a database time (YYMMDDHHMMSSZ, or YYYYMMDDHHMMSSZ from 2050 on); nothing
// when the text is not one.
std::optional<qint64> secondsOf(QByteArrayView text)
{
    if (text.size() != 13 && text.size() != 15)
        return std::nullopt;
    const QByteArray terminated = text.toByteArray();
    ASN1_TIME* time = ASN1_TIME_new();
    struct tm broken {
    };
    const bool read
        = time && ASN1_TIME_set_string(time, terminated.constData()) == 1 && ASN1_TIME_to_tm(time, &broken) == 1;
    ASN1_TIME_free(time);
    if (!read)
        return std::nullopt;
    return qint64(timegm(&broken));
}

// Calls `read` with each line of `bytes` (without its CR LF or LF); a last line without LF counts.
template<typename Read> void forEachLine(QByteArrayView bytes, Read read)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        read(line);
        start = end + 1;
    }
}

// Where two versions of the database differ, in whole lines: the lines of `before` from `start` to
// `oldEnd` became the lines of `after` from `start` to `newEnd`; the lines before and after are the same.
struct ChangedLines {
    qsizetype start = 0;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
};

ChangedLines changedLines(QByteArrayView before, QByteArrayView after)
{
    constexpr qsizetype block = 4096; // memcmp compares many bytes at a time
    const qsizetype shorter = std::min(before.size(), after.size());
    const qsizetype same = CaDatabase::firstDifference(before, after);
    // Back to the start of the line the first difference is in.
    const qsizetype start = same == 0 ? 0 : before.first(same).lastIndexOf('\n') + 1;
    qsizetype tail = 0; // bytes the same at the end of both, after `start`
    const qsizetype most = shorter - start;
    while (
        tail + block <= most
        && std::memcmp(before.data() + before.size() - tail - block, after.data() + after.size() - tail - block, block)
            == 0)
        tail += block;
    while (tail < most && before[before.size() - tail - 1] == after[after.size() - tail - 1])
        ++tail;
    // Forward to a line's start in both.
    const auto lineStart = [start](QByteArrayView bytes, qsizetype at) { return at == start || bytes[at - 1] == '\n'; };
    while (tail > 0 && !(lineStart(before, before.size() - tail) && lineStart(after, after.size() - tail))) {
        const qsizetype lineFeed = after.indexOf('\n', after.size() - tail);
        tail = lineFeed < 0 ? 0 : after.size() - lineFeed - 1;
    }
    return { start, before.size() - tail, after.size() - tail };
}

} // namespace

bool CertificateStatusIndex::Serial::operator==(const Serial& other) const
{
    return size == other.size && std::memcmp(bytes.data(), other.bytes.data(), size) == 0;
}

size_t qHash(const CertificateStatusIndex::Serial& serial, size_t seed) noexcept
{
    return qHashBits(serial.bytes.data(), serial.size, seed);
}

CertificateStatusIndex::CertificateStatusIndex(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_watcher(workFolder)
    , m_path(QDir(workFolder).filePath(QString::fromLatin1(WorkFiles::index)))
{
    connect(&m_watcher, &DatabaseWatcher::changed, this, &CertificateStatusIndex::reloadIfChanged);
    reload();
}

CertificateStatusIndex::Status CertificateStatusIndex::statusOf(QByteArrayView serial)
{
    reloadIfChanged();
    const std::optional<Serial> key = serialOf(serial);
    const auto found = key ? m_entries.constFind(*key) : m_entries.constEnd();
    if (found == m_entries.constEnd())
        return {};
    switch (found->letter) {
    case 'V':
    case 'E':
        return { State::Good, 0, -1 };
    default:
        return { State::Revoked, found->revokedAt, found->reason };
    }
}

void CertificateStatusIndex::reloadIfChanged()
{
    if (m_watcher.changedSinceShown())
        reload();
}

void CertificateStatusIndex::reload()
{
    auto file = std::make_unique<MappedFile>(m_path);
    // While OpenSSL renames the new database into place there is a moment without one: the last one
    // read stands until the new one is there.
    if (!file->exists())
        return;
    const qint64 fileTime = file->state().modifiedNanoseconds / 1000000000;
    const QByteArrayView bytes = file->bytes();
    const ChangedLines changed = m_read ? changedLines(m_read->bytes(), bytes) : ChangedLines {};
    // OpenSSL writes the whole file for every change, which adds or rewrites a line or two: only the lines
    // that differ from the version read are read, unless most of them do.
    if (m_read && (changed.oldEnd - changed.start) + (changed.newEnd - changed.start) <= bytes.size() / 2) {
        forEachLine(m_read->bytes().sliced(changed.start, changed.oldEnd - changed.start), [this](QByteArrayView line) {
            if (const std::optional<Serial> serial = serialOfHex(CaDatabase::field(line, 3)))
                m_entries.remove(*serial);
        });
        forEachLine(bytes.sliced(changed.start, changed.newEnd - changed.start),
                    [&](QByteArrayView line) { readLine(line, fileTime, m_entries); });
    } else {
        QHash<Serial, Entry> entries;
        // About 100 bytes a line: room for all of them at once instead of growing step by step.
        entries.reserve(bytes.size() / 100 + 16);
        forEachLine(bytes, [&](QByteArrayView line) { readLine(line, fileTime, entries); });
        m_entries = std::move(entries);
    }
    m_watcher.setShown(file->state());
    // The version read is kept mapped (the system's cached pages, not a copy) to be compared with the next.
    m_read = std::move(file);
    emit reloaded();
}

// status TAB expiry TAB revocation[,reason[,more]] TAB serial TAB file TAB subject; a line that does not
// read so names no certificate.
void CertificateStatusIndex::readLine(QByteArrayView line, qint64 fileTime, QHash<Serial, Entry>& entries) const
{
    if (line.size() < 2 || line.at(1) != '\t' || !QByteArrayView("VRES").contains(line.front()))
        return;
    const std::optional<Serial> serial = serialOfHex(CaDatabase::field(line, 3));
    if (!serial)
        return;
    Entry entry;
    entry.letter = line.front();
    if (entry.letter == 'R' || entry.letter == 'S') {
        const QByteArrayView revocation = CaDatabase::field(line, 2);
        const qsizetype comma = revocation.indexOf(',');
        // A revocation without a readable time was made before the file was written, at the latest.
        entry.revokedAt = secondsOf(comma < 0 ? revocation : revocation.first(comma)).value_or(fileTime);
        if (comma >= 0) {
            const QByteArrayView rest = revocation.sliced(comma + 1);
            entry.reason = qint8(reasonCode(rest.first(rest.indexOf(',') < 0 ? rest.size() : rest.indexOf(','))));
        }
        // A suspension is a revocation put on hold.
        if (entry.letter == 'S' && entry.reason == OCSP_REVOKED_STATUS_NOSTATUS)
            entry.reason = OCSP_REVOKED_STATUS_CERTIFICATEHOLD;
    }
    // Two lines of one serial: a revocation outweighs the other line.
    const auto existing = entries.constFind(*serial);
    if (existing != entries.constEnd() && (existing->letter == 'R' || existing->letter == 'S'))
        return;
    entries.insert(*serial, entry);
}

std::optional<CertificateStatusIndex::Serial> CertificateStatusIndex::serialOf(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && bytes.front() == '\0')
        bytes = bytes.sliced(1);
    if (bytes.size() > longestSerial)
        return std::nullopt;
    Serial serial;
    serial.size = quint8(bytes.size());
    std::memcpy(serial.bytes.data(), bytes.data(), size_t(bytes.size()));
    return serial;
}

std::optional<CertificateStatusIndex::Serial> CertificateStatusIndex::serialOfHex(QByteArrayView hex)
{
    if (hex.isEmpty() || hex.size() > 2 * longestSerial + 2)
        return std::nullopt;
    std::array<char, longestSerial + 1> bytes {};
    // Two digits a byte; with an odd number of digits the first stands alone in its byte.
    const char* digit = hex.data();
    const char* const end = hex.data() + hex.size();
    for (qsizetype i = 0; digit < end; ++i) {
        const char* const next = digit + ((i == 0 && hex.size() % 2) ? 1 : 2);
        unsigned value = 0;
        if (std::from_chars(digit, next, value, 16).ptr != next)
            return std::nullopt;
        bytes[size_t(i)] = char(value);
        digit = next;
    }
    return serialOf(QByteArrayView(bytes.data(), (hex.size() + 1) / 2));
}
