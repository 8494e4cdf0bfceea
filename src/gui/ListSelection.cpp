/*
 * Reads and sets the main window's selected certificate row through its list view and certificate
 * model.
 */
#include "gui/ListSelection.h"

#include "core/database/CertificateListModel.h"
#include "gui/MainWindow.h"

#include <QItemSelectionModel>
#include <QListView>

namespace ListSelection {

QString selectedRowText(const MainWindow& main)
{
    const QModelIndexList selected = main.certificateList->selectionModel()->selectedIndexes();
    // No selection gives an empty string; with several selected indexes, the first one's row is
    // used.
    if (selected.isEmpty())
        return {};
    return main.certificates().rowText(selected.constFirst().row());
}

void selectRow(MainWindow& main, int row)
{
    const QModelIndex index = main.certificates().index(row, 0);
    // Checked before the change: making the current row current again changes nothing, so
    // selectCertificate is then called directly.
    const bool alreadyCurrent = main.certificateList->currentIndex() == index;
    main.certificateList->setCurrentIndex(index); // runs selectCertificate when the current row changes
    main.certificateList->scrollTo(index);
    if (alreadyCurrent)
        main.selectCertificate();
}

} // namespace ListSelection
