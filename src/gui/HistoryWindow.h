#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// The journal of the CA's operations (journal.jsonl) as a table: time (UTC), face, operation, serials,
// outcome and message, oldest first, with a box that keeps only the rows holding a text. Not modal,
// made anew and deleted when closed; it reads the journal once, when it opens.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    // Reads the journal of the working folder and shows a new window.
    static HistoryWindow* open(const QString& workFolder);

    QLineEdit* filterBox;
    QTableView* table;
    QLabel* countLabel; // "N of M entries"
    QPushButton* closeButton;

    // The text of a cell of the rows shown, e.g. text(0, 2) for the first row's operation.
    QString text(int row, int column) const;
    int shownRows() const;

private:
    explicit HistoryWindow(const QString& workFolder);
    void filter();

    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_filter;
};
