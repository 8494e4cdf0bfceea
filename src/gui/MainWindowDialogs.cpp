// The windows that take the main window's place: each is shown and the main window hidden until it
// closes; what they give back (a password, a chosen CA, a changed database) comes by their signals.
#include "core/Session.h"
#include "core/operations/CaKeyPassword.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/CustomerRequestDialog.h"
#include "gui/ImportCaDialog.h"
#include "gui/MainWindow.h"
#include "gui/PasswordDialog.h"
#include "gui/RevokeDialog.h"
#include "ui_MainWindow.h"

CaDataDialog* MainWindow::openCaDataDialog(CaDataDialog::Opening opening)
{
    CaDataDialog* dialog = CaDataDialog::open(m_ca, m_toolkit, opening);
    if (!dialog)
        return nullptr;
    connect(dialog, &CaDataDialog::closed, this, &QWidget::show);
    connect(dialog, &CaDataDialog::databaseChanged, this, &MainWindow::updateList);
    connect(dialog, &CaDataDialog::passwordNeeded, this, [this](CaDataDialog::PasswordFor use) {
        openPasswordDialog(PasswordDialog::Opening::FromMenu, use == CaDataDialog::PasswordFor::KeyThere);
    });
    hide();
    return dialog;
}

CertificateDataDialog* MainWindow::openCertificateDataDialog(CertificateDataDialog::Opening opening)
{
    CertificateDataDialog* dialog = CertificateDataDialog::open(m_ca, m_toolkit, certificateType(), opening);
    if (!dialog) {
        show();
        return nullptr;
    }
    connect(dialog, &CertificateDataDialog::closed, this, &QWidget::show);
    hide();
    return dialog;
}

CustomerRequestDialog* MainWindow::openCustomerRequestDialog()
{
    hide();
    CustomerRequestDialog* dialog = CustomerRequestDialog::open(m_ca, m_toolkit);
    connect(dialog, &CustomerRequestDialog::closed, this, &QWidget::show);
    return dialog;
}

PasswordDialog* MainWindow::openPasswordDialog(PasswordDialog::Opening opening, bool forKeyThere)
{
    hide();
    // The password for the CA key there is tried on it, before any operation uses it; one for a new
    // CA key is not.
    PasswordDialog::KeyCheck opensKey;
    if (forKeyThere)
        opensKey = [this](const QString& password) {
            Session trial(m_session.folder.root());
            trial.openSslProgram = m_session.openSslProgram;
            trial.caPassword = password;
            return !CaKeyPassword::refusal(trial);
        };
    PasswordDialog* dialog = PasswordDialog::open(m_toolkit, m_ui->logo->pixmap(), opening, opensKey);
    connect(dialog, &PasswordDialog::passwordGiven, this,
            [this](const QString& password) { m_session.caPassword = password; });
    connect(dialog, &PasswordDialog::closed, this, &QWidget::show);
    return dialog;
}

ImportCaDialog* MainWindow::openImportCaDialog()
{
    ImportCaDialog* dialog = ImportCaDialog::open(m_toolkit);
    connect(dialog, &ImportCaDialog::chosen, this, &MainWindow::importChosenCa);
    connect(dialog, &ImportCaDialog::closed, this, &QWidget::show);
    hide();
    return dialog;
}

RevokeDialog* MainWindow::openRevokeDialog()
{
    RevokeDialog* dialog = RevokeDialog::open(m_ca, m_toolkit, selection().serial);
    connect(dialog, &RevokeDialog::databaseChanged, m_list, &CertificateListController::followOwnChanges);
    connect(dialog, &RevokeDialog::closed, this, &QWidget::show);
    hide();
    return dialog;
}
