/*
 * Builds the certificate data window on the shared subject form. The constructor drops the CA-only
 * rows, sets grey hints and the keyboard handling, and wires the buttons. open hands applyOpening
 * to showLoaded as a callback and returns nullptr when that reports false. applyOpening then shows
 * either Save or Create request, and for a new request it makes the boxes read-only. load and save
 * move the subject and the alternative names between the boxes and openssl_base.conf. Both buttons
 * do nothing while the CA is busy and report their result through showOutcome.
 */
#include "gui/CertificateDataDialog.h"

#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "gui/Accessibility.h"
#include "gui/OutcomeBox.h"
#include "gui/SubjectForm.h"
#include "gui/Toolkit.h"
#include "ui_SubjectForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CertificateDataDialog* CertificateDataDialog::open(
    CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType, Opening opening)
{
    auto* window = new CertificateDataDialog(ca, toolkit, certificateType);
    // The opening is applied through the callback, so the caption and the buttons come from it. A
    // false result from showLoaded means the caller gets no window pointer.
    return showLoaded(window, [&] { window->applyOpening(opening); }) ? window : nullptr;
}

CertificateDataDialog::CertificateDataDialog(
    CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType)
    : SubjectWindow(ca, toolkit, QStringLiteral("CertificateDataDialog"))
    , m_certificateType(certificateType)
{
    setWindowTitle(QStringLiteral("Server"));
    // Only the subject, the alternative names, the key type and the certificate buttons remain.
    // The CA's kind, validity, revocation addresses, name constraints and CA buttons are all
    // removed.
    SubjectForm::drop({ m_ui->caKindLabel, m_ui->caKindBox, m_ui->validityLabel, m_ui->daysBox, m_ui->daysLabel,
        m_ui->caRevocationUrlLabel, m_ui->caRevocationUrlBox, m_ui->revocationUrlLabel, m_ui->revocationUrlBox,
        m_ui->crlPointsLabel, m_ui->crlPointsBox, m_ui->permittedNamesLabel, m_ui->permittedNamesBox,
        m_ui->excludedNamesLabel, m_ui->excludedNamesBox, m_ui->issueButton, m_ui->existingKeyHelpButton,
        m_ui->renewCaButton });
    // This is a first caption only; applyOpening replaces it, and the window title, with the
    // certificate type's wording.
    m_ui->commonNameLabel->setText(QStringLiteral("Server Name:"));
    // Examples in grey only: a certificate holds no value the user never chose.
    SubjectForm::showHints({ { m_ui->commonNameBox, QStringLiteral("server.example.com") },
        { m_ui->companyBox, QStringLiteral("Company Name") }, { m_ui->departmentBox, QStringLiteral("Department Name") },
        { m_ui->emailBox, QStringLiteral("admin@example.com") }, { m_ui->countryBox, QStringLiteral("US") },
        { m_ui->alternativeNamesBox, QStringLiteral("www.example.org, *.example.org, 10.1.2.3") } });
    m_ui->alternativeNamesBox->setToolTip(QStringLiteral("Host names (a wildcard too), IP addresses, e-mail addresses "
                                                         "and URIs, separated by commas or blanks."));
    resize(480, sizeHint().height());

    // Keyboard and screen readers: each box is named after its label (its buddy) and Tab follows the
    // rows. Enter in a box presses the button the opening shows, "Save configuration" or "Create request".
    Accessibility::nameControls(this);
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { m_ui->saveButton, m_ui->createRequestButton });
    Accessibility::escapeCloses(this);

    connect(m_ui->saveButton, &QPushButton::clicked, this, &CertificateDataDialog::save);
    connect(m_ui->createRequestButton, &QPushButton::clicked, this, &CertificateDataDialog::createRequest);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &CertificateDataDialog::exit);
}

void CertificateDataDialog::applyOpening(Opening opening)
{
    const QString type = m_certificateType;
    // For example, the type "Server" gives the title "Server Certificate" and the label "Server
    // Common Name".
    setWindowTitle(type + QStringLiteral(" Certificate"));
    m_ui->commonNameLabel->setText(type + QStringLiteral(" Common Name"));
    // nameControls named the box from its label's old text in the constructor, so the spoken name
    // is set again from the new caption.
    m_ui->commonNameBox->setAccessibleName(Accessibility::spokenCaption(m_ui->commonNameLabel->text()));
    // Configure keeps the boxes editable and hides only Create request. Any other opening hides
    // Save and disables every box and the key type.
    if (opening == Opening::Configure) {
        m_ui->createRequestButton->setVisible(false);
        return;
    }
    m_ui->saveButton->setVisible(false);
    // createRequest passes nothing from the boxes, so in this opening they only show the saved
    // data.
    for (QLineEdit* box : { m_ui->commonNameBox, m_ui->companyBox, m_ui->departmentBox, m_ui->emailBox, m_ui->countryBox, m_ui->alternativeNamesBox })
        box->setEnabled(false);
    m_ui->keyTypeBox->setEnabled(false);
}

bool CertificateDataDialog::load()
{
    return filled([this] {
        // The boxes' current values are the starting point for the load. The alternative names are
        // added from their own box, and this lambda fills only that box afterwards.
        SubjectFields fields = subject();
        fields.alternativeNames = m_ui->alternativeNamesBox->text();
        fields = loadSubject(m_ca.session().path(QString::fromLatin1(WorkFiles::baseConf)), fields);
        SubjectForm::fill(m_ui->alternativeNamesBox, fields.alternativeNames);
    });
}

void CertificateDataDialog::save()
{
    // While an operation is pending the press is ignored silently and nothing is written.
    if (m_ca.isBusy())
        return;
    SubjectFields fields = subject();
    // The alternative names are taken from their own box, as in load, and saved together with the
    // certificate type and the chosen key type.
    fields.alternativeNames = m_ui->alternativeNamesBox->text();
    showOutcome(
        m_toolkit, m_ca.saveCertificateData({ m_certificateType, fields, SubjectForm::chosenKeyType(m_ui->keyTypeBox) }));
}

void CertificateDataDialog::createRequest()
{
    if (m_ca.isBusy())
        return;
    // The button stays disabled while the request is made, so a second press cannot start another
    // one. It is enabled again once the outcome has been shown.
    m_ui->createRequestButton->setEnabled(false);
    showOutcome(m_toolkit, m_ca.createRequest());
    m_ui->createRequestButton->setEnabled(true);
}
