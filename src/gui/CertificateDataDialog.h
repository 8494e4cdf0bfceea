#pragma once

#include "gui/SubjectWindow.h"

#include <QString>

// The certificate data window (the data windows' form, SubjectForm.ui, without the CA's rows): the
// subject of the next certificate request, loaded from openssl_base.conf at opening and saved back
// with the profile of the certificate type it is opened for.
class CertificateDataDialog : public SubjectWindow {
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

    // Fills the boxes from openssl_base.conf; false (after showing the failure) when that fails.
    bool load() override;
    void save();
    void createRequest(); // create a key pair and request

private:
    CertificateDataDialog(CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType);
    void applyOpening(Opening opening);

    QString m_certificateType;
};
