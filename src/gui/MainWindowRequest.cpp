// The main window's "New certificate request >>": a customer's request is pasted in the customer request
// window; otherwise the certificate data window makes a key pair and request from the saved data.
#include "gui/MainWindow.h"

#include "gui/OpenSslRun.h"
#include "gui/CustomerRequestDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/Toolkit.h"

#include <QPushButton>

void MainWindow::newRequest()
{
    if (OpenSslRun::busy())
        return;
    const int answer = m_toolkit.messageBox(QStringLiteral("Have you a request from a customer ?"),
        MsgBox::YesNo | MsgBox::Question, QStringLiteral("Request"));
    if (answer == MsgBox::Yes) {
        hide();
        CustomerRequestDialog::open(*this);
        // Tessaro holds no private key for a customer's request.
        saveKeyButton->setEnabled(false);
        return;
    }
    hide();
    saveKeyButton->setEnabled(true);
    CertificateDataDialog::open(*this, CertificateDataDialog::Opening::NewRequest);
}
