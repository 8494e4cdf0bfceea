/*
 * Builds one record per database line by loading the file into a CertificateListModel and reading
 * each row's bytes and text. Any Failure from the load reaches the caller.
 */
#include "core/database/CertificateRecords.h"

#include "core/database/CertificateListModel.h"
#include "core/database/ExpiryCheck.h"

namespace CertificateRecords
{

QList<CertificateRecord> read(const QString& indexPath)
{
    CertificateListModel model;
    model.load(indexPath);
    const QByteArrayView content = model.content();
    const QString subjectLabel = QStringLiteral("   Subject: ");
    QList<CertificateRecord> records;
    records.reserve(model.count());
    for (int row = 0; row < model.count(); ++row) {
        const CertificateListModel::Row& pieces = model.rows()[size_t(row)];
        CertificateRecord record;
        record.rowText = model.rowText(row);
        record.serial = QString::fromLatin1(content.sliced(pieces.serialStart, pieces.serialLength));
        // The model's expired bit turns V or S into 'E'.
        record.status = model.isExpired(row) ? 'E' : content.at(pieces.lineStart);
        const qsizetype subjectAt = record.rowText.indexOf(subjectLabel);
        // The subject is cut from the finished row text, so OpenSSL's escapes are already undone.
        record.subject = subjectAt < 0 ? QString() : record.rowText.mid(subjectAt + subjectLabel.size());
        // Fields 2 and 3: the end date, then the revocation date with its reason after a comma.
        const QList<QByteArray> fields
            = content.sliced(pieces.lineStart, pieces.serialStart - pieces.lineStart).toByteArray().split('\t');
        if (fields.size() >= 3) {
            record.notAfter = ExpiryCheck::timeOf(fields.at(1));
            const QList<QByteArray> revocation = fields.at(2).split(',');
            // An empty revocation field leaves revokedAt invalid.
            if (!revocation.constFirst().isEmpty())
                record.revokedAt = ExpiryCheck::timeOf(revocation.constFirst());
            if (revocation.size() > 1)
                record.reason = QString::fromLatin1(revocation.at(1));
        }
        records << record;
    }
    return records;
}

} // namespace CertificateRecords
