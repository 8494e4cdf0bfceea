#pragma once

#include "gui/SubjectWindow.h"

// The CA settings window "CA Admin" (the data windows' form, SubjectForm.ui, without the alternative
// names): the subject of the CA certificate, its key type, the three revocation addresses and the name
// constraints, loaded from openssl_ca.conf at opening and saved back (the addresses into
// openssl_base.conf too).
class CaDataDialog : public SubjectWindow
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

    // Fills the boxes from openssl_ca.conf; false (after showing the failure) when that fails.
    bool load() override;
    void save();
    void createCa();
    // Asks the validity and issues the CA certificate again with the CA key.
    void renewCa();
    void showExistingKeyHelp(); // help for an existing CA key pair

    enum class PasswordFor { NewKey, KeyThere };

signals:
    // A new CA replaced the old one, or tried to, or the CA certificate was renewed: the list and the
    // CA certificate's end are to be read again.
    void databaseChanged();
    // "Issue certificate" or "Renew CA certificate" was pressed before a CA key password was given: the
    // window closed, and the password is to be asked, for a new CA key or for the one there.
    void passwordNeeded(PasswordFor use);

private:
    CaDataDialog(CertificateAuthority& ca, Toolkit& toolkit);
    void applyOpening(Opening opening);
    // Whether a CA key password was given; if not, says that it is needed `before` ("issuing CA
    // certificate"), closes the window and asks for the password window.
    bool hasPassword(PasswordFor use, const QString& before);
};
