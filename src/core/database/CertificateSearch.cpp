#include "core/database/CertificateSearch.h"

#include "core/database/CertificateListModel.h"

#include <algorithm>
#include <cstring>

namespace CertificateSearch {

namespace {

using Row = CertificateListModel::Row;

constexpr char serialLabel[] = "Serial N.:  ";
constexpr char statusLabel[] = "  Status: ";
constexpr char subjectLabel[] = "   Subject: ";
constexpr char statusLetters[] = "VERS";
constexpr int expiredWord = 1; // "Expired..", the word of E

// ASCII letters folded as Qt folds them; every other byte stays as it is.
constexpr unsigned char fold(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; }

int wordIndex(unsigned char letter)
{
    const char* found = letter ? std::strchr(statusLetters, letter) : nullptr;
    return found ? int(found - statusLetters) : -1;
}

} // namespace

RowFinder::RowFinder(const CertificateListModel& model, QStringView text)
    : m_model(model)
    , m_matcher(text, Qt::CaseInsensitive)
{
    if (text.isEmpty())
        return; // Way::EveryRow
    // A plain row's text is ASCII, and an ASCII character folds to ASCII: such a row can contain the
    // text only when every character of the text folds to ASCII (a few outside ASCII do, like the
    // Kelvin sign to "k"). Those rows are then searched for the folded text, byte for byte.
    for (const QChar c : text) {
        const char16_t folded = c.isSurrogate() ? c.unicode() : c.toCaseFolded().unicode();
        if (folded >= 0x80) {
            m_way = Way::RowsNotPlain;
            return;
        }
        m_needle.append(char(fold(static_cast<unsigned char>(folded))));
    }
    m_length = int(m_needle.size());
    if (m_length > longestByteText) {
        m_way = Way::RowTexts;
        return;
    }
    m_way = Way::Bytes;
    buildAutomaton();
    if (m_afterSerialLabel == m_length || m_afterStatusLabel[0] == m_length || m_afterSubjectLabel[0] == m_length)
        m_way = Way::EveryRow; // the text lies within a label
}

// The automaton of Knuth, Morris and Pratt over folded ASCII bytes, as a table.
void RowFinder::buildAutomaton()
{
    const auto* needle = reinterpret_cast<const unsigned char*>(m_needle.constData());
    m_automaton.assign(size_t(m_length) * 128, 0);
    for (int byte = 0; byte < 128; ++byte)
        m_automaton[size_t(byte)] = fold(byte) == needle[0] ? 1 : 0;
    int fallback = 0;
    for (int state = 1; state < m_length; ++state) {
        for (int byte = 0; byte < 128; ++byte) {
            m_automaton[size_t(state) * 128 + size_t(byte)]
                = fold(byte) == needle[state] ? State(state + 1) : step(fallback, byte);
        }
        fallback = step(fallback, needle[state]);
    }

    m_afterSerialLabel = stateAfter(serialLabel)[0];
    m_afterStatusLabel = stateAfter(statusLabel);
    m_afterSubjectLabel = stateAfter(subjectLabel);
    for (int word = 0; word < 4; ++word) {
        const QByteArray text = CertificateListModel::statusWord(QLatin1Char(statusLetters[word])).toLatin1();
        m_afterWord[size_t(word)] = stateAfter(text.constData());
    }

    // The byte scan (Boyer, Moore and Horspool): the byte under the text's last position says how
    // far the text can move on without passing a find.
    m_shift.fill(static_cast<unsigned char>(m_length));
    for (int i = 0; i + 1 < m_length; ++i) {
        for (int byte = 0; byte < 128; ++byte) {
            if (fold(byte) == needle[i])
                m_shift[size_t(byte)] = static_cast<unsigned char>(m_length - 1 - i);
        }
    }
}

// For every state, the state after the bytes of `piece`; the text's length when a find ends in it.
std::vector<RowFinder::State> RowFinder::stateAfter(const char* piece) const
{
    std::vector<State> after(static_cast<size_t>(m_length));
    for (int start = 0; start < m_length; ++start) {
        int state = start;
        for (const char* byte = piece; *byte && state < m_length; ++byte)
            state = step(state, static_cast<unsigned char>(*byte));
        after[size_t(start)] = State(state);
    }
    return after;
}

// Whether a plain row holds a find that begins before its subject: it lies in the labels, the serial
// and the status word and the subject's first bytes (a find that reaches into the subject ends within
// its first length - 1 bytes). An expired row's status word is "Expired.." whatever its letter.
bool RowFinder::labelsMatch(const Row& row, const unsigned char* data, bool expired) const
{
    int state = m_afterSerialLabel;
    for (quint32 i = 0; i < row.serialLength; ++i) {
        state = step(state, data[row.serialStart + i]);
        if (state == m_length)
            return true;
    }
    state = m_afterStatusLabel[size_t(state)];
    if (state == m_length)
        return true;
    const unsigned char letter = data[row.lineStart];
    const int word = expired ? expiredWord : wordIndex(letter);
    state = word >= 0 ? m_afterWord[size_t(word)][size_t(state)] : step(state, letter);
    if (state == m_length)
        return true;
    state = m_afterSubjectLabel[size_t(state)];
    if (state == m_length)
        return true;
    // From state 0 on, a find would lie wholly in the subject: subjectMatches looks for those.
    const quint32 prefix = std::min<quint32>(row.subjectLength, quint32(m_length - 1));
    for (quint32 i = 0; state != 0 && i < prefix; ++i) {
        state = step(state, data[row.subjectStart + i]);
        if (state == m_length)
            return true;
    }
    return false;
}

// Whether a plain row's subject holds the text: the scan of Boyer, Moore and Horspool, letters folded.
bool RowFinder::subjectMatches(const Row& row, const unsigned char* data) const
{
    const auto* needle = reinterpret_cast<const unsigned char*>(m_needle.constData());
    const quint32 length = quint32(m_length);
    if (row.subjectLength < length)
        return false;
    const quint32 last = length - 1;
    const unsigned char* position = data + row.subjectStart;
    const unsigned char* const final = position + (row.subjectLength - length);
    while (position <= final) {
        const unsigned char end = position[last];
        if (fold(end) == needle[last]) {
            quint32 i = 0;
            while (i < last && fold(position[i]) == needle[i])
                ++i;
            if (i == last)
                return true;
        }
        position += m_shift[end];
    }
    return false;
}

bool RowFinder::rowTextMatches(int row) const
{
    m_model.rowText(row, m_rowText);
    return m_matcher.indexIn(m_rowText) >= 0;
}

int RowFinder::next(int fromRow, int endRow) const
{
    endRow = std::min(endRow, m_model.count());
    fromRow = std::max(fromRow, 0);
    if (fromRow >= endRow)
        return -1;
    switch (m_way) {
    case Way::EveryRow:
        return fromRow;
    case Way::RowTexts:
        for (int row = fromRow; row < endRow; ++row) {
            if (rowTextMatches(row))
                return row;
        }
        return -1;
    case Way::RowsNotPlain: {
        const std::vector<quint32>& notPlain = m_model.rowsNotPlain();
        for (auto row = std::lower_bound(notPlain.begin(), notPlain.end(), quint32(fromRow));
             row != notPlain.end() && int(*row) < endRow; ++row) {
            if (rowTextMatches(int(*row)))
                return int(*row);
        }
        return -1;
    }
    case Way::Bytes:
        break;
    }
    // One pass over the rows in file order, so each row's bytes are read once, while in the cache.
    const Row* rows = m_model.rows().data();
    const auto* data = reinterpret_cast<const unsigned char*>(m_model.content().data());
    const std::vector<quint32>& notPlain = m_model.rowsNotPlain();
    auto nextNotPlain = std::lower_bound(notPlain.begin(), notPlain.end(), quint32(fromRow));
    for (int row = fromRow; row < endRow; ++row) {
        if (nextNotPlain != notPlain.end() && int(*nextNotPlain) == row) {
            ++nextNotPlain;
            if (rowTextMatches(row))
                return row;
        } else if (labelsMatch(rows[row], data, m_model.isExpired(row)) || subjectMatches(rows[row], data)) {
            return row;
        }
    }
    return -1;
}

int findRow(const CertificateListModel& model, QStringView text, int fromRow, int endRow)
{
    return RowFinder(model, text).next(fromRow, endRow);
}

} // namespace CertificateSearch
