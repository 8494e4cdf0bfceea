#include "gui/CertificateListController.h"

#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/database/CertificateListModel.h"
#include "core/database/CertificateSearch.h"
#include "core/database/DatabaseWatcher.h"
#include "core/database/RowText.h"
#include "gui/CertificateListMarks.h"
#include "gui/Toolkit.h"

#include <QItemSelectionModel>
#include <QListView>

CertificateListController::CertificateListController(CertificateAuthority& ca, Toolkit& toolkit, QListView& view,
    QObject* parent)
    : QObject(parent)
    , m_ca(ca)
    , m_toolkit(toolkit)
    , m_view(view)
    , m_model(new CertificateListModel(this))
    , m_watcher(new DatabaseWatcher(ca.session().folder.root(), this))
{
    m_view.setModel(m_model);
    m_view.setItemDelegate(new CertificateListMarks(&m_view));
    connect(m_view.selectionModel(), &QItemSelectionModel::currentChanged, this,
        &CertificateListController::rememberSelection);
    connect(m_watcher, &DatabaseWatcher::changed, this, &CertificateListController::followDatabase);
}

bool CertificateListController::hasSelectedRow() const
{
    return !m_view.selectionModel()->selectedIndexes().isEmpty();
}

void CertificateListController::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    const bool alreadyCurrent = m_view.currentIndex() == index;
    m_view.setCurrentIndex(index); // runs rememberSelection when the current row changes
    m_view.scrollTo(index);
    if (alreadyCurrent)
        rememberSelection();
}

void CertificateListController::rememberSelection()
{
    const QModelIndex current = m_view.currentIndex();
    if (!current.isValid())
        return; // the list was refilled: the values keep describing the last selection
    m_selection = { RowText::serial(m_model->rowText(current.row())), current.row() };
}

void CertificateListController::reload()
{
    // The file read holds every change told of so far.
    m_ca.takeDatabaseEdits();
    // Taken before the file is read, so that a change made while it is read is seen.
    const DatabaseWatcher::State state = m_watcher->current();
    m_model->load(m_ca.session().path(QString::fromLatin1(WorkFiles::index)));
    m_watcher->setShown(state);
    emit reloaded();
}

void CertificateListController::showOwnChanges()
{
    const QList<DatabaseEdit> edits = m_ca.takeDatabaseEdits();
    if (edits.isEmpty()) {
        reload();
        return;
    }
    // Each edit must start from the database the list shows, or the file is read again.
    DatabaseWatcher::State shown = m_watcher->shown();
    for (const DatabaseEdit& edit : edits) {
        if (edit.before != shown || !m_model->apply(edit)) {
            reload();
            return;
        }
        shown = edit.after;
    }
    m_watcher->setShown(shown);
    // As after a refill, no row is selected (the selection values stay, as a refill leaves them).
    m_view.selectionModel()->reset();
    emit rowsChanged();
}

bool CertificateListController::followOwnChanges()
{
    try {
        showOwnChanges();
        return true;
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
        return false;
    }
}

void CertificateListController::update()
{
    try {
        reload();
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
    }
}

void CertificateListController::followDatabase()
{
    // The list follows once the pending operation has ended.
    if (m_ca.isBusy() || !m_watcher->changedSinceShown())
        return;
    try {
        reload();
    } catch (const Failure&) {
        // A database another program is writing may read short for a moment: the next change reads it.
    }
}

void CertificateListController::find()
{
    const QString text = m_toolkit.inputBox(QStringLiteral("Insert a string, like the Common Name, to search:"),
        QStringLiteral("Find a certificates ..."));
    const int rows = m_model->count();
    const CertificateSearch::RowFinder finder(*m_model, text);
    bool found = false;
    for (int row = finder.next(0, rows); row >= 0; row = finder.next(row + 1, rows)) {
        found = true;
        selectRow(row);
        const int answer = m_toolkit.messageBox(QStringLiteral("Certificate found !\r\nStop the search ?"),
            MsgBox::YesNo | MsgBox::Information, QStringLiteral("Find next"));
        if (answer == MsgBox::Yes)
            return;
    }
    if (!found)
        m_toolkit.messageBox(
            QStringLiteral("Certificate not found !"), MsgBox::Information, QStringLiteral("Not found"));
}
