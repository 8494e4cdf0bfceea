#include "gui/CertificateDataDialog.h"

#include "core/config/ConfLoad.h"
#include "core/config/ConfWrite.h"
#include "core/config/KeyTypes.h"
#include "gui/SubjectForm.h"
#include "core/config/Profiles.h"
#include "core/operations/SubCaIssuance.h"
#include "core/config/SubjectFields.h"
#include "core/Failure.h"
#include "core/CertificateAuthority.h"
#include "gui/OutcomeBox.h"
#include "core/Session.h"
#include "gui/Accessibility.h"
#include "gui/Toolkit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CertificateDataDialog* CertificateDataDialog::open(
    CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType, Opening opening)
{
    auto* window = new CertificateDataDialog(ca, toolkit, certificateType);
    if (!window->load()) {
        delete window;
        return nullptr;
    }
    window->applyOpening(opening);
    window->show();
    window->activateWindow();
    return window;
}

CertificateDataDialog::CertificateDataDialog(
    CertificateAuthority& ca, Toolkit& toolkit, const QString& certificateType)
    : QWidget(nullptr, Qt::Window)
    , m_ca(ca)
    , m_toolkit(toolkit)
    , m_certificateType(certificateType)
{
    setObjectName(QStringLiteral("CertificateDataDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Server"));

    using namespace SubjectForm;
    commonNameLabel = label(this, "commonNameLabel", QStringLiteral("Server Name:"));
    // Examples in grey only: a certificate holds no value the user never chose.
    commonNameBox = hintedBox(this, "commonNameBox", QStringLiteral("server.example.com"));
    companyLabel = label(this, "companyLabel", QStringLiteral("Company Name:"));
    companyBox = hintedBox(this, "companyBox", QStringLiteral("Company Name"));
    departmentLabel = label(this, "departmentLabel", QStringLiteral("Department Name:"));
    departmentBox = hintedBox(this, "departmentBox", QStringLiteral("Department Name"));
    emailLabel = label(this, "emailLabel", QStringLiteral("E-mail:"));
    emailBox = hintedBox(this, "emailBox", QStringLiteral("admin@example.com"));
    countryLabel = label(this, "countryLabel", QStringLiteral("Country:"));
    countryBox = hintedBox(this, "countryBox", QStringLiteral("US"), 2);
    alternativeNamesLabel = label(this, "alternativeNamesLabel", QStringLiteral("Alternative names:"));
    alternativeNamesBox
        = hintedBox(this, "alternativeNamesBox", QStringLiteral("www.example.org, *.example.org, 10.1.2.3"));
    alternativeNamesBox->setToolTip(QStringLiteral("Host names (a wildcard too), IP addresses, e-mail addresses and "
                                                   "URIs, separated by commas or blanks."));
    keyTypeLabel = label(this, "keyTypeLabel", QStringLiteral("Key type:"));
    keyTypeBox = SubjectForm::keyTypeBox(this);
    saveButton = button(this, "saveButton", QStringLiteral("Save configuration"));
    createRequestButton = button(this, "createRequestButton", QStringLiteral("Create request"));
    exitButton = button(this, "exitButton", QStringLiteral("Exit"));

    auto* grid = new QGridLayout;
    int row = 0;
    using Row = std::pair<QLabel*, QLineEdit*>;
    for (const auto& [caption, edit] : { Row { commonNameLabel, commonNameBox }, Row { companyLabel, companyBox },
             Row { departmentLabel, departmentBox }, Row { emailLabel, emailBox }, Row { countryLabel, countryBox },
             Row { alternativeNamesLabel, alternativeNamesBox } }) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1);
        caption->setBuddy(edit);
    }
    countryBox->setMaximumWidth(countryBox->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    grid->addWidget(keyTypeLabel, row, 0);
    grid->addWidget(keyTypeBox, row++, 1, Qt::AlignLeft);
    keyTypeLabel->setBuddy(keyTypeBox);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(createRequestButton);
    buttons->addStretch();
    buttons->addWidget(exitButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    // Keyboard and screen readers: each box is named after its label (its buddy) and Tab follows the
    // rows. Enter in a box presses the button the opening shows, "Save configuration" or "Create request".
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ commonNameBox, companyBox, departmentBox, emailBox, countryBox, alternativeNamesBox,
        keyTypeBox, saveButton, createRequestButton, exitButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { saveButton, createRequestButton });
    Accessibility::escapeCloses(this);

    connect(saveButton, &QPushButton::clicked, this, &CertificateDataDialog::save);
    connect(createRequestButton, &QPushButton::clicked, this, &CertificateDataDialog::createRequest);
    connect(exitButton, &QPushButton::clicked, this, &CertificateDataDialog::exit);
}

void CertificateDataDialog::applyOpening(Opening opening)
{
    const QString type = m_certificateType;
    setWindowTitle(type + QStringLiteral(" Certificate"));
    commonNameLabel->setText(type + QStringLiteral(" Common Name"));
    commonNameBox->setAccessibleName(Accessibility::spokenCaption(commonNameLabel->text()));
    if (opening == Opening::Configure) {
        createRequestButton->setVisible(false);
        return;
    }
    saveButton->setVisible(false);
    for (QLineEdit* box : { commonNameBox, companyBox, departmentBox, emailBox, countryBox, alternativeNamesBox })
        box->setEnabled(false);
    keyTypeBox->setEnabled(false);
}

SubjectForm::SubjectBoxes CertificateDataDialog::subjectBoxes() const
{
    return { countryBox, companyBox, departmentBox, commonNameBox, emailBox };
}

bool CertificateDataDialog::load()
{
    Session& session = m_ca.session();
    try {
        const QString baseConf = session.path(QString::fromLatin1(WorkFiles::baseConf));
        SubjectFields fields = subjectBoxes().read();
        fields.alternativeNames = alternativeNamesBox->text();
        ConfLoad::load(session.confTable, baseConf, fields);
        subjectBoxes().show(fields);
        SubjectForm::fill(alternativeNamesBox, fields.alternativeNames);
        SubjectForm::showKeyType(keyTypeBox, KeyTypes::shown(baseConf));
        return true;
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
        return false;
    }
}

void CertificateDataDialog::save()
{
    if (m_ca.isBusy())
        return;
    SubjectFields fields = subjectBoxes().read();
    fields.alternativeNames = alternativeNamesBox->text();
    showOutcome(m_toolkit, m_ca.saveCertificateData({ m_certificateType, fields, SubjectForm::chosenKeyType(keyTypeBox) }));
}

void CertificateDataDialog::createRequest()
{
    if (m_ca.isBusy())
        return;
    createRequestButton->setEnabled(false);
    showOutcome(m_toolkit, m_ca.createRequest());
    createRequestButton->setEnabled(true);
}

void CertificateDataDialog::exit() { close(); }

void CertificateDataDialog::closeEvent(QCloseEvent* event)
{
    if (m_ca.isBusy()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}
