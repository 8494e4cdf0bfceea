#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>

#include "core/database/DatabaseEdit.h"
#include "core/database/ExpiryCheck.h"

#include <vector>

// The rows of the certificate list, read from OpenSSL's CA database (index.txt). The file's bytes
// are kept as read and each row text is made when it is asked for, so a database of a million lines
// costs little more than its own size and shows at once in a view with uniform rows.
//
// Row text: "Serial N.:  " + serial + "  Status: " + status word + "   Subject: " + subject.
// Each row also tells its end date (tooltip and accessible description) and its standing (StandingRole),
// both made from the row's bytes when asked for.
class CertificateListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // What a row's certificate is at the time of the load, for the marks of the list.
    enum class Standing { Valid, EndingSoon, Expired, Revoked, Suspended, Other };
    // data() gives a row's Standing as an int for this role.
    static constexpr int StandingRole = Qt::UserRole + 1;
    // A valid certificate that ends within this many days of the load is ending soon.
    static constexpr int soonDays = 30;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString rowText(int row) const;
    // The same text written into `text`, whose memory is reused: for walks over every row.
    void rowText(int row, QString& text) const;
    int count() const { return int(m_rows.size()); }
    // The valid certificates (V, not expired) that end within soonDays days of the load.
    int endingSoonCount() const { return m_endingSoon; }

    Standing standing(int row) const;
    // The row's end date in words with the days left, e.g. "Ends on 2027-12-13 10:00 UTC, in 365 days.":
    // its tooltip and accessible description.
    QString endNote(int row) const;
    // How far `moment` is from `now`, to the nearest day: "in 23 days", "3 days ago", "in less than a day".
    static QString fromNow(const QDateTime& now, const QDateTime& moment);

    // Replaces the rows with the database in `path`. Only the text before the first CR counts; it is
    // cut at every LF and each piece but the last is one row. Fails (Failure) when the file cannot be
    // read (the rows stay as they were) or when a piece has fewer than six TAB-separated fields (the
    // rows before that piece stay). Whether a certificate has expired is judged against `now`.
    void load(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Shows a change this program made to the database since the load (see DatabaseEdit) without
    // reading the file again: the lines added become rows at the end, a certificate's new line
    // replaces its row. False, with the rows as they were, when the rows are not every line of the
    // file (a CR, a malformed line, a last line without LF), the serial has no row, or a line does not
    // read: the caller then loads the file.
    bool apply(const DatabaseEdit& edit);

    // The status word of a status letter: "Valid....", "Expired..", "Revoked..", "Suspend..", or
    // the letter itself for any other letter.
    static QString statusWord(QChar letter);

    // Whether a row is a valid or suspended certificate whose end date had passed at load (see
    // ExpiryCheck): its status word is "Expired.." whatever its letter says.
    bool isExpired(int row) const { return m_expired[size_t(row)]; }

    // Where a row's pieces lie in the database bytes (offsets into content()). The status letter is
    // the line's first byte.
    struct Row {
        quint32 lineStart;
        quint32 serialStart;
        quint32 serialLength;
        quint32 subjectStart;
        quint32 subjectLength;
    };

    // For scans over every row without making its text (the search): the bytes read and each row's
    // pieces in them.
    QByteArrayView content() const { return m_content; }
    const std::vector<Row>& rows() const { return m_rows; }
    // The rows, ascending, whose text may differ from their bytes: a byte outside ASCII in the status
    // letter, the serial or the subject, or a backslash in them (OpenSSL's \xHH escapes). Every other
    // row's text is exactly its bytes: "Serial N.:  " + serial + "  Status: " + status word
    // + "   Subject: " + subject, the status word being that of its letter, or "Expired.." for an
    // expired row (isExpired).
    const std::vector<quint32>& rowsNotPlain() const { return m_rowsNotPlain; }

private:
    // What one line of the database makes of its row.
    struct LineFacts {
        Row row {};
        bool plain = true;
        bool expired = false;
        bool endingSoon = false;
    };
    // Room kept at each load for the rows an edit adds, so that they are not all copied for one more.
    static constexpr size_t roomForAddedRows = 64;
    static constexpr qint64 roomForAddedBytes = 64 * 1024; // for their lines

    // Reads the line of the content from `lineStart` to its LF at `lineEnd`; false when it has fewer
    // than six TAB-separated fields.
    bool readRow(quint32 lineStart, quint32 lineEnd, const ExpiryCheck& expiry, LineFacts& facts) const;
    void appendRow(const LineFacts& facts);
    // The first row whose serial is these bytes; -1 when none is.
    int rowOfSerial(QByteArrayView serial) const;
    void appendSubject(const Row& row, QString& text) const;
    QByteArrayView endDate(int row) const;

    QByteArray m_content;
    std::vector<Row> m_rows;
    std::vector<quint32> m_rowsNotPlain;
    std::vector<bool> m_expired; // one bit a row
    QDateTime m_loadedAt;
    ExpiryCheck m_soon; // "now" of the load plus soonDays
    int m_endingSoon = 0;
    bool m_rowsAreFile = false; // each line of the file read is a row
};
