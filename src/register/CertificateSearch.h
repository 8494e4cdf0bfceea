#pragma once

#include <QStringView>

class CertificateListModel;

namespace CertificateSearch {

// The first row from `fromRow` up to (not including) `endRow` whose whole text contains `text`,
// letters compared without regard to case; -1 when none does. An empty `text` is contained in every
// row. One pass over the rows, each row's text made in one reused buffer.
int findRow(const CertificateListModel& model, QStringView text, int fromRow, int endRow);

} // namespace CertificateSearch
