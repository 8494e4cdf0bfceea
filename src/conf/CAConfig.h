#pragma once

#include "FormParts.h"

#include <QWidget>

class Main;
class QLabel;
class QLineEdit;
class QPushButton;

// The CA settings window "CA Admin": the subject of the CA certificate and the three revocation
// addresses, loaded from openssl_ca.conf at opening and saved back (the addresses into
// openssl_base.conf too). Made anew at every opening; the main window is hidden while it is open.
class CAConfig : public QWidget {
    Q_OBJECT
public:
    enum class Opening {
        Configure, // "Configure CA certificate data >>": edit and save
        CreateCa, // "Create CA certificate >>": read-only, validity box and "Issue certificate"
    };

    // Loads the window and shows it in place of the main window. When loading fails the failure's
    // description is shown, the main window stays, and nullptr is returned.
    static CAConfig* open(Main& main, Opening opening);

    // Controls, from top to bottom.
    QLabel* Label1; // "CA Name:"
    QLineEdit* Text8;
    QLabel* Label2; // "Company Name:"
    QLineEdit* Text4;
    QLabel* Label3; // "Department Name:"
    QLineEdit* Text6;
    QLabel* Label4; // "E-mail:"
    QLineEdit* Text10;
    QLabel* Label5; // "Country:"
    QLineEdit* Text2;
    QLabel* Label6; // "Certificate duration:"
    QLineEdit* days;
    QLabel* Label7; // "days"
    QLabel* Label8; // "CA Revocation Url:"
    QLineEdit* Text1;
    QLabel* Label9; // "Revocation Url:"
    QLineEdit* Text3;
    QLabel* Label10; // "CRL Distribution Points:"
    QLineEdit* Text5;
    QPushButton* Command1; // "Save configuration"
    QPushButton* Command2; // "Issue certificate"
    QPushButton* Command4; // "I have a CA key pair ..."
    QPushButton* Command3; // "Exit"

    // Fills the boxes from openssl_ca.conf; false (after showing the failure) when that fails.
    bool Form_Load();
    void Command1_Click(); // save
    void Command2_Click(); // create the CA
    void Command4_Click(); // help for an existing CA key pair
    void Command3_Click(); // exit
    // The window closes: the main window comes back.
    void Form_Unload();

protected:
    // A close is refused while an OpenSSL run started here is pending.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit CAConfig(Main& main);
    void applyOpening(Opening opening);
    FormParts::SubjectBoxes subjectBoxes() const;

    Main& m_main;
};
