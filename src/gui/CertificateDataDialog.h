#pragma once

#include "gui/SubjectForm.h"

#include <QWidget>

class CertificateAuthority;
class Toolkit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The certificate data window: the subject of the next certificate request, loaded from
// openssl_base.conf at opening and saved back with the profile of the certificate type it is opened
// for. Made anew at every opening; it says when it closes, so that the window that opened it comes back.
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
    static CertificateDataDialog* open(
        CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType, Opening opening);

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
    QLabel* keyTypeLabel; // "Key type:"
    QComboBox* keyTypeBox; // "RSA 2048" (the default), "RSA 3072", "RSA 4096", "ECDSA P-256", "ECDSA P-384", "Ed25519"
    QLabel* alternativeNamesLabel; // "Alternative names:"
    QLineEdit* alternativeNamesBox; // host names, addresses, e-mail addresses, URIs
    QPushButton* saveButton; // "Save configuration"
    QPushButton* createRequestButton; // "Create request"
    QPushButton* exitButton; // "Exit"

    // Fills the boxes from openssl_base.conf; false (after showing the failure) when that fails.
    bool load();
    void save();
    void createRequest(); // create a key pair and request
    void exit();

signals:
    // The window closed.
    void closed();

public:

protected:
    // A close is refused while an OpenSSL run started here is pending.
    void closeEvent(QCloseEvent* event) override;

private:
    CertificateDataDialog(CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType);
    void applyOpening(Opening opening);
    SubjectForm::SubjectBoxes subjectBoxes() const;

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
    QString m_certificateType;
};
