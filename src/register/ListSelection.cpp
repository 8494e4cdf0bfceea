/*
 * Reads the text of the main list's selected row, and moves the current row to a given one.
 */
#include "ListSelection.h"

#include "CertificateListModel.h"
#include "app/Main.h"

#include <QItemSelectionModel>
#include <QListView>

namespace ListSelection {

QString selectedRowText(const Main& main)
{
    const QModelIndexList selected = main.certificati->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    return main.certificates().rowText(selected.constFirst().row());
}

void selectRow(Main& main, int row)
{
    const QModelIndex index = main.certificates().index(row, 0);
    const bool alreadyCurrent = main.certificati->currentIndex() == index;
    main.certificati->setCurrentIndex(index); // runs certificati_Click when the current row changes
    main.certificati->scrollTo(index);
    // Setting the row that is already current emits no change, so certificati_Click is called
    // directly to refresh the selection data.
    if (alreadyCurrent)
        main.certificati_Click();
}

} // namespace ListSelection
