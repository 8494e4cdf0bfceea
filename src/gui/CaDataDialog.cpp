#include "gui/CaDataDialog.h"

#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/config/CaData.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfValue.h"
#include "core/config/ConfWrite.h"
#include "core/config/FieldRules.h"
#include "core/config/KeyTypes.h"
#include "core/config/Profiles.h"
#include "core/config/SettingsFile.h"
#include "core/config/SubjectFields.h"
#include "core/operations/CaRenewal.h"
#include "gui/Accessibility.h"
#include "gui/OutcomeBox.h"
#include "gui/SubjectForm.h"
#include "gui/Toolkit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int addressLimit = 200;
} // namespace

CaDataDialog* CaDataDialog::open(CertificateAuthority& ca, Toolkit& toolkit, Opening opening)
{
    auto* window = new CaDataDialog(ca, toolkit);
    if (!window->load()) {
        delete window;
        return nullptr;
    }
    window->applyOpening(opening);
    window->show();
    window->activateWindow();
    // Opened to make a new CA, the end of the one it replaces no longer matters.
    if (opening == Opening::Configure) {
        if (const QString warning = ca.caExpiryWarning(); !warning.isEmpty())
            toolkit.messageBox(warning, MsgBox::Warning, QStringLiteral("CA Admin"));
    }
    return window;
}

CaDataDialog::CaDataDialog(CertificateAuthority& ca, Toolkit& toolkit)
    : QWidget(nullptr, Qt::Window)
    , m_ca(ca)
    , m_toolkit(toolkit)
{
    setObjectName(QStringLiteral("CaDataDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("CA Admin"));

    using namespace SubjectForm;
    caNameLabel = label(this, "caNameLabel", QStringLiteral("CA Name:"));
    // Examples in grey only: a certificate holds no value the user never chose.
    commonNameBox = hintedBox(this, "commonNameBox", QStringLiteral("Example Root CA"));
    companyLabel = label(this, "companyLabel", QStringLiteral("Company Name:"));
    companyBox = hintedBox(this, "companyBox", QStringLiteral("Example"));
    departmentLabel = label(this, "departmentLabel", QStringLiteral("Department Name:"));
    departmentBox = hintedBox(this, "departmentBox", QStringLiteral("Root Certification Authority"));
    emailLabel = label(this, "emailLabel", QStringLiteral("E-mail:"));
    emailBox = hintedBox(this, "emailBox", QStringLiteral("ca@example.com"));
    countryLabel = label(this, "countryLabel", QStringLiteral("Country:"));
    countryBox = hintedBox(this, "countryBox", QStringLiteral("GB"), 2);
    keyTypeLabel = label(this, "keyTypeLabel", QStringLiteral("Key type:"));
    keyTypeBox = SubjectForm::keyTypeBox(this);
    caKindLabel = label(this, "caKindLabel", QStringLiteral("CA kind:"));
    caKindBox = new QComboBox(this);
    caKindBox->setObjectName(QStringLiteral("caKindBox"));
    caKindBox->addItems(
        { QStringLiteral("Self-signed root CA"), QStringLiteral("CA under another root (a request for its parent)") });
    validityLabel = label(this, "validityLabel", QStringLiteral("Certificate duration:"));
    daysBox = box(this, "daysBox", QStringLiteral("3650"), 5);
    daysLabel = label(this, "daysLabel", QStringLiteral("days"));
    const QString placeholderAddress = QStringLiteral("http://www.example.com/rev.crl");
    caRevocationUrlLabel = label(this, "caRevocationUrlLabel", QStringLiteral("CA Revocation Url:"));
    caRevocationUrlBox = hintedBox(this, "caRevocationUrlBox", placeholderAddress, addressLimit);
    revocationUrlLabel = label(this, "revocationUrlLabel", QStringLiteral("Revocation Url:"));
    revocationUrlBox = hintedBox(this, "revocationUrlBox", placeholderAddress, addressLimit);
    crlPointsLabel = label(this, "crlPointsLabel", QStringLiteral("CRL Distribution Points:"));
    crlPointsBox = hintedBox(this, "crlPointsBox", placeholderAddress, addressLimit);
    permittedNamesLabel = label(this, "permittedNamesLabel", QStringLiteral("Permitted names:"));
    permittedNamesBox
        = hintedBox(this, "permittedNamesBox", QStringLiteral("example.org, 192.168.0.0/16, @example.org"));
    excludedNamesLabel = label(this, "excludedNamesLabel", QStringLiteral("Excluded names:"));
    excludedNamesBox = hintedBox(this, "excludedNamesBox", QStringLiteral("secret.example.org"));
    saveButton = button(this, "saveButton", QStringLiteral("Save configuration"));
    issueButton = button(this, "issueButton", QStringLiteral("Issue certificate"));
    existingKeyHelpButton = button(this, "existingKeyHelpButton", QStringLiteral("I have a CA key pair ..."));
    renewCaButton = button(this, "renewCaButton", QStringLiteral("Renew CA certificate"));
    exitButton = button(this, "exitButton", QStringLiteral("Exit"));

    auto* grid = new QGridLayout;
    int row = 0;
    using Row = std::pair<QLabel*, QLineEdit*>;
    for (const auto& [caption, edit] :
         { Row { caNameLabel, commonNameBox }, Row { companyLabel, companyBox }, Row { departmentLabel, departmentBox },
           Row { emailLabel, emailBox }, Row { countryLabel, countryBox } }) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
        caption->setBuddy(edit);
    }
    countryBox->setMaximumWidth(countryBox->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    grid->addWidget(keyTypeLabel, row, 0);
    grid->addWidget(keyTypeBox, row++, 1);
    keyTypeLabel->setBuddy(keyTypeBox);
    grid->addWidget(caKindLabel, row, 0);
    grid->addWidget(caKindBox, row++, 1, 1, 2);
    caKindLabel->setBuddy(caKindBox);
    grid->addWidget(validityLabel, row, 0);
    grid->addWidget(daysBox, row, 1);
    grid->addWidget(daysLabel, row++, 2);
    validityLabel->setBuddy(daysBox);
    daysBox->setMaximumWidth(daysBox->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    for (const auto& [caption, edit] :
         { Row { caRevocationUrlLabel, caRevocationUrlBox }, Row { revocationUrlLabel, revocationUrlBox },
           Row { crlPointsLabel, crlPointsBox }, Row { permittedNamesLabel, permittedNamesBox },
           Row { excludedNamesLabel, excludedNamesBox } }) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
        caption->setBuddy(edit);
    }
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(issueButton);
    buttons->addStretch();
    buttons->addWidget(existingKeyHelpButton);
    buttons->addWidget(renewCaButton);
    buttons->addStretch();
    buttons->addWidget(exitButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());

    // Keyboard and screen readers: each box is named after its label (its buddy) and Tab follows the
    // rows. Enter in a box presses the button the opening shows, "Save configuration" or "Issue certificate".
    daysBox->setAccessibleDescription(QStringLiteral("In days"));
    const QString constraintsHelp
        = QStringLiteral("Domains, IP ranges, e-mail domains or addresses, separated by commas or blanks");
    permittedNamesBox->setAccessibleDescription(constraintsHelp);
    excludedNamesBox->setAccessibleDescription(constraintsHelp);
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ commonNameBox, companyBox, departmentBox, emailBox, countryBox, keyTypeBox, caKindBox,
                                 daysBox, caRevocationUrlBox, revocationUrlBox, crlPointsBox, permittedNamesBox,
                                 excludedNamesBox, saveButton, issueButton, existingKeyHelpButton, renewCaButton,
                                 exitButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { saveButton, issueButton });
    Accessibility::escapeCloses(this);

    // The kind and validity rows belong to CA creation only.
    for (QWidget* control :
         { static_cast<QWidget*>(caKindLabel), static_cast<QWidget*>(caKindBox), static_cast<QWidget*>(validityLabel),
           static_cast<QWidget*>(daysBox), static_cast<QWidget*>(daysLabel) })
        control->setVisible(false);
    // Under another root the parent CA sets the validity.
    connect(caKindBox, &QComboBox::currentIndexChanged, this,
            [this](int kind) { daysBox->setEnabled(kind == int(CaKind::Root)); });

    connect(saveButton, &QPushButton::clicked, this, &CaDataDialog::save);
    connect(issueButton, &QPushButton::clicked, this, &CaDataDialog::createCa);
    connect(existingKeyHelpButton, &QPushButton::clicked, this, &CaDataDialog::showExistingKeyHelp);
    connect(renewCaButton, &QPushButton::clicked, this, &CaDataDialog::renewCa);
    connect(exitButton, &QPushButton::clicked, this, &CaDataDialog::exit);
}

void CaDataDialog::applyOpening(Opening opening)
{
    if (opening == Opening::Configure) {
        issueButton->setVisible(false);
        renewCaButton->setVisible(m_ca.hasCa());
        return;
    }
    saveButton->setVisible(false);
    existingKeyHelpButton->setVisible(false);
    renewCaButton->setVisible(false);
    for (QLineEdit* box : { commonNameBox, companyBox, departmentBox, emailBox, countryBox, caRevocationUrlBox,
                            revocationUrlBox, crlPointsBox, permittedNamesBox, excludedNamesBox })
        box->setEnabled(false);
    keyTypeBox->setEnabled(false);
    for (QWidget* control :
         { static_cast<QWidget*>(daysBox), static_cast<QWidget*>(validityLabel), static_cast<QWidget*>(daysLabel),
           static_cast<QWidget*>(caKindLabel), static_cast<QWidget*>(caKindBox) })
        control->setVisible(true);
}

SubjectForm::SubjectBoxes CaDataDialog::subjectBoxes() const
{
    return { countryBox, companyBox, departmentBox, commonNameBox, emailBox };
}

bool CaDataDialog::load()
{
    Session& session = m_ca.session();
    const QString caConf = session.path(QString::fromLatin1(WorkFiles::caConf));
    try {
        SubjectFields fields = subjectBoxes().read();
        ConfLoad::load(session.confTable, caConf, fields);
        subjectBoxes().show(fields);
        SubjectForm::showKeyType(keyTypeBox, KeyTypes::shown(caConf));
        QLineEdit* const addressBoxes[] = { caRevocationUrlBox, revocationUrlBox, crlPointsBox };
        const QStringList addressKeys = CaDataFile::addressKeys();
        for (int i = 0; i < 3; ++i)
            SubjectForm::fill(addressBoxes[i], SettingsFile::formValue(caConf, addressKeys.at(i)), addressLimit);
        permittedNamesBox->setText(CaDataFile::permittedNames(session));
        excludedNamesBox->setText(CaDataFile::excludedNames(session));
        return true;
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
        return false;
    }
}

void CaDataDialog::save()
{
    if (m_ca.isBusy())
        return;
    CaData data;
    data.subject = subjectBoxes().read();
    data.keyType = SubjectForm::chosenKeyType(keyTypeBox);
    data.addresses = QStringList { caRevocationUrlBox->text(), revocationUrlBox->text(), crlPointsBox->text() };
    data.permittedNames = permittedNamesBox->text();
    data.excludedNames = excludedNamesBox->text();
    showOutcome(m_toolkit, m_ca.saveCaData(data));
}

void CaDataDialog::createCa()
{
    if (m_ca.isBusy())
        return;
    if (m_ca.session().caPassword.isEmpty()) {
        m_toolkit.messageBox(QStringLiteral("Please, set the CA key password before issuing CA certificate."),
                             MsgBox::Information);
        close(); // the main window comes back, then the password window takes its place
        emit passwordNeeded(PasswordFor::NewKey);
        return;
    }
    Outcome created;
    if (caKindBox->currentIndex() == int(CaKind::UnderAnotherRoot)) {
        const QString target = m_toolkit.inputBox(
            QStringLiteral("The file for the CA request to send to the parent CA (it is also kept as carequest.pem):"),
            QStringLiteral("CA request"), m_ca.session().path(QStringLiteral("temporary/ca_request.pem")));
        if (target.isEmpty())
            return;
        created = m_ca.createSubordinateCa(QDir(m_ca.session().folder.root()).absoluteFilePath(target));
    } else {
        created = m_ca.createCa(daysBox->text());
    }
    // The list shows the emptied database, or the old one put back.
    emit databaseChanged();
    showOutcome(m_toolkit, created);
}

void CaDataDialog::renewCa()
{
    if (m_ca.isBusy())
        return;
    const QString title = QStringLiteral("Renew CA certificate");
    if (m_ca.session().caPassword.isEmpty()) {
        m_toolkit.messageBox(QStringLiteral("Please, set the CA key password before renewing the CA certificate."),
                             MsgBox::Information);
        close(); // the main window comes back, then the password window takes its place
        emit passwordNeeded(PasswordFor::KeyThere);
        return;
    }
    if (m_ca.hasParentCa()) {
        // The parent CA renews the certificate it issued: a new request for the same key goes to it.
        const QString target = m_toolkit.inputBox(
            QStringLiteral("The CA certificate was issued by the parent CA, which renews it: a new CA request for the "
                           "same key is written for it, and \"Install CA certificate >>\" then installs its answer."
                           "\n\nThe file for the new CA request:"),
            title, m_ca.session().path(QStringLiteral("temporary/ca_request.pem")));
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

void CaDataDialog::exit()
{
    close();
}

void CaDataDialog::closeEvent(QCloseEvent* event)
{
    if (m_ca.isBusy()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}
