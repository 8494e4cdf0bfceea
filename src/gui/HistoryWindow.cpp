/*
 * Shows the CA's journal as a read-only, filterable table in a top-level window. The constructor
 * reads every record once into a QStandardItemModel, one row per record with six text columns, and
 * puts a QSortFilterProxyModel between that model and the view. The filter box drives the proxy
 * through filter, which also refreshes the count. text and shownRows read through the proxy, so
 * they see only the rows that pass the current filter.
 */
#include "gui/HistoryWindow.h"

#include "core/safety/Journal.h"
#include "gui/Accessibility.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

HistoryWindow* HistoryWindow::open(const QString& workFolder)
{
    // The window deletes itself on close, so the returned pointer is only good while it is open.
    auto* window = new HistoryWindow(workFolder);
    window->show();
    window->activateWindow();
    return window;
}

HistoryWindow::HistoryWindow(const QString& workFolder)
    : QWidget(nullptr, Qt::Window)
    , m_model(new QStandardItemModel(this))
    , m_filter(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    // No parent was given, so the window lives apart from its opener; the two models are its
    // children and are deleted with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("History - Tessaro"));

    m_model->setHorizontalHeaderLabels({ QStringLiteral("Time (UTC)"), QStringLiteral("Face"),
                                         QStringLiteral("Operation"), QStringLiteral("Serials"),
                                         QStringLiteral("Outcome"), QStringLiteral("Message") });
    // Rows are appended in the order Journal::read gives them, and no sort is set, so the table
    // keeps that order.
    for (const Journal::Record& record : Journal::read(workFolder)) {
        QList<QStandardItem*> row;
        // Six cells per record in header order; serials are joined with commas, e.g. 12 and 13
        // become "12, 13".
        for (const QString& cell :
             { record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), record.face, record.operation,
               record.serials.join(QStringLiteral(", ")), record.outcome, record.message }) {
            auto* item = new QStandardItem(cell);
            item->setEditable(false);
            // With word wrap off, a cell cut short by its column can still be read in full from
            // the tooltip.
            item->setToolTip(cell);
            row << item;
        }
        m_model->appendRow(row);
    }
    m_filter->setSourceModel(m_model);
    // Key column -1 makes the proxy look for the filter text in every column.
    m_filter->setFilterKeyColumn(-1);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);

    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("Filter:"), this);
    filterBox = new QLineEdit(this);
    filterBox->setObjectName(QStringLiteral("filterBox"));
    filterBox->setPlaceholderText(QStringLiteral("serial, operation, face, outcome or any word"));
    filterBox->setClearButtonEnabled(true);
    filterLabel->setBuddy(filterBox);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filterBox, 1);
    layout->addLayout(filterRow);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("historyTable"));
    table->setAccessibleName(QStringLiteral("Operations of the CA"));
    table->setModel(m_filter);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Column widths are fitted once, to all rows; later filtering does not refit them.
    table->resizeColumnsToContents();
    layout->addWidget(table, 1);

    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(countLabel);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(filterBox, &QLineEdit::textChanged, this, &HistoryWindow::filter);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ filterBox, table, closeButton });
    Accessibility::escapeCloses(this);
    // Run once so the count reads "M of M entries" before anything is typed.
    filter();
    // Starts the view at the last rows appended.
    table->scrollToBottom();
    resize(900, 480);
}

void HistoryWindow::filter()
{
    // The trimmed text is matched literally, not as a pattern, and without regard to case; an
    // empty box keeps every row. E.g. 3 of 10 records holding "revoke" give "3 of 10 entries".
    m_filter->setFilterFixedString(filterBox->text().trimmed());
    countLabel->setText(QStringLiteral("%1 of %2 entries").arg(m_filter->rowCount()).arg(m_model->rowCount()));
}

QString HistoryWindow::text(int row, int column) const
{
    // Row and column index the proxy, so row 0 is the first row shown; an index out of range is
    // invalid and gives an empty string.
    return m_filter->index(row, column).data().toString();
}

int HistoryWindow::shownRows() const
{
    return m_filter->rowCount();
}
