#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>

#include <vector>

// The rows of the certificate list, read from OpenSSL's CA database (index.txt). The file's bytes
// are kept as read and each row text is made when it is asked for, so a database of a million lines
// costs little more than its own size and shows at once in a view with uniform rows.
//
// Row text: "Serial N.:  " + serial + "  Status: " + status word + "   Subject: " + subject.
class CertificateListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString rowText(int row) const;
    // The same text written into `text`, whose memory is reused: for walks over every row.
    void rowText(int row, QString& text) const;
    int count() const { return int(m_rows.size()); }

    // Replaces the rows with the database in `path`. Only the text before the first CR counts; it is
    // cut at every LF and each piece but the last is one row. Fails (Failure) when the file cannot be
    // read (the rows stay as they were) or when a piece has fewer than six TAB-separated fields (the
    // rows before that piece stay). Whether a certificate has expired is judged against `now`.
    void load(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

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
    void appendSubject(const Row& row, QString& text) const;

    QByteArray m_content;
    std::vector<Row> m_rows;
    std::vector<quint32> m_rowsNotPlain;
    std::vector<bool> m_expired; // one bit a row
};
