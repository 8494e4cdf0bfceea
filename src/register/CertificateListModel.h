#pragma once

#include <QAbstractListModel>
#include <QByteArray>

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
    // rows before that piece stay).
    void load(const QString& path);

    // The status word of a status letter: "Valid....", "Expired..", "Revoked..", "Suspend..", or
    // the letter itself for any other letter.
    static QString statusWord(QChar letter);

private:
    struct Row {
        quint32 lineStart;
        quint32 serialStart;
        quint32 serialLength;
        quint32 subjectStart;
        quint32 subjectLength;
    };

    void appendSubject(const Row& row, QString& text) const;

    QByteArray m_content;
    std::vector<Row> m_rows;
};
