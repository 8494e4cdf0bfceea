#pragma once

#include "core/CertificateAuthority.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/CertificateListController.h"
#include "gui/ExportFlow.h"
#include "gui/IssuanceFlow.h"
#include "gui/PasswordDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class CertificateListModel;
class CustomerRequestDialog;
class ImportCaDialog;
struct CaImportRequest;
class DesktopNotifier;
class QTimer;
class RevokeDialog;
struct Outcome;
struct Session;
class Toolkit;
namespace Ui {
class MainWindow;
}

// The main window: every operation starts from one of its buttons or menu items, laid out in
// MainWindow.ui. Each control is named after what it does, and its objectName is the same word; the
// controls are the window's own (tests find them by objectName). A handler asks what the operation
// needs, calls the CA's core, shows the outcome and refreshes the list; the flows that are more than
// that live beside it (CertificateListController, IssuanceFlow, ExportFlow, Startup). While an
// operation runs, the windows take no clicks (one busy state, from the core). A change another program
// (the command line) makes to the database shows in the list by itself.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(Toolkit& toolkit, Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    Toolkit& toolkit() const { return m_toolkit; }
    Session& session() const { return m_session; }
    CertificateAuthority& ca() { return m_ca; }

    // Start-up: folder tree, captions, list, type box, OpenSSL program, password window.
    void start();
    // Refills the list and the count label from index.txt; a failure passes to the caller.
    void reloadCertificateList();
    // Shows an operation's outcome (gui/OutcomeBox.h).
    void showOutcome(const Outcome& outcome);
    // Asks whether every certificate issued may be deleted; true on Yes.
    bool confirmCaDeletion();

    // The windows that take the main window's place: each is shown and the main window hidden until
    // it closes; what they give back (a password, a changed database) comes by their signals.
    CaDataDialog* openCaDataDialog(CaDataDialog::Opening opening);
    CertificateDataDialog* openCertificateDataDialog(CertificateDataDialog::Opening opening);
    CustomerRequestDialog* openCustomerRequestDialog();
    // `forKeyThere`: the password is for the CA key there is, and is tried on it.
    PasswordDialog* openPasswordDialog(PasswordDialog::Opening opening, bool forKeyThere = true);
    ImportCaDialog* openImportCaDialog();
    // For the certificate selected in the list.
    RevokeDialog* openRevokeDialog();
    // The text of the certificate type box: "Server", "E-mail" or "Application".
    QString certificateType() const;
    CertificateListModel& certificates() const { return m_list->model(); }
    // The list as it follows the database, and the row the user selected last.
    CertificateListController& certificateListController() const { return *m_list; }
    CertificateSelection& selection() const { return m_list->selection(); }
    // Shows or hides the ACME server's URL as acme/server.json says (done every two seconds).
    void showAcmeServer();

    // Handlers. Each is connected to its control's event in the constructor.
    void configureCaData();
    void createCa();
    void showCaCertificate();
    void installCaCertificate();
    void showAbout(); // the logo and the menu item
    void typeChanged();
    void configureCertificateData();
    void newRequest();
    void issueCertificate();
    void saveKeyAndRequest();
    void savePkcs12();
    void saveChain();
    void showSelectedCertificate();
    void revokeSelected();
    void renewSelected();
    void issueRevocationList();
    void showRevocationList();
    void findCertificate();
    void updateList();
    void openHomePage();
    void openOpenSslPage();
    void quit(); // the button and the menu item
    void setOpenSslPath();
    void askPassword();
    void destroyCa();
    void importCa(); // the menu item: the import window
    // Imports what the import window gave, once a CA there may be replaced.
    void importChosenCa(CaImportRequest request);
    void backUpCa();
    void restoreCa();
    // File > "Trust this CA on this computer...": the stores found and what they hold, then the CA put
    // into them or taken out (MainWindowTrust.cpp).
    void trustCa();
    // The desktop notification of the certificates that end soon (core/database/ExpiryNotice.h), sent
    // without waiting; at start and once a day while the window is open. Nothing when none does.
    void sendExpiryNotice();
    // Where the window's notices go; clicking one shows the window.
    DesktopNotifier& notifier() const { return *m_notifier; }
    void showHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectHandlers();
    // The busy state: the busy pointer, and no window takes a click while an operation runs.
    void setBusy(bool busy);
    // The count labels of the list band.
    void showCounts();
    // The CA certificate's end date in the CA band.
    void showCaEnd();
    // The expiry notice now (once the window shows) and then once a day.
    void scheduleExpiryNotices();
    // A click on a notice: the window that has the user's attention comes to the front.
    void showFromNotice();

    std::unique_ptr<Ui::MainWindow> m_ui;
    Toolkit& m_toolkit;
    Session& m_session;
    CertificateAuthority m_ca;
    CertificateListController* m_list = nullptr;
    ExportFlow m_exports;
    std::unique_ptr<IssuanceFlow> m_issuance;
    QList<QPointer<QWidget>> m_disabledWindows;
    QPointer<QWidget> m_focusBeforeBusy;
    bool m_caEndToAnnounce = false;
    DesktopNotifier* m_notifier;
    QTimer* m_noticeTimer;
};
