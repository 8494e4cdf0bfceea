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

// The main window: every operation starts from one of its buttons or menu items. Controls carry the
// system's names (objectName too). The handlers of each operation are defined beside the operation:
// see the folders conf/, ops/ and register/.
class Main : public QMainWindow {
    Q_OBJECT
public:
    Main(Toolkit& toolkit, Session& session, QWidget* parent = nullptr);
    ~Main() override;

    Toolkit& toolkit() const { return m_toolkit; }
    Session& session() const { return m_session; }

    // Start-up: folder tree, captions, list, type box, OpenSSL program, password window.
    void Form_Load();
    // Refills the list and the count label from index.txt; a failure passes to the caller.
    void popola_lista_certificati();
    // The text of the certificate type box: "Server", "E-mail" or "Application".
    QString certypeText() const;
    CertificateListModel& certificates() const { return *m_model; }

    // Controls, from top to bottom.
    QPushButton* Command12; // "Configure CA certificate data >>"
    QPushButton* Command1; // "Create CA certificate >>"
    QPushButton* Command0; // "Display CA certificate >>"
    ClickableLabel* Picture1; // the logo
    QLabel* Label1; // "New certificate type"
    QComboBox* certype;
    QPushButton* Command9; // "Configure certificate data >>"
    QPushButton* Command2; // "New certificate request >>"
    QPushButton* Command3; // "Issue the certificate >>"
    QPushButton* Command7; // "Save private key >>"
    QPushButton* Command13; // "Save the certificate in PKCS#12 format >>"
    QListView* certificati;
    QPushButton* Command8; // "Revoke a certificate"
    QPushButton* Command5; // "Issue a new revocation list (CRL)"
    QPushButton* Command4; // "Display last CRL"
    QPushButton* trova; // "Find a certificate"
    QPushButton* Command6; // "Update the list"
    QLabel* wfolder;
    QLabel* conteggio;
    QLabel* Label2; // version
    ClickableLabel* Label5; // home page link
    QLabel* Label4;
    ClickableLabel* Label3; // OpenSSL download link
    QPushButton* esci; // "Quit"

    QMenu* File;
    QMenu* configbase;
    QAction* config; // "OpenSSL Path"
    QAction* mpwd; // "CA Key password"
    QAction* destroy; // "Destroy CA data"
    QAction* about;
    QAction* exit;

    // Handlers. Each is connected to its control's event in the constructor.
    void Command12_Click(); // conf/
    void Command1_Click(); // ops/
    void Command0_Click(); // register/
    void Picture1_Click();
    void certype_Click();
    void Command9_Click(); // conf/
    void Command2_Click(); // ops/
    void Command3_Click(); // ops/
    void Command7_Click(); // ops/
    void Command13_Click(); // ops/
    void certificati_Click(); // register/
    void certificati_DblClick(); // register/
    void Command8_Click(); // ops/
    void Command5_Click(); // ops/
    void Command4_Click(); // ops/
    void trova_Click(); // register/
    void Command6_Click();
    void Label5_Click();
    void Label3_Click();
    void esci_Click();
    void config_Click(); // conf/
    void mpwd_Click();
    void destroy_Click(); // ops/
    void about_Click();
    void exit_Click();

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
