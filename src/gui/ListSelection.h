#pragma once

#include <QString>

class MainWindow;

// The main window's certificate list as the handlers see it.
namespace ListSelection {

// The text of the row selected in the list; "" when no row is selected.
QString selectedRowText(const MainWindow& main);

// Selects the row at `row` as a click would, so the row click handler runs and the selection values
// describe it (also when that row was already the current one).
void selectRow(MainWindow& main, int row);

} // namespace ListSelection
