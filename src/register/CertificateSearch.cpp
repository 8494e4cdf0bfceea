/*
 * Searches the certificate list's row texts for a piece of text, case-insensitively, within a
 * range clipped to the model.
 */
#include "CertificateSearch.h"

#include "CertificateListModel.h"

#include <QStringMatcher>

#include <algorithm>

namespace CertificateSearch {

int findRow(const CertificateListModel& model, QStringView text, int fromRow, int endRow)
{
    // For example, fromRow -5 and endRow 100 on a 10-row model search rows 0 to 9.
    endRow = std::min(endRow, model.count());
    fromRow = std::max(fromRow, 0);
    if (fromRow >= endRow)
        return -1;
    if (text.isEmpty())
        return fromRow;
    const QStringMatcher matcher(text, Qt::CaseInsensitive);
    QString row;
    for (int i = fromRow; i < endRow; ++i) {
        model.rowText(i, row);
        if (matcher.indexIn(row) >= 0)
            return i;
    }
    return -1;
}

} // namespace CertificateSearch
