/*
 * Builds the main window, starts the program and holds most of the handlers behind its buttons and
 * menu items. The constructor fills in the form, creates the list controller and the issuance
 * flow, and connects every control to its handler. start() then checks the working folder, loads
 * the list and either opens the password window (when a CA exists) or shows the window. A handler
 * asks the user for what the operation needs, calls the CertificateAuthority and shows the
 * returned Outcome, refreshing the list or the CA end label where the operation may have changed
 * them. The CA's busyChanged signal drives setBusy, which disables the open windows while an
 * operation runs and enables them again afterwards.
 */
#include "gui/MainWindow.h"

#include "core/AcmeServerStatus.h"
#include "core/AppInfo.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/SettingsFile.h"
#include "core/database/CertificateListModel.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaImport.h"
#include "core/operations/SubCaIssuance.h"
#include "gui/Accessibility.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/CertificateViewer.h"
#include "gui/ClickableLabel.h"
#include "gui/HistoryWindow.h"
#include "gui/OutcomeBox.h"
#include "gui/Startup.h"
#include "gui/Toolkit.h"
#include "notify/DesktopNotifier.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace
{

// A label that reads as a link: the address underlined, in the colour of a selection, under a
// pointing hand.
void showAsLink(ClickableLabel* label, const QString& address)
{
    label->setText(address);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // A QLabel draws its text in WindowText, so copying the active Highlight colour into it
    // recolours only this label's text.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace

// m_exports is built from m_ca, which the header declares before it, so m_ca is ready first.
// m_list and m_issuance are created in the body because they need the form's list view.
MainWindow::MainWindow(Toolkit& toolkit, Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
    , m_toolkit(toolkit)
    , m_session(session)
    , m_ca(session)
    , m_exports(m_ca, toolkit)
    , m_notifier(new DesktopNotifier(this))
    , m_noticeTimer(new QTimer(this))
{
    // Every later step touches m_ui's controls, so the form must be set up first.
    m_ui->setupUi(this);
    // The bands, the menu bar and the central widget only hold the controls: as before the form, they
    // have no name, so that screen readers and the tests pass over them.
    for (QWidget* holder : std::initializer_list<QWidget*> { m_ui->centralWidget, m_ui->caBand, m_ui->requestBand,
             m_ui->listBand, m_ui->bottomBand, m_ui->menuBar })
        holder->setObjectName(QString());
    // Screen readers meet the list band's controls in the order they always did: "Renew" after "Revoke".
    m_ui->renewButton->stackUnder(m_ui->newCrlButton);
    // The fourth entry is the sub-CA type, whose text comes from SubCaIssuance so that the box and
    // the issuance agree on it.
    m_ui->typeBox->addItems({ QStringLiteral("Server"), QStringLiteral("E-mail"), QStringLiteral("Application"),
        QString::fromLatin1(SubCaIssuance::certificateType) });
    m_ui->typeBox->setCurrentIndex(-1); // empty until start-up chooses "Server"
    showAsLink(m_ui->homePageLink, AppInfo::homePage());
    showAsLink(m_ui->openSslLink, AppInfo::openSslDownloadPage());
    Accessibility::nameControls(this);
    Accessibility::enterPressesFocusedButton(this);
    // The window is the controller's Qt parent, so the controller is deleted with the window.
    // IssuanceFlow holds *m_list, so it must come after this line.
    m_list = new CertificateListController(m_ca, m_toolkit, *m_ui->certificateList, this);
    m_issuance = std::make_unique<IssuanceFlow>(m_ca, m_toolkit, *m_list);
    // Runs after m_list exists, because the "Update list" button is connected straight to the
    // controller.
    connectHandlers();
    connect(&m_ca, &CertificateAuthority::busyChanged, this, &MainWindow::setBusy);
    // A full reload can follow a CA change, so it refreshes the CA end label too; rowsChanged
    // below only touches the counts.
    connect(m_list, &CertificateListController::reloaded, this, [this] {
        showCounts();
        showCaEnd();
    });
    connect(m_list, &CertificateListController::rowsChanged, this, &MainWindow::showCounts);
    connect(m_notifier, &DesktopNotifier::activated, this, &MainWindow::showFromNotice);
    connect(m_noticeTimer, &QTimer::timeout, this, &MainWindow::sendExpiryNotice);
    // Whether tessaro-acme serves the folder, looked at every two seconds.
    auto* acmeTimer = new QTimer(this);
    // The timer is a child of the window, so it stops when the window is destroyed.
    connect(acmeTimer, &QTimer::timeout, this, &MainWindow::showAcmeServer);
    acmeTimer->start(2000);
    // Called once now so that the label is right before the first two-second tick.
    showAcmeServer();
}

void MainWindow::showAcmeServer()
{
    // An empty URL means no server; the label is then hidden but keeps an accessible name that
    // says so.
    const QString url = AcmeServerStatus::url(m_session.folder.root());
    m_ui->acmeLabel->setText(url.isEmpty() ? QString() : QStringLiteral("ACME server: ") + url);
    m_ui->acmeLabel->setAccessibleName(url.isEmpty() ? QStringLiteral("No ACME server serves this folder.")
                                               : m_ui->acmeLabel->text());
    m_ui->acmeLabel->setVisible(!url.isEmpty());
}

MainWindow::~MainWindow() = default;

void MainWindow::connectHandlers()
{
    connect(m_ui->caDataButton, &QPushButton::clicked, this, &MainWindow::configureCaData);
    connect(m_ui->createCaButton, &QPushButton::clicked, this, &MainWindow::createCa);
    connect(m_ui->showCaButton, &QPushButton::clicked, this, &MainWindow::showCaCertificate);
    connect(m_ui->installCaButton, &QPushButton::clicked, this, &MainWindow::installCaCertificate);
    connect(m_ui->logo, &ClickableLabel::clicked, this, &MainWindow::showAbout);
    connect(m_ui->typeBox, &QComboBox::currentTextChanged, this, &MainWindow::typeChanged);
    connect(m_ui->certificateDataButton, &QPushButton::clicked, this, &MainWindow::configureCertificateData);
    connect(m_ui->requestButton, &QPushButton::clicked, this, &MainWindow::newRequest);
    connect(m_ui->issueButton, &QPushButton::clicked, this, &MainWindow::issueCertificate);
    connect(m_ui->saveKeyButton, &QPushButton::clicked, this, [this] { m_exports.saveKeyAndRequest(); });
    connect(m_ui->pkcs12Button, &QPushButton::clicked, this, [this] { m_exports.savePkcs12(); });
    connect(m_ui->chainButton, &QPushButton::clicked, this, [this] { m_exports.saveChain(); });
    connect(m_ui->certificateList, &QListView::doubleClicked, this, &MainWindow::showSelectedCertificate);
    connect(m_ui->revokeButton, &QPushButton::clicked, this, &MainWindow::revokeSelected);
    connect(m_ui->renewButton, &QPushButton::clicked, this, &MainWindow::renewSelected);
    connect(m_ui->newCrlButton, &QPushButton::clicked, this, &MainWindow::issueRevocationList);
    connect(m_ui->showCrlButton, &QPushButton::clicked, this, &MainWindow::showRevocationList);
    connect(m_ui->findButton, &QPushButton::clicked, this, &MainWindow::findCertificate);
    connect(m_ui->updateListButton, &QPushButton::clicked, m_list, &CertificateListController::update);
    connect(m_ui->homePageLink, &ClickableLabel::clicked, this, &MainWindow::openHomePage);
    connect(m_ui->openSslLink, &ClickableLabel::clicked, this, &MainWindow::openOpenSslPage);
    connect(m_ui->quitButton, &QPushButton::clicked, this, &MainWindow::quit);
    connect(m_ui->openSslPathAction, &QAction::triggered, this, &MainWindow::setOpenSslPath);
    connect(m_ui->passwordAction, &QAction::triggered, this, &MainWindow::askPassword);
    connect(m_ui->destroyAction, &QAction::triggered, this, &MainWindow::destroyCa);
    connect(m_ui->importCaAction, &QAction::triggered, this, &MainWindow::importCa);
    connect(m_ui->backupAction, &QAction::triggered, this, &MainWindow::backUpCa);
    connect(m_ui->restoreAction, &QAction::triggered, this, &MainWindow::restoreCa);
    connect(m_ui->trustAction, &QAction::triggered, this, &MainWindow::trustCa);
    connect(m_ui->historyAction, &QAction::triggered, this, &MainWindow::showHistory);
    connect(m_ui->aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_ui->exitAction, &QAction::triggered, this, &MainWindow::quit);
}

void MainWindow::start()
{
    m_ui->versionLabel->setText(
        QStringLiteral("Tessaro version %1.%2").arg(AppInfo::versionMajor).arg(AppInfo::versionMinor));
    // A Failure from any step skips the steps after it: the window is shown and the failure's
    // description is put in a box.
    try {
        m_ui->logo->setPixmap(Startup::logo(m_session.path(QString::fromLatin1(WorkFiles::logo))));
        // Made whole and checked before anything reads them.
        Startup::repairAndVerify(m_ca, m_toolkit);
        m_ui->workFolderLabel->setText(QStringLiteral("Working folder: ")
                                 + QDir::toNativeSeparators(m_session.folder.root()));
        reloadCertificateList();
        scheduleExpiryNotices();
        // Said once the window shows, after the password window when there is one.
        m_caEndToAnnounce = Startup::caEndsSoon(m_ca);
        // This emits currentTextChanged, which runs typeChanged and disables the PKCS#12 button
        // for "Server". At construction the index was cleared before connectHandlers, so
        // typeChanged did not run then.
        m_ui->typeBox->setCurrentText(QStringLiteral("Server"));
        m_ca.loadOpenSslProgram();
        // With a CA the password window opens and hides this one; its closed signal calls show(),
        // so show() is not called here.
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
    m_ui->countLabel->setText(QStringLiteral("Issued certificates: %1").arg(certificates().count()));
    m_ui->endingSoonLabel->setText(QStringLiteral("Ending within %1 days: %2")
                                 .arg(CertificateListModel::soonDays)
                                 .arg(certificates().endingSoonCount()));
}

void MainWindow::showCaEnd()
{
    // An invalid end date means there is no CA certificate to read. The text then depends on
    // whether a certificate from a parent CA is still awaited.
    const QDateTime end = m_ca.caCertificateEnd();
    m_ui->caEndLabel->setText(
        end.isValid() ? QStringLiteral("CA certificate ends on %1.").arg(Startup::endDate(end))
            : m_ca.awaitingCaCertificate() ? QStringLiteral("CA certificate awaited from the parent CA.")
                                           : QStringLiteral("No CA certificate."));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The flag is cleared before announcing, so later shows (after a dialog hides the window and
    // closes) do not repeat the box.
    if (!m_caEndToAnnounce)
        return;
    m_caEndToAnnounce = false;
    // After the window is on the screen, so that the box never holds up the start.
    QTimer::singleShot(0, this, [this] { Startup::announceCaEnd(m_ca, m_toolkit); });
}

QString MainWindow::certificateType() const
{
    return m_ui->typeBox->currentText();
}

void MainWindow::showAbout()
{
    m_toolkit.messageBox(AppInfo::productName() + QStringLiteral("\r\n") + AppInfo::makerName()
                         + QStringLiteral("\r\nVersion: ") + AppInfo::version());
}

void MainWindow::typeChanged()
{
    // Only "E-mail" enables PKCS#12 export; any other type, or an empty box, disables it.
    m_ui->pkcs12Button->setEnabled(m_ui->typeBox->currentText() == QLatin1String("E-mail"));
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
    // The label's text is the address that showAsLink put there.
    m_toolkit.openUrl(QUrl(m_ui->homePageLink->text()));
}

void MainWindow::openOpenSslPage()
{
    m_toolkit.openUrl(QUrl(m_ui->openSslLink->text()));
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
    // The close is accepted, and the program ends through the toolkit as the Quit button does.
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
         { m_ui->openSslPathAction, m_ui->passwordAction, m_ui->destroyAction, m_ui->importCaAction, m_ui->backupAction, m_ui->restoreAction, m_ui->trustAction })
        action->setEnabled(!busy);
    // Going busy records what to undo; going idle (below) undoes exactly that.
    if (busy) {
        // Every window of the program: the one that started the operation may be any of them.
        m_focusBeforeBusy = QApplication::focusWidget();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Only windows that are visible and still enabled are disabled and recorded, so a
            // window already disabled for another reason stays that way afterwards.
            if (window->isVisible() && window->isEnabled()) {
                window->setEnabled(false);
                m_disabledWindows << window;
            }
        }
        return;
    }
    for (const QPointer<QWidget>& window : std::as_const(m_disabledWindows)) {
        // A window closed and deleted while busy leaves a null QPointer, which is skipped.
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
    // True only on Yes; No or a dismissed box both count as a refusal.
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
    // Relative answers are resolved against the working folder. For example, "parent/ca.pem"
    // becomes root + "/parent/ca.pem", and the chain prompt then starts in root + "/parent/".
    const QString certificate
        = m_toolkit.inputBox(QStringLiteral("The CA certificate the parent CA issued for the CA request (a PEM file):"),
                             title, folder.path() + QLatin1Char('/'));
    // An empty answer ends the installation with nothing changed.
    if (certificate.isEmpty())
        return;
    const QString chain
        = m_toolkit.inputBox(QStringLiteral("The certificates above it, up to the root (a PEM file):"), title,
                             QFileInfo(folder.absoluteFilePath(certificate)).absolutePath() + QLatin1Char('/'));
    if (chain.isEmpty())
        return;
    showOutcome(m_ca.installCaCertificate(folder.absoluteFilePath(certificate), folder.absoluteFilePath(chain)));
    // Refreshed whatever the outcome, since an installation can set the CA certificate's end date.
    showCaEnd();
}

void MainWindow::destroyCa()
{
    if (!confirmCaDeletion())
        return;
    const Outcome outcome = m_ca.destroyCa();
    // A refused operation changed nothing, so the list is reloaded only for other statuses.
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
        // request is a copy taken by value, so the replace flag reaches only this call to
        // importCa.
        request.replace = true;
    }
    const Outcome outcome = m_ca.importCa(request);
    // As in destroyCa, a refusal leaves the list and the CA label as they were.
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
    // Yes opens the customer request window; any other answer falls through to a new request of
    // Tessaro's own.
    if (answer == MsgBox::Yes) {
        openCustomerRequestDialog();
        // Tessaro holds no private key for a customer's request.
        m_ui->saveKeyButton->setEnabled(false);
        return;
    }
    // A request Tessaro makes has its own key, so saving it is offered again.
    m_ui->saveKeyButton->setEnabled(true);
    openCertificateDataDialog(CertificateDataDialog::Opening::NewRequest);
}

void MainWindow::issueCertificate()
{
    // The type is the type box's current text at the moment of the click.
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
    // The viewer opens the selected certificate by its serial; for a serial "1A" the file is
    // certificates/1A.pem.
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
    // Unlike revocation, any listed certificate may be renewed; only an empty selection is
    // refused.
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
    // The program path follows the stored directory before the box opens, so it is set even when
    // the user cancels.
    m_session.openSslProgram = OpenSsl::programPath(stored);
    const QString entered
        = m_toolkit.inputBox(QStringLiteral("Insert OpenSSL installation directory \r\n(for ex. /usr)"),
                             QStringLiteral("Openssl Dir"), stored);
    // The typed text goes to the CA as it is, and the result is shown as an outcome.
    showOutcome(m_ca.setOpenSslRoot(entered));
}
