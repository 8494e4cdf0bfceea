#pragma once

#include "gui/SubjectForm.h"

#include <QWidget>

class CertificateAuthority;
class Toolkit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The CA settings window "CA Admin": the subject of the CA certificate and the three revocation
// addresses, loaded from openssl_ca.conf at opening and saved back (the addresses into
// openssl_base.conf too). Made anew at every opening; it says when it closes, so that the window that
// opened it comes back.
class CaDataDialog : public QWidget
{
    Q_OBJECT
public:
    // The choices of the CA kind box, in its order.
    enum class CaKind { Root, UnderAnotherRoot };

    enum class Opening {
        Configure, // "Configure CA certificate data >>": edit and save
        CreateCa, // "Create CA certificate >>": read-only, validity box and "Issue certificate"
    };

    // Loads the window and shows it. When loading fails the failure's description is shown and
    // nullptr is returned.
    static CaDataDialog* open(CertificateAuthority& ca, Toolkit& toolkit, Opening opening);

    // Controls, from top to bottom.
    QLabel* caNameLabel; // "CA Name:"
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
    QLabel* caKindLabel; // "CA kind:" (CA creation only)
    QComboBox* caKindBox; // "Self-signed root CA", "CA under another root (a request for its parent)"
    QLabel* validityLabel; // "Certificate duration:"
    QLineEdit* daysBox;
    QLabel* daysLabel; // "days"
    QLabel* caRevocationUrlLabel; // "CA Revocation Url:"
    QLineEdit* caRevocationUrlBox;
    QLabel* revocationUrlLabel; // "Revocation Url:"
    QLineEdit* revocationUrlBox;
    QLabel* crlPointsLabel; // "CRL Distribution Points:"
    QLineEdit* crlPointsBox;
    QLabel* permittedNamesLabel; // "Permitted names:"
    QLineEdit* permittedNamesBox;
    QLabel* excludedNamesLabel; // "Excluded names:"
    QLineEdit* excludedNamesBox;
    QPushButton* saveButton; // "Save configuration"
    QPushButton* issueButton; // "Issue certificate"
    QPushButton* existingKeyHelpButton; // "I have a CA key pair ..."
    QPushButton* renewCaButton; // "Renew CA certificate"
    QPushButton* exitButton; // "Exit"

    // Fills the boxes from openssl_ca.conf; false (after showing the failure) when that fails.
    bool load();
    void save();
    void createCa();
    // Asks the validity and issues the CA certificate again with the CA key.
    void renewCa();
    void showExistingKeyHelp(); // help for an existing CA key pair
    void exit();

    enum class PasswordFor { NewKey, KeyThere };

signals:
    // A new CA replaced the old one, or tried to, or the CA certificate was renewed: the list and the
    // CA certificate's end are to be read again.
    void databaseChanged();
    // "Issue certificate" or "Renew CA certificate" was pressed before a CA key password was given: the
    // window closed, and the password is to be asked, for a new CA key or for the one there.
    void passwordNeeded(PasswordFor use);
    // The window closed.
    void closed();

public:
protected:
    // A close is refused while an OpenSSL run started here is pending.
    void closeEvent(QCloseEvent* event) override;

private:
    CaDataDialog(CertificateAuthority& ca, Toolkit& toolkit);
    void applyOpening(Opening opening);
    SubjectForm::SubjectBoxes subjectBoxes() const;

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
};
