/*
 * Drives the CA settings window in its two openings: configuring the existing CA, and making a new
 * one. open builds the window, loads it and applies the opening, which decides which buttons and
 * rows show. load fills the boxes from the CA configuration, save writes the subject and
 * revocation addresses back, and createCa and renewCa hand the work to the CertificateAuthority.
 * Creation and renewal first need the CA key password; without it the window closes and asks for
 * it through passwordNeeded, while databaseChanged tells the main window to read the certificate
 * list again.
 */
#include "gui/CaDataDialog.h"

#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/config/CaData.h"
#include "core/config/SettingsFile.h"
#include "core/operations/CaRenewal.h"
#include "core/operations/ConfigurationSave.h"
#include "gui/Accessibility.h"
#include "gui/OutcomeBox.h"
#include "gui/SubjectForm.h"
#include "gui/Toolkit.h"
#include "ui_SubjectForm.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{
// The limit passed to SubjectForm::fill for each of the three address boxes.
constexpr int addressLimit = 200;
} // namespace

CaDataDialog* CaDataDialog::open(CertificateAuthority& ca, Toolkit& toolkit, Opening opening)
{
    auto* window = new CaDataDialog(ca, toolkit);
    // When showLoaded reports failure, open returns nullptr and shows no expiry warning.
    if (!showLoaded(window, [&] { window->applyOpening(opening); }))
        return nullptr;
    // Opened to make a new CA, the end of the one it replaces no longer matters.
    if (opening == Opening::Configure) {
        if (const QString warning = ca.caExpiryWarning(); !warning.isEmpty())
            toolkit.messageBox(warning, MsgBox::Warning, QStringLiteral("CA Admin"));
    }
    return window;
}

CaDataDialog::CaDataDialog(CertificateAuthority& ca, Toolkit& toolkit)
    : SubjectWindow(ca, toolkit, QStringLiteral("CaDataDialog"))
{
    setWindowTitle(QStringLiteral("CA Admin"));
    SubjectForm::drop({ m_ui->alternativeNamesLabel, m_ui->alternativeNamesBox, m_ui->createRequestButton });
    m_ui->commonNameLabel->setObjectName(QStringLiteral("caNameLabel"));
    // The caption is set before nameControls below, which gives the common name box this label's
    // text as its spoken name.
    m_ui->commonNameLabel->setText(QStringLiteral("CA Name:"));
    // Examples in grey only: a certificate holds no value the user never chose.
    const QString placeholderAddress = QStringLiteral("http://www.example.com/rev.crl");
    SubjectForm::showHints({ { m_ui->commonNameBox, QStringLiteral("Example Root CA") },
        { m_ui->companyBox, QStringLiteral("Example") },
        { m_ui->departmentBox, QStringLiteral("Root Certification Authority") },
        { m_ui->emailBox, QStringLiteral("ca@example.com") }, { m_ui->countryBox, QStringLiteral("GB") },
        { m_ui->caRevocationUrlBox, placeholderAddress }, { m_ui->revocationUrlBox, placeholderAddress },
        { m_ui->crlPointsBox, placeholderAddress },
        { m_ui->permittedNamesBox, QStringLiteral("example.org, 192.168.0.0/16, @example.org") },
        { m_ui->excludedNamesBox, QStringLiteral("secret.example.org") } });
    resize(560, sizeHint().height());

    // Keyboard and screen readers: each box is named after its label (its buddy) and Tab follows the
    // rows. Enter in a box presses the button the opening shows, "Save configuration" or "Issue certificate".
    Accessibility::nameControls(this);
    Accessibility::enterPressesFocusedButton(this);
    // Both buttons are passed because applyOpening hides one of them, and the filter clicks
    // whichever one is shown.
    Accessibility::enterPressesMainAction(this, { m_ui->saveButton, m_ui->issueButton });
    Accessibility::escapeCloses(this);

    // The kind and validity rows belong to CA creation only.
    for (QWidget* control :
         { static_cast<QWidget*>(m_ui->caKindLabel), static_cast<QWidget*>(m_ui->caKindBox),
           static_cast<QWidget*>(m_ui->validityLabel), static_cast<QWidget*>(m_ui->daysBox),
           static_cast<QWidget*>(m_ui->daysLabel) })
        control->setVisible(false);
    // Under another root the parent CA sets the validity.
    connect(m_ui->caKindBox, &QComboBox::currentIndexChanged, this,
            [this](int kind) { m_ui->daysBox->setEnabled(kind == int(CaKind::Root)); });

    connect(m_ui->saveButton, &QPushButton::clicked, this, &CaDataDialog::save);
    connect(m_ui->issueButton, &QPushButton::clicked, this, &CaDataDialog::createCa);
    connect(m_ui->existingKeyHelpButton, &QPushButton::clicked, this, &CaDataDialog::showExistingKeyHelp);
    connect(m_ui->renewCaButton, &QPushButton::clicked, this, &CaDataDialog::renewCa);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &CaDataDialog::exit);
}

void CaDataDialog::applyOpening(Opening opening)
{
    if (opening == Opening::Configure) {
        m_ui->issueButton->setVisible(false);
        // Renewal is offered only when a CA exists.
        m_ui->renewCaButton->setVisible(m_ca.hasCa());
        return;
    }
    m_ui->saveButton->setVisible(false);
    m_ui->existingKeyHelpButton->setVisible(false);
    m_ui->renewCaButton->setVisible(false);
    // Creation reads none of these boxes (createCa passes only the days or the request file), so
    // they are disabled and only shown.
    for (QWidget* box : std::initializer_list<QWidget*> { m_ui->commonNameBox, m_ui->companyBox, m_ui->departmentBox,
             m_ui->emailBox, m_ui->countryBox, m_ui->caRevocationUrlBox, m_ui->revocationUrlBox, m_ui->crlPointsBox,
             m_ui->permittedNamesBox, m_ui->excludedNamesBox, m_ui->keyTypeBox })
        box->setEnabled(false);
    for (QWidget* control :
         { static_cast<QWidget*>(m_ui->daysBox), static_cast<QWidget*>(m_ui->validityLabel),
           static_cast<QWidget*>(m_ui->daysLabel), static_cast<QWidget*>(m_ui->caKindLabel),
           static_cast<QWidget*>(m_ui->caKindBox) })
        control->setVisible(true);
}

bool CaDataDialog::load()
{
    return filled([this] {
        const Session& session = m_ca.session();
        const QString caConf = session.path(QString::fromLatin1(WorkFiles::caConf));
        loadSubject(caConf, subject());
        // The boxes are paired by index with the first three keys of CaDataFile::addressKeys, the
        // same order that save uses for data.addresses.
        QLineEdit* const addressBoxes[] = { m_ui->caRevocationUrlBox, m_ui->revocationUrlBox, m_ui->crlPointsBox };
        const QStringList addressKeys = CaDataFile::addressKeys();
        for (int i = 0; i < 3; ++i)
            SubjectForm::fill(addressBoxes[i], SettingsFile::formValue(caConf, addressKeys.at(i)), addressLimit);
        m_ui->permittedNamesBox->setText(CaDataFile::permittedNames(session));
        m_ui->excludedNamesBox->setText(CaDataFile::excludedNames(session));
    });
}

void CaDataDialog::save()
{
    // A click while the CA is busy with another run is dropped, not queued.
    if (m_ca.isBusy())
        return;
    CaData data;
    data.subject = subject();
    data.keyType = SubjectForm::chosenKeyType(m_ui->keyTypeBox);
    data.addresses
        = QStringList { m_ui->caRevocationUrlBox->text(), m_ui->revocationUrlBox->text(), m_ui->crlPointsBox->text() };
    data.permittedNames = m_ui->permittedNamesBox->text();
    data.excludedNames = m_ui->excludedNamesBox->text();
    const Outcome saved = m_ca.saveCaData(data);
    // The outcome is shown whatever it is, and the addresses step below may then show a second
    // one.
    showOutcome(m_toolkit, saved);
    // The addresses are written even when the subject was refused for a missing field.
    if (!saved.done() && !ConfigurationSave::lacksRequiredField(saved))
        return;
    // Its outcome is shown only when it fails, so a success shows a single message, from the first
    // save.
    if (const Outcome addresses = m_ca.saveRevocationAddresses(*data.addresses); !addresses.done())
        showOutcome(m_toolkit, addresses);
}

bool CaDataDialog::hasPassword(PasswordFor use, const QString& before)
{
    if (!m_ca.session().caPassword.isEmpty())
        return true;
    m_toolkit.messageBox(QStringLiteral("Please, set the CA key password before %1.").arg(before), MsgBox::Information);
    close(); // the main window comes back, then the password window takes its place
    // Emitted after close so that the password window opens over the main window. The caller stops
    // on the false result.
    emit passwordNeeded(use);
    return false;
}

void CaDataDialog::createCa()
{
    if (m_ca.isBusy())
        return;
    if (!hasPassword(PasswordFor::NewKey, QStringLiteral("issuing CA certificate")))
        return;
    Outcome created;
    // Under another root no certificate is made here; a request is written for the parent CA to
    // answer.
    if (m_ui->caKindBox->currentIndex() == int(CaKind::UnderAnotherRoot)) {
        const QString target = m_toolkit.inputBox(
            QStringLiteral("The file for the CA request to send to the parent CA (it is also kept as carequest.pem):"),
            QStringLiteral("CA request"), m_ca.session().path(QStringLiteral("temporary/ca_request.pem")));
        // An empty answer stops here without any change.
        if (target.isEmpty())
            return;
        // A relative name is resolved against the session's root folder, and
        // QDir::absoluteFilePath leaves an absolute one as typed.
        created = m_ca.createSubordinateCa(QDir(m_ca.session().folder.root()).absoluteFilePath(target));
    } else {
        created = m_ca.createCa(m_ui->daysBox->text());
    }
    // The list shows the emptied database, or the old one put back.
    emit databaseChanged();
    // databaseChanged is emitted whatever the outcome, before the message, so the list is already
    // read again behind it.
    showOutcome(m_toolkit, created);
}

void CaDataDialog::renewCa()
{
    if (m_ca.isBusy())
        return;
    const QString title = QStringLiteral("Renew CA certificate");
    if (!hasPassword(PasswordFor::KeyThere, QStringLiteral("renewing the CA certificate")))
        return;
    if (m_ca.hasParentCa()) {
        // The parent CA renews the certificate it issued: a new request for the same key goes to it.
        const QString target = m_toolkit.inputBox(
            QStringLiteral("The CA certificate was issued by the parent CA, which renews it: a new CA request for the "
                           "same key is written for it, and \"Install CA certificate >>\" then installs its answer."
                           "\n\nThe file for the new CA request:"),
            title, m_ca.session().path(QStringLiteral("temporary/ca_request.pem")));
        // Only a blank answer is refused, and the trimmed name is the one used.
        if (target.trimmed().isEmpty())
            return;
        showOutcome(m_toolkit,
                    m_ca.renewSubordinateCa(QDir(m_ca.session().folder.root()).absoluteFilePath(target.trimmed())));
        return;
    }
    const QString typed = m_toolkit.inputBox(
        QStringLiteral("The CA certificate is issued again with the CA key: the same subject, key and extensions, a "
                       "new serial. Every certificate issued so far verifies against the new one.\n\nDuration of the "
                       "new CA certificate (days):"),
        title, QString::number(CaRenewal::usualValidity));
    if (typed.isEmpty())
        return;
    bool number = false;
    // The text is trimmed before parsing, so " 365 " is taken, while "365 days", "0" or anything
    // above longestValidity gets the error below.
    const int days = typed.trimmed().toInt(&number);
    if (!number || days < 1 || days > CaRenewal::longestValidity) {
        m_toolkit.messageBox(
            QStringLiteral("Type a whole number of days from 1 to %1.").arg(CaRenewal::longestValidity), MsgBox::Error,
            title);
        return;
    }
    const Outcome renewed = m_ca.renewCaCertificate(days);
    // The main window shows the CA certificate's new end.
    if (renewed.done())
        emit databaseChanged();
    showOutcome(m_toolkit, renewed);
}

void CaDataDialog::showExistingKeyHelp()
{
    // The root folder is shown as stored, and the key's folder is written as that folder with
    // /private added.
    const QString folder = m_ca.session().folder.root();
    m_toolkit.messageBox(
        QStringLiteral("If you have a key pair for your CA, just: \r\n\r\n")
            + QStringLiteral("- put the certificate in the '") + folder
            + QStringLiteral("' directory and rename it as 'cacert.pem';\r\n")
            + QStringLiteral("- put the private key in the '") + folder
            + QStringLiteral("/private' directory and rename it as 'cakey.pem'.\r\n\r\n")
            + QStringLiteral("In this case you do not need to click on the 'Create CA certificate >>' button."),
        MsgBox::Information);
}
