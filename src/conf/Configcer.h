#pragma once

#include "FormParts.h"

#include <QWidget>

class Main;
class QLabel;
class QLineEdit;
class QPushButton;

// The certificate data window: the subject of the next certificate request, loaded from
// openssl_base.conf at opening and saved back with the profile of the type chosen in the main window.
// Made anew at every opening; the main window is hidden while it is open.
class Configcer : public QWidget {
    Q_OBJECT
public:
    enum class Opening {
        Configure, // "Configure certificate data >>": edit and save
        NewRequest, // "New certificate request >>" without a customer request: read-only, "Create request"
    };

    // Loads the window and shows it in place of the main window, captioned after the main window's
    // certificate type. When loading fails the failure's description is shown, the main window stays,
    // and nullptr is returned.
    static Configcer* open(Main& main, Opening opening);

    // Controls, from top to bottom.
    QLabel* Label1; // the type + " Common Name"
    QLineEdit* Text8;
    QLabel* Label2; // "Company Name:"
    QLineEdit* Text4;
    QLabel* Label3; // "Department Name:"
    QLineEdit* Text6;
    QLabel* Label4; // "E-mail:"
    QLineEdit* Text10;
    QLabel* Label5; // "Country:"
    QLineEdit* Text2;
    QPushButton* Command1; // "Save configuration"
    QPushButton* Command2; // "Create request"
    QPushButton* Command3; // "Exit"

    // Fills the boxes from openssl_base.conf; false (after showing the failure) when that fails.
    bool Form_Load();
    void Command1_Click(); // save
    void Command2_Click(); // create a key pair and request
    void Command3_Click(); // exit
    // The window closes: the main window comes back.
    void Form_Unload();

protected:
    // A close is refused while an OpenSSL run started here is pending.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit Configcer(Main& main);
    void applyOpening(Opening opening);
    FormParts::SubjectBoxes subjectBoxes() const;

    Main& m_main;
};
