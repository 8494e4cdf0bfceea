#pragma once

#include "core/database/CertificateListModel.h"

#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <array>
#include <vector>

namespace CertificateSearch {

// Finds the rows whose whole text contains a text, letters compared without regard to case exactly
// as QString::contains(text, Qt::CaseInsensitive) compares them. Made once per search, then asked
// for the next find as often as needed.
//
// A row text is "Serial N.:  " + serial + "  Status: " + status word + "   Subject: " + subject, so
// a find either lies wholly in the subject or touches the labels before it. Each row's subject bytes
// are scanned as grep scans a file (case-insensitive Boyer-Moore-Horspool), and the labels, the serial,
// the status word (its letter's, or "Expired.." for an expired row) and the subject's first bytes are
// run through a matching automaton; both read the database bytes in one pass, in file order. No row
// text is made, except for the few rows whose text is not their bytes (UTF-8 subjects written with
// OpenSSL's \xHH escapes), which are compared as made.
class RowFinder {
public:
    RowFinder(const CertificateListModel& model, QStringView text);

    // The first row from `fromRow` up to (not including) `endRow` whose text contains the text;
    // -1 when none does. An empty text is contained in every row.
    int next(int fromRow, int endRow) const;

private:
    enum class Way {
        EveryRow, // the empty text, or a text within a label every row has
        Bytes, // a text whose letters all fold to ASCII: the byte scan and the automaton
        RowsNotPlain, // a text no ASCII row can hold: only the other rows are compared
        RowTexts, // a very long text: every row's text compared as made
    };
    using State = unsigned char;
    static constexpr int longestByteText = 200; // states must fit a State

    void buildAutomaton();
    std::vector<State> stateAfter(const char* piece) const;
    State step(int state, unsigned char byte) const { return m_automaton[size_t(state) * 128 + byte]; }
    bool labelsMatch(const CertificateListModel::Row& row, const unsigned char* data, bool expired) const;
    bool subjectMatches(const CertificateListModel::Row& row, const unsigned char* data) const;
    bool rowTextMatches(int row) const;

    const CertificateListModel& m_model;
    QStringMatcher m_matcher; // case-insensitive, on row texts as made
    mutable QString m_rowText;
    Way m_way = Way::EveryRow;

    // The byte way. The text, case-folded, in bytes; a state is how many of its first bytes the bytes
    // read last spell; reaching the text's length is a find.
    QByteArray m_needle;
    int m_length = 0;
    std::vector<State> m_automaton; // [state * 128 + byte]
    State m_afterSerialLabel = 0; // from the row's start through "Serial N.:  "
    std::vector<State> m_afterStatusLabel; // [state before "  Status: "]
    std::array<std::vector<State>, 4> m_afterWord; // "Valid....", "Expired..", "Revoked..", "Suspend.."
    std::vector<State> m_afterSubjectLabel; // [state before "   Subject: "]
    std::array<unsigned char, 256> m_shift {}; // how far the byte scan moves on, by the last byte seen
};

// The first row from `fromRow` up to (not including) `endRow` whose whole text contains `text`,
// letters compared without regard to case; -1 when none does. An empty `text` is contained in every
// row. (One RowFinder::next; a walk over several finds keeps one RowFinder.)
int findRow(const CertificateListModel& model, QStringView text, int fromRow, int endRow);

} // namespace CertificateSearch
