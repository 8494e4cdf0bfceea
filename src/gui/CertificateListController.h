#pragma once

#include <QObject>
#include <QString>

class CertificateAuthority;
class CertificateListModel;
class DatabaseWatcher;
class QListView;
class Toolkit;

// The row of the certificate list the user selected last: its serial and position. Kept when the
// list is refilled; the window's own state, never the core's.
struct CertificateSelection {
    QString serial;
    int row = -1;
};

// The main window's certificate list as it follows the database (index.txt): filled from the file,
// told of the changes the window's own operations made (CertificateAuthority::takeDatabaseEdits), and
// read again when another program (the command line, the ACME server) changes the file. It keeps the
// row the user selected, and finds a certificate by a text of its row.
class CertificateListController : public QObject {
    Q_OBJECT
public:
    CertificateListController(CertificateAuthority& ca, Toolkit& toolkit, QListView& view, QObject* parent = nullptr);

    CertificateListModel& model() const { return *m_model; }
    CertificateSelection& selection() { return m_selection; }
    const CertificateSelection& selection() const { return m_selection; }
    // Whether a row of the list is selected now (a refill selects none).
    bool hasSelectedRow() const;
    // Selects the row at `row` as a click would, so that the selection describes it (also when that
    // row was already the current one).
    void selectRow(int row);

    // Refills the list from index.txt; a failure (Failure) passes to the caller.
    void reload();
    // After an operation of this window: shows what it changed in the database from what it told when
    // the list shows the database it began from, else reloads the list. A failure passes to the caller.
    void showOwnChanges();
    // showOwnChanges(), a failure said in a box; false then.
    bool followOwnChanges();
    // reload(), a failure said in a box ("Update the list").
    void update();
    // index.txt was changed by another program: read again once no operation is pending.
    void followDatabase();

    // "Find a certificate": asks a text and selects each row that holds it in turn, until the user stops.
    void find();

signals:
    // The whole list was read again.
    void reloaded();
    // Rows changed in place (the counts may have changed).
    void rowsChanged();

private:
    // The current row changed (a click, the keyboard, selectRow).
    void rememberSelection();

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
    QListView& m_view;
    CertificateListModel* m_model;
    DatabaseWatcher* m_watcher;
    CertificateSelection m_selection;
};
