#pragma once

#include <QMainWindow>

class CertificateListModel;
class ClickableLabel;
class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
struct Session;
class Toolkit;

// The main window: every operation starts from one of its buttons or menu items. Each control is named
// after what it does, and its objectName is the same word. The handlers of an operation are defined in
// the file named beside each of them below.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Toolkit& toolkit, Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    Toolkit& toolkit() const { return m_toolkit; }
    Session& session() const { return m_session; }

    // Start-up: folder tree, captions, list, type box, OpenSSL program, password window.
    void start();
    // Refills the list and the count label from index.txt; a failure passes to the caller.
    void reloadCertificateList();
    // The text of the certificate type box: "Server", "E-mail" or "Application".
    QString certificateType() const;
    CertificateListModel& certificates() const { return *m_model; }

    // Controls, from top to bottom.
    QPushButton* caDataButton; // "Configure CA certificate data >>"
    QPushButton* createCaButton; // "Create CA certificate >>"
    QPushButton* showCaButton; // "Display CA certificate >>"
    ClickableLabel* logo; // the logo
    QLabel* typeLabel; // "New certificate type"
    QComboBox* typeBox;
    QPushButton* certificateDataButton; // "Configure certificate data >>"
    QPushButton* requestButton; // "New certificate request >>"
    QPushButton* issueButton; // "Issue the certificate >>"
    QPushButton* saveKeyButton; // "Save private key >>"
    QPushButton* pkcs12Button; // "Save the certificate in PKCS#12 format >>"
    QListView* certificateList;
    QPushButton* revokeButton; // "Revoke a certificate"
    QPushButton* newCrlButton; // "Issue a new revocation list (CRL)"
    QPushButton* showCrlButton; // "Display last CRL"
    QPushButton* findButton; // "Find a certificate"
    QPushButton* updateListButton; // "Update the list"
    QLabel* workFolderLabel;
    QLabel* countLabel;
    QLabel* versionLabel; // version
    ClickableLabel* homePageLink; // home page link
    QLabel* openSslLabel;
    ClickableLabel* openSslLink; // OpenSSL download link
    QPushButton* quitButton; // "Quit"

    QMenu* fileMenu;
    QMenu* configMenu;
    QAction* openSslPathAction; // "OpenSSL Path"
    QAction* passwordAction; // "CA Key password"
    QAction* destroyAction; // "Destroy CA data"
    QAction* aboutAction;
    QAction* exitAction;

    // Handlers. Each is connected to its control's event in the constructor.
    void configureCaData(); // MainWindowConfig.cpp
    void createCa(); // CaCreation.cpp
    void showCaCertificate(); // MainWindowRegister.cpp
    void showAbout(); // the logo and the menu item
    void typeChanged();
    void configureCertificateData(); // MainWindowConfig.cpp
    void newRequest(); // MainWindowRequest.cpp
    void issueCertificate(); // MainWindowIssuance.cpp
    void saveKeyAndRequest(); // MainWindowExports.cpp
    void savePkcs12(); // MainWindowExports.cpp
    void selectCertificate(); // MainWindowRegister.cpp
    void showSelectedCertificate(); // MainWindowRegister.cpp
    void revokeSelected(); // MainWindowRevocation.cpp
    void issueRevocationList(); // MainWindowRevocation.cpp
    void showRevocationList(); // MainWindowRevocation.cpp
    void findCertificate(); // MainWindowRegister.cpp
    void updateList();
    void openHomePage();
    void openOpenSslPage();
    void quit(); // the button and the menu item
    void setOpenSslPath(); // MainWindowConfig.cpp
    void askPassword();
    void destroyCa(); // CaDestructionPrompt.cpp

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void setUpKeyboardAndNames();
    void connectHandlers();
    void loadLogo();

    Toolkit& m_toolkit;
    Session& m_session;
    CertificateListModel* m_model;
};
