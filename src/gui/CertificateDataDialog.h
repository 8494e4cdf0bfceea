#pragma once

#include "gui/SubjectForm.h"

#include <QWidget>

class MainWindow;
class QLabel;
class QLineEdit;
class QPushButton;

// The certificate data window: the subject of the next certificate request, loaded from
// openssl_base.conf at opening and saved back with the profile of the type chosen in the main window.
// Made anew at every opening; the main window is hidden while it is open.
class CertificateDataDialog : public QWidget {
    Q_OBJECT
public:
    enum class Opening {
        Configure, // "Configure certificate data >>": edit and save
        NewRequest, // "New certificate request >>" without a customer request: read-only, "Create request"
    };

    // Loads the window and shows it in place of the main window, captioned after the main window's
    // certificate type. When loading fails the failure's description is shown, the main window stays,
    // and nullptr is returned.
    static CertificateDataDialog* open(MainWindow& main, Opening opening);

    // Controls, from top to bottom.
    QLabel* commonNameLabel; // the type + " Common Name"
    QLineEdit* commonNameBox;
    QLabel* companyLabel; // "Company Name:"
    QLineEdit* companyBox;
    QLabel* departmentLabel; // "Department Name:"
    QLineEdit* departmentBox;
    QLabel* emailLabel; // "E-mail:"
    QLineEdit* emailBox;
    QLabel* countryLabel; // "Country:"
    QLineEdit* countryBox;
    QPushButton* saveButton; // "Save configuration"
    QPushButton* createRequestButton; // "Create request"
    QPushButton* exitButton; // "Exit"

    // Fills the boxes from openssl_base.conf; false (after showing the failure) when that fails.
    bool load();
    void save();
    void createRequest(); // create a key pair and request
    void exit();
    // The window closes: the main window comes back.
    void restoreMainWindow();

protected:
    // A close is refused while an OpenSSL run started here is pending.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit CertificateDataDialog(MainWindow& main);
    void applyOpening(Opening opening);
    SubjectForm::SubjectBoxes subjectBoxes() const;

    MainWindow& m_main;
};
