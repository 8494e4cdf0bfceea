#include "gui/MainWindow.h"

#include "core/AcmeServerStatus.h"
#include "core/AppInfo.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/SettingsFile.h"
#include "core/database/CertificateListModel.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaKeyPassword.h"
#include "core/operations/SubCaIssuance.h"
#include "gui/Accessibility.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/CertificateViewer.h"
#include "gui/ClickableLabel.h"
#include "gui/CustomerRequestDialog.h"
#include "gui/HistoryWindow.h"
#include "gui/ImportCaDialog.h"
#include "gui/OutcomeBox.h"
#include "gui/PasswordDialog.h"
#include "gui/RevokeDialog.h"
#include "gui/Startup.h"
#include "gui/Toolkit.h"
#include "notify/DesktopNotifier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, bool bold = false)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    return l;
}

ClickableLabel* link(QWidget* parent, const char* name, const QString& address)
{
    auto* l = new ClickableLabel(address, parent);
    l->setObjectName(QLatin1String(name));
    QFont font = l->font();
    font.setUnderline(true);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    l->setPalette(palette);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

QFrame* band(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

} // namespace

MainWindow::MainWindow(Toolkit& toolkit, Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_toolkit(toolkit)
    , m_session(session)
    , m_ca(session)
    , m_exports(m_ca, toolkit)
    , m_notifier(new DesktopNotifier(this))
    , m_noticeTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tessaro"));
    buildControls();
    buildMenu();
    setUpKeyboardAndNames();
    m_list = new CertificateListController(m_ca, m_toolkit, *certificateList, this);
    m_issuance = std::make_unique<IssuanceFlow>(m_ca, m_toolkit, *m_list);
    connectHandlers();
    connect(&m_ca, &CertificateAuthority::busyChanged, this, &MainWindow::setBusy);
    connect(m_list, &CertificateListController::reloaded, this, [this] {
        showCounts();
        showCaEnd();
    });
    connect(m_list, &CertificateListController::rowsChanged, this, &MainWindow::showCounts);
    connect(m_notifier, &DesktopNotifier::activated, this, &MainWindow::showFromNotice);
    connect(m_noticeTimer, &QTimer::timeout, this, &MainWindow::sendExpiryNotice);
    // Whether tessaro-acme serves the folder, looked at every two seconds.
    auto* acmeTimer = new QTimer(this);
    connect(acmeTimer, &QTimer::timeout, this, &MainWindow::showAcmeServer);
    acmeTimer->start(2000);
    showAcmeServer();
}

void MainWindow::showAcmeServer()
{
    const QString url = AcmeServerStatus::url(m_session.folder.root());
    acmeLabel->setText(url.isEmpty() ? QString() : QStringLiteral("ACME server: ") + url);
    acmeLabel->setAccessibleName(url.isEmpty() ? QStringLiteral("No ACME server serves this folder.")
                                               : acmeLabel->text());
    acmeLabel->setVisible(!url.isEmpty());
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    // Band 1: the CA buttons and the logo.
    QFrame* caBand = band(central);
    auto* caLayout = new QHBoxLayout(caBand);
    auto* caButtons = new QVBoxLayout;
    caDataButton = button(caBand, "caDataButton", QStringLiteral("Configure CA certificate data >>"));
    createCaButton = button(caBand, "createCaButton", QStringLiteral("Create CA certificate >>"));
    showCaButton = button(caBand, "showCaButton", QStringLiteral("Display CA certificate >>"));
    installCaButton = button(caBand, "installCaButton", QStringLiteral("Install CA certificate >>"));
    caButtons->addWidget(caDataButton);
    caButtons->addWidget(createCaButton);
    caButtons->addWidget(showCaButton);
    caButtons->addWidget(installCaButton);
    caEndLabel = label(caBand, "caEndLabel", QStringLiteral("No CA certificate."));
    caButtons->addWidget(caEndLabel);
    caLayout->addLayout(caButtons, 1);
    logo = new ClickableLabel(caBand);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setMinimumSize(96, 96);
    logo->setCursor(Qt::PointingHandCursor);
    caLayout->addWidget(logo);
    layout->addWidget(caBand);

    // Band 2: the type box with the request and export buttons.
    QFrame* requestBand = band(central);
    auto* requestLayout = new QGridLayout(requestBand);
    typeLabel = label(requestBand, "typeLabel", QStringLiteral("New certificate type"), true);
    typeBox = new QComboBox(requestBand);
    typeBox->setObjectName(QStringLiteral("typeBox"));
    typeBox->addItems({ QStringLiteral("Server"), QStringLiteral("E-mail"), QStringLiteral("Application"),
                        QString::fromLatin1(SubCaIssuance::certificateType) });
    typeBox->setCurrentIndex(-1); // empty until start-up chooses "Server"
    certificateDataButton
        = button(requestBand, "certificateDataButton", QStringLiteral("Configure certificate data >>"));
    requestButton = button(requestBand, "requestButton", QStringLiteral("New certificate request >>"));
    issueButton = button(requestBand, "issueButton", QStringLiteral("Issue the certificate >>"));
    saveKeyButton = button(requestBand, "saveKeyButton", QStringLiteral("Save private key >>"));
    pkcs12Button = button(requestBand, "pkcs12Button", QStringLiteral("Save the certificate in PKCS#12 format >>"));
    pkcs12Button->setEnabled(false);
    chainButton = button(requestBand, "chainButton", QStringLiteral("Save the certificate chain >>"));
    requestLayout->addWidget(typeLabel, 0, 0);
    requestLayout->addWidget(typeBox, 0, 1);
    requestLayout->addWidget(certificateDataButton, 1, 0, 1, 2);
    requestLayout->addWidget(requestButton, 2, 0, 1, 2);
    requestLayout->addWidget(issueButton, 3, 0, 1, 2);
    requestLayout->addWidget(saveKeyButton, 4, 0);
    requestLayout->addWidget(pkcs12Button, 4, 1);
    requestLayout->addWidget(chainButton, 5, 0, 1, 2);
    layout->addWidget(requestBand);

    // Band 3: the list with its buttons.
    QFrame* listBand = band(central);
    auto* listLayout = new QGridLayout(listBand);
    certificateList = new QListView(listBand);
    certificateList->setObjectName(QStringLiteral("certificateList"));
    certificateList->setUniformItemSizes(true);
    certificateList->setSelectionMode(QAbstractItemView::SingleSelection);
    certificateList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    certificateList->setMinimumHeight(180);
    revokeButton = button(listBand, "revokeButton", QStringLiteral("Revoke a certificate"));
    renewButton = button(listBand, "renewButton", QStringLiteral("Renew the certificate >>"));
    newCrlButton = button(listBand, "newCrlButton", QStringLiteral("Issue a new revocation list (CRL)"));
    showCrlButton = button(listBand, "showCrlButton", QStringLiteral("Display last CRL"));
    findButton = button(listBand, "findButton", QStringLiteral("Find a certificate"));
    updateListButton = button(listBand, "updateListButton", QStringLiteral("Update the list"));
    workFolderLabel = label(listBand, "workFolderLabel", QStringLiteral("Working folder: "), true);
    countLabel = label(listBand, "countLabel", QStringLiteral("Issued certificates: 0"), true);
    endingSoonLabel = label(listBand, "endingSoonLabel", QStringLiteral("Ending within 30 days: 0"));
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* b : { revokeButton, newCrlButton, showCrlButton, findButton, updateListButton })
        listButtons->addWidget(b);
    listLayout->addWidget(certificateList, 0, 0, 1, 2);
    listLayout->addLayout(listButtons, 1, 0, 1, 2);
    listLayout->addWidget(renewButton, 2, 0, Qt::AlignLeft);
    listLayout->addWidget(endingSoonLabel, 2, 1, Qt::AlignRight);
    listLayout->addWidget(workFolderLabel, 3, 0);
    listLayout->addWidget(countLabel, 3, 1, Qt::AlignRight);
    acmeLabel = label(listBand, "acmeLabel", QString());
    acmeLabel->hide();
    listLayout->addWidget(acmeLabel, 4, 0, 1, 2);
    layout->addWidget(listBand, 1);

    // Band 4: version, links and quit.
    QFrame* bottomBand = band(central);
    auto* bottomLayout = new QGridLayout(bottomBand);
    versionLabel = label(bottomBand, "versionLabel", QStringLiteral("Tessaro"));
    homePageLink = link(bottomBand, "homePageLink", AppInfo::homePage());
    openSslLabel = label(bottomBand, "openSslLabel", QStringLiteral("Designed to work with OpenSSL 3.0"));
    openSslLink = link(bottomBand, "openSslLink", AppInfo::openSslDownloadPage());
    quitButton = button(bottomBand, "quitButton", QStringLiteral("Quit"));
    bottomLayout->addWidget(versionLabel, 0, 0);
    bottomLayout->addWidget(openSslLabel, 0, 1);
    bottomLayout->addWidget(homePageLink, 1, 0);
    bottomLayout->addWidget(openSslLink, 1, 1);
    bottomLayout->addWidget(quitButton, 1, 2);
    layout->addWidget(bottomBand);

    setCentralWidget(central);
    resize(640, 720);
}

void MainWindow::buildMenu()
{
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    configMenu = fileMenu->addMenu(QStringLiteral("Config"));
    configMenu->setObjectName(QStringLiteral("configMenu"));
    openSslPathAction = configMenu->addAction(QStringLiteral("OpenSSL Path"));
    openSslPathAction->setObjectName(QStringLiteral("openSslPathAction"));
    passwordAction = configMenu->addAction(QStringLiteral("CA Key password"));
    passwordAction->setObjectName(QStringLiteral("passwordAction"));
    historyAction = fileMenu->addAction(QStringLiteral("History"));
    historyAction->setObjectName(QStringLiteral("historyAction"));
    destroyAction = fileMenu->addAction(QStringLiteral("Destroy CA data"));
    destroyAction->setObjectName(QStringLiteral("destroyAction"));
    importCaAction = fileMenu->addAction(QStringLiteral("Import a CA..."));
    importCaAction->setObjectName(QStringLiteral("importCaAction"));
    fileMenu->addSeparator();
    backupAction = fileMenu->addAction(QStringLiteral("Back up the CA..."));
    backupAction->setObjectName(QStringLiteral("backupAction"));
    restoreAction = fileMenu->addAction(QStringLiteral("Restore a CA..."));
    restoreAction->setObjectName(QStringLiteral("restoreAction"));
    trustAction = fileMenu->addAction(QStringLiteral("Trust this CA on this computer..."));
    trustAction->setObjectName(QStringLiteral("trustAction"));
    fileMenu->addSeparator();
    aboutAction = fileMenu->addAction(QStringLiteral("&About"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(QStringLiteral("&Exit"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
}

void MainWindow::setUpKeyboardAndNames()
{
    typeLabel->setBuddy(typeBox);
    certificateList->setAccessibleName(QStringLiteral("Issued certificates"));
    logo->setAccessibleName(QStringLiteral("Tessaro logo"));
    logo->setAccessibleDescription(QStringLiteral("Shows the about box"));
    // The links can be reached with Tab and opened with Enter; the logo's about box is in the menu too.
    for (ClickableLabel* address : { homePageLink, openSslLink }) {
        address->setFocusPolicy(Qt::StrongFocus);
        address->setAccessibleDescription(QStringLiteral("Opens this address in the web browser"));
    }
    Accessibility::nameControls(this);
    Accessibility::setTabOrder(
        { caDataButton,  createCaButton, showCaButton,  installCaButton, typeBox,          certificateDataButton,
          requestButton, issueButton,    saveKeyButton, pkcs12Button,    chainButton,      certificateList,
          revokeButton,  newCrlButton,   showCrlButton, findButton,      updateListButton, renewButton,
          homePageLink,  openSslLink,    quitButton });
    Accessibility::enterPressesFocusedButton(this);
}

void MainWindow::connectHandlers()
{
    connect(caDataButton, &QPushButton::clicked, this, &MainWindow::configureCaData);
    connect(createCaButton, &QPushButton::clicked, this, &MainWindow::createCa);
    connect(showCaButton, &QPushButton::clicked, this, &MainWindow::showCaCertificate);
    connect(installCaButton, &QPushButton::clicked, this, &MainWindow::installCaCertificate);
    connect(logo, &ClickableLabel::clicked, this, &MainWindow::showAbout);
    connect(typeBox, &QComboBox::currentTextChanged, this, &MainWindow::typeChanged);
    connect(certificateDataButton, &QPushButton::clicked, this, &MainWindow::configureCertificateData);
    connect(requestButton, &QPushButton::clicked, this, &MainWindow::newRequest);
    connect(issueButton, &QPushButton::clicked, this, &MainWindow::issueCertificate);
    connect(saveKeyButton, &QPushButton::clicked, this, [this] { m_exports.saveKeyAndRequest(); });
    connect(pkcs12Button, &QPushButton::clicked, this, [this] { m_exports.savePkcs12(); });
    connect(chainButton, &QPushButton::clicked, this, [this] { m_exports.saveChain(); });
    connect(certificateList, &QListView::doubleClicked, this, &MainWindow::showSelectedCertificate);
    connect(revokeButton, &QPushButton::clicked, this, &MainWindow::revokeSelected);
    connect(renewButton, &QPushButton::clicked, this, &MainWindow::renewSelected);
    connect(newCrlButton, &QPushButton::clicked, this, &MainWindow::issueRevocationList);
    connect(showCrlButton, &QPushButton::clicked, this, &MainWindow::showRevocationList);
    connect(findButton, &QPushButton::clicked, this, &MainWindow::findCertificate);
    connect(updateListButton, &QPushButton::clicked, m_list, &CertificateListController::update);
    connect(homePageLink, &ClickableLabel::clicked, this, &MainWindow::openHomePage);
    connect(openSslLink, &ClickableLabel::clicked, this, &MainWindow::openOpenSslPage);
    connect(quitButton, &QPushButton::clicked, this, &MainWindow::quit);
    connect(openSslPathAction, &QAction::triggered, this, &MainWindow::setOpenSslPath);
    connect(passwordAction, &QAction::triggered, this, &MainWindow::askPassword);
    connect(destroyAction, &QAction::triggered, this, &MainWindow::destroyCa);
    connect(importCaAction, &QAction::triggered, this, &MainWindow::importCa);
    connect(backupAction, &QAction::triggered, this, &MainWindow::backUpCa);
    connect(restoreAction, &QAction::triggered, this, &MainWindow::restoreCa);
    connect(trustAction, &QAction::triggered, this, &MainWindow::trustCa);
    connect(historyAction, &QAction::triggered, this, &MainWindow::showHistory);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(exitAction, &QAction::triggered, this, &MainWindow::quit);
}

void MainWindow::start()
{
    versionLabel->setText(
        QStringLiteral("Tessaro version %1.%2").arg(AppInfo::versionMajor).arg(AppInfo::versionMinor));
    try {
        logo->setPixmap(Startup::logo(m_session.path(QString::fromLatin1(WorkFiles::logo))));
        // Made whole and checked before anything reads them.
        Startup::repairAndVerify(m_ca, m_toolkit);
        workFolderLabel->setText(QStringLiteral("Working folder: ")
                                 + QDir::toNativeSeparators(m_session.folder.root()));
        reloadCertificateList();
        scheduleExpiryNotices();
        // Said once the window shows, after the password window when there is one.
        m_caEndToAnnounce = Startup::caEndsSoon(m_ca);
        typeBox->setCurrentText(QStringLiteral("Server"));
        m_ca.loadOpenSslProgram();
        if (m_ca.hasCa()) {
            openPasswordDialog(PasswordDialog::Opening::AtStartup);
            return;
        }
        show();
    } catch (const Failure& failure) {
        show();
        m_toolkit.messageBox(failure.description(), MsgBox::Error);
    }
}

void MainWindow::reloadCertificateList()
{
    m_list->reload();
}

void MainWindow::showCounts()
{
    countLabel->setText(QStringLiteral("Issued certificates: %1").arg(certificates().count()));
    endingSoonLabel->setText(QStringLiteral("Ending within %1 days: %2")
                                 .arg(CertificateListModel::soonDays)
                                 .arg(certificates().endingSoonCount()));
}

void MainWindow::showCaEnd()
{
    const QDateTime end = m_ca.caCertificateEnd();
    caEndLabel->setText(
        end.isValid() ? QStringLiteral("CA certificate ends on %1.").arg(Startup::endDate(end))
            : m_ca.awaitingCaCertificate() ? QStringLiteral("CA certificate awaited from the parent CA.")
                                           : QStringLiteral("No CA certificate."));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_caEndToAnnounce)
        return;
    m_caEndToAnnounce = false;
    // After the window is on the screen, so that the box never holds up the start.
    QTimer::singleShot(0, this, [this] { Startup::announceCaEnd(m_ca, m_toolkit); });
}

QString MainWindow::certificateType() const
{
    return typeBox->currentText();
}

void MainWindow::showAbout()
{
    m_toolkit.messageBox(AppInfo::productName() + QStringLiteral("\r\n") + AppInfo::makerName()
                         + QStringLiteral("\r\nVersion: ") + AppInfo::version());
}

void MainWindow::typeChanged()
{
    pkcs12Button->setEnabled(typeBox->currentText() == QLatin1String("E-mail"));
}

void MainWindow::updateList()
{
    m_list->update();
}

void MainWindow::quit()
{
    m_toolkit.endProgram();
}

void MainWindow::openHomePage()
{
    m_toolkit.openUrl(QUrl(homePageLink->text()));
}

void MainWindow::openOpenSslPage()
{
    m_toolkit.openUrl(QUrl(openSslLink->text()));
}

void MainWindow::showHistory()
{
    HistoryWindow::open(m_session.folder.root());
}

void MainWindow::askPassword()
{
    openPasswordDialog(PasswordDialog::Opening::FromMenu);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_toolkit.endProgram();
}

void MainWindow::showOutcome(const Outcome& outcome)
{
    ::showOutcome(m_toolkit, outcome);
}

void MainWindow::setBusy(bool busy)
{
    m_toolkit.setBusy(busy);
    // Menu items can be triggered without their window, e.g. by a shortcut.
    for (QAction* action :
         { openSslPathAction, passwordAction, destroyAction, importCaAction, backupAction, restoreAction, trustAction })
        action->setEnabled(!busy);
    if (busy) {
        // Every window of the program: the one that started the operation may be any of them.
        m_focusBeforeBusy = QApplication::focusWidget();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->isEnabled()) {
                window->setEnabled(false);
                m_disabledWindows << window;
            }
        }
        return;
    }
    for (const QPointer<QWidget>& window : std::as_const(m_disabledWindows)) {
        if (window)
            window->setEnabled(true);
    }
    m_disabledWindows.clear();
    if (m_focusBeforeBusy && m_focusBeforeBusy->isVisible())
        m_focusBeforeBusy->setFocus();
    // A change the command line made while this operation waited for it; the handler that ran the
    // operation refreshes the list first when it changed the database itself.
    QTimer::singleShot(0, m_list, &CertificateListController::followDatabase);
}

bool MainWindow::confirmCaDeletion()
{
    return m_toolkit.messageBox(
               QStringLiteral("Attention. All existing certificates issued with Tessaro will be deleted, confirm ?"),
               MsgBox::YesNo | MsgBox::Warning, QStringLiteral("CA initialization"))
        == MsgBox::Yes;
}

// --- The CA

void MainWindow::configureCaData()
{
    openCaDataDialog(CaDataDialog::Opening::Configure);
}

void MainWindow::createCa()
{
    // Nothing is deleted yet: the CA data go only when "Issue certificate" has made a new CA.
    if (!confirmCaDeletion())
        return;
    openCaDataDialog(CaDataDialog::Opening::CreateCa);
}

void MainWindow::showCaCertificate()
{
    CertificateViewer::open(m_ca, QString::fromLatin1(WorkFiles::caCert), CertificateFile::Kind::Certificate);
}

// The parent CA's certificate for the CA request and the certificates above it, each file asked for.
void MainWindow::installCaCertificate()
{
    const QString title = QStringLiteral("Install the CA certificate");
    const QDir folder(m_session.folder.root());
    const QString certificate
        = m_toolkit.inputBox(QStringLiteral("The CA certificate the parent CA issued for the CA request (a PEM file):"),
                             title, folder.path() + QLatin1Char('/'));
    if (certificate.isEmpty())
        return;
    const QString chain
        = m_toolkit.inputBox(QStringLiteral("The certificates above it, up to the root (a PEM file):"), title,
                             QFileInfo(folder.absoluteFilePath(certificate)).absolutePath() + QLatin1Char('/'));
    if (chain.isEmpty())
        return;
    showOutcome(m_ca.installCaCertificate(folder.absoluteFilePath(certificate), folder.absoluteFilePath(chain)));
    showCaEnd();
}

void MainWindow::destroyCa()
{
    if (!confirmCaDeletion())
        return;
    const Outcome outcome = m_ca.destroyCa();
    if (outcome.status != Outcome::Status::Refused)
        updateList();
    showOutcome(outcome);
}

void MainWindow::importCa()
{
    openImportCaDialog();
}

void MainWindow::importChosenCa(CaImportRequest request)
{
    // The CA there goes only once the imported one is in place and checked.
    if (m_ca.hasCa()) {
        if (!confirmCaDeletion())
            return;
        request.replace = true;
    }
    const Outcome outcome = m_ca.importCa(request);
    if (outcome.status != Outcome::Status::Refused) {
        updateList();
        showCaEnd();
    }
    showOutcome(outcome);
}

// --- Requests and issuance

void MainWindow::configureCertificateData()
{
    openCertificateDataDialog(CertificateDataDialog::Opening::Configure);
}

void MainWindow::newRequest()
{
    const int answer = m_toolkit.messageBox(QStringLiteral("Have you a request from a customer ?"),
                                            MsgBox::YesNo | MsgBox::Question, QStringLiteral("Request"));
    if (answer == MsgBox::Yes) {
        openCustomerRequestDialog();
        // Tessaro holds no private key for a customer's request.
        saveKeyButton->setEnabled(false);
        return;
    }
    saveKeyButton->setEnabled(true);
    openCertificateDataDialog(CertificateDataDialog::Opening::NewRequest);
}

void MainWindow::issueCertificate()
{
    m_issuance->issue(certificateType());
}

void MainWindow::saveKeyAndRequest()
{
    m_exports.saveKeyAndRequest();
}

void MainWindow::savePkcs12()
{
    m_exports.savePkcs12();
}

void MainWindow::saveChain()
{
    m_exports.saveChain();
}

// --- The register

void MainWindow::showSelectedCertificate()
{
    CertificateViewer::open(m_ca, QStringLiteral("certificates/") + selection().serial + QStringLiteral(".pem"),
                            CertificateFile::Kind::Certificate);
}

void MainWindow::findCertificate()
{
    m_list->find();
}

// --- Revocation

void MainWindow::revokeSelected()
{
    // Decided by the database: the certificate's status, not the text of its row.
    if (!m_list->hasSelectedRow() || selection().serial.isEmpty() || !m_ca.isRevocable(selection().serial)) {
        m_toolkit.messageBox(QStringLiteral("Select a listed valid certificate."), MsgBox::Information,
                             QStringLiteral("Revoke"));
        return;
    }
    openRevokeDialog();
}

void MainWindow::issueRevocationList()
{
    showOutcome(m_ca.issueRevocationList());
}

// --- Renewal

void MainWindow::renewSelected()
{
    if (!m_list->hasSelectedRow() || selection().serial.isEmpty()) {
        m_toolkit.messageBox(QStringLiteral("Select a listed certificate."), MsgBox::Information, QStringLiteral("Renew"));
        return;
    }
    m_issuance->renew(selection().serial);
}

void MainWindow::showRevocationList()
{
    CertificateViewer::open(m_ca, QString::fromLatin1(WorkFiles::crl), CertificateFile::Kind::RevocationList);
}

// --- Settings

void MainWindow::setOpenSslPath()
{
    const QString settings = m_session.path(QString::fromLatin1(WorkFiles::settings));
    // A settings file that cannot be read counts as an empty directory, without a message.
    QString stored;
    try {
        stored = SettingsFile::value(settings, QStringLiteral("openssl_root"));
    } catch (const Failure&) {
    }
    m_session.openSslProgram = OpenSsl::programPath(stored);
    const QString entered
        = m_toolkit.inputBox(QStringLiteral("Insert OpenSSL installation directory \r\n(for ex. /usr)"),
                             QStringLiteral("Openssl Dir"), stored);
    showOutcome(m_ca.setOpenSslRoot(entered));
}

// --- The windows that take the main window's place

CaDataDialog* MainWindow::openCaDataDialog(CaDataDialog::Opening opening)
{
    CaDataDialog* dialog = CaDataDialog::open(m_ca, m_toolkit, opening);
    if (!dialog)
        return nullptr;
    connect(dialog, &CaDataDialog::closed, this, &QWidget::show);
    connect(dialog, &CaDataDialog::databaseChanged, this, &MainWindow::updateList);
    connect(dialog, &CaDataDialog::passwordNeeded, this, [this](CaDataDialog::PasswordFor use) {
        openPasswordDialog(PasswordDialog::Opening::FromMenu, use == CaDataDialog::PasswordFor::KeyThere);
    });
    hide();
    return dialog;
}

CertificateDataDialog* MainWindow::openCertificateDataDialog(CertificateDataDialog::Opening opening)
{
    CertificateDataDialog* dialog = CertificateDataDialog::open(m_ca, m_toolkit, certificateType(), opening);
    if (!dialog) {
        show();
        return nullptr;
    }
    connect(dialog, &CertificateDataDialog::closed, this, &QWidget::show);
    hide();
    return dialog;
}

CustomerRequestDialog* MainWindow::openCustomerRequestDialog()
{
    hide();
    CustomerRequestDialog* dialog = CustomerRequestDialog::open(m_ca, m_toolkit);
    connect(dialog, &CustomerRequestDialog::closed, this, &QWidget::show);
    return dialog;
}

PasswordDialog* MainWindow::openPasswordDialog(PasswordDialog::Opening opening, bool forKeyThere)
{
    hide();
    // The password for the CA key there is tried on it, before any operation uses it; one for a new
    // CA key is not.
    PasswordDialog::KeyCheck opensKey;
    if (forKeyThere)
        opensKey = [this](const QString& password) {
            Session trial(m_session.folder.root());
            trial.openSslProgram = m_session.openSslProgram;
            trial.caPassword = password;
            return !CaKeyPassword::refusal(trial);
        };
    PasswordDialog* dialog = PasswordDialog::open(m_toolkit, logo->pixmap(), opening, opensKey);
    connect(dialog, &PasswordDialog::passwordGiven, this,
            [this](const QString& password) { m_session.caPassword = password; });
    connect(dialog, &PasswordDialog::closed, this, &QWidget::show);
    return dialog;
}

ImportCaDialog* MainWindow::openImportCaDialog()
{
    ImportCaDialog* dialog = ImportCaDialog::open(m_toolkit);
    connect(dialog, &ImportCaDialog::chosen, this, &MainWindow::importChosenCa);
    connect(dialog, &ImportCaDialog::closed, this, &QWidget::show);
    hide();
    return dialog;
}

RevokeDialog* MainWindow::openRevokeDialog()
{
    RevokeDialog* dialog = RevokeDialog::open(m_ca, m_toolkit, selection().serial);
    connect(dialog, &RevokeDialog::databaseChanged, m_list, &CertificateListController::followOwnChanges);
    connect(dialog, &RevokeDialog::closed, this, &QWidget::show);
    hide();
    return dialog;
}
