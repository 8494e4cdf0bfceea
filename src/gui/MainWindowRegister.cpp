// The main window's handlers of the certificate list: selection, viewing and search.
#include "gui/MainWindow.h"

#include "core/database/CertificateListModel.h"
#include "core/database/CertificateSearch.h"
#include "gui/ListSelection.h"
#include "core/database/RowText.h"
#include "gui/CertificateViewer.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "gui/Toolkit.h"

#include <QListView>

// Reads the list's current row and keeps its serial and row number in the session, where the other
// handlers find the chosen certificate.
void MainWindow::selectCertificate()
{
    const QModelIndex current = certificateList->currentIndex();
    if (!current.isValid())
        return; // the list was refilled: the values keep describing the last selection
    // The serial is taken from the row's shown text by RowText::serial, and the row number is
    // stored with it so the two always describe the same row.
    m_session.selectedSerial = RowText::serial(m_model->rowText(current.row()));
    m_session.selectedRow = current.row();
}

void MainWindow::showSelectedCertificate()
{
    // The file shown is the one named after the serial kept by selectCertificate: serial 1A opens
    // certificates/1A.pem.
    CertificateViewer::open(*this, QStringLiteral("certificates/") + m_session.selectedSerial + QStringLiteral(".pem"),
        CertificateFile::Kind::Certificate);
}

void MainWindow::showCaCertificate()
{
    CertificateViewer::open(*this, QString::fromLatin1(WorkFiles::caCert), CertificateFile::Kind::Certificate);
}

void MainWindow::findCertificate()
{
    const QString text = m_toolkit.inputBox(
        QStringLiteral("Insert a string, like the Common Name, to search:"), QStringLiteral("Find a certificates ..."));
    const int rows = m_model->count();
    const CertificateSearch::RowFinder finder(*m_model, text);
    bool found = false;
    // finder.next(from, rows) gives the first matching row at or after `from`, or a negative
    // number when there is none. With matches at rows 2 and 5, row 2 is selected first; No
    // continues with next(3, rows), which gives 5.
    for (int row = finder.next(0, rows); row >= 0; row = finder.next(row + 1, rows)) {
        found = true;
        ListSelection::selectRow(*this, row);
        const int answer = m_toolkit.messageBox(QStringLiteral("Certificate found !\r\nStop the search ?"),
            MsgBox::YesNo | MsgBox::Information, QStringLiteral("Find next"));
        if (answer == MsgBox::Yes)
            return;
    }
    // Shown only when nothing matched; when the user answers No to every match, the search ends
    // with no message.
    if (!found)
        m_toolkit.messageBox(QStringLiteral("Certificate not found !"), MsgBox::Information, QStringLiteral("Not found"));
}
