/*
 * Builds the main window of the certificate authority and wires its controls to the handlers. The
 * constructor creates four bands of controls from top to bottom, then the menu, then keyboard and
 * accessibility settings, then the signal connections; each later step uses widgets made by the
 * earlier ones, so the order must stay. Form_Load runs the start-up work: it loads the logo,
 * creates the working folders, repairs interrupted CA files, fills the certificate list, picks the
 * "Server" type and reads the OpenSSL command. If a CA key exists, it hides the window and opens
 * Pass; otherwise it shows the window.
 */
#include "Main.h"

#include "AppInfo.h"
#include "Failure.h"
#include "Pass.h"
#include "Session.h"
#include "conf/SettingsFile.h"
#include "openssl/OpenSsl.h"
#include "ops/CaRepair.h"
#include "register/CertificateListModel.h"
#include "ui/Accessibility.h"
#include "ui/ClickableLabel.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name is set to the member's name, for example "Command12", and the button is owned by
// parent.
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Bold is set on a copy of the label's font, which is then applied.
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

// The shown text is also the address opened: Label5_Click and Label3_Click read it back with
// text(). The colour is the active Highlight colour, placed in the palette's WindowText role.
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

// m_model is parented to the window, so it is deleted with it. connectHandlers must come after
// buildControls, because certificati has a selection model only once setModel has run.
Main::Main(Toolkit& toolkit, Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_toolkit(toolkit)
    , m_session(session)
    , m_model(new CertificateListModel(this))
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Tessaro"));
    buildControls();
    buildMenu();
    setUpKeyboardAndNames();
    connectHandlers();
}

// Widgets, menus and the model are Qt children of the window and go with it.
Main::~Main() = default;

void Main::buildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    // Band 1: the CA buttons and the logo.
    QFrame* caBand = band(central);
    auto* caLayout = new QHBoxLayout(caBand);
    auto* caButtons = new QVBoxLayout;
    Command12 = button(caBand, "Command12", QStringLiteral("Configure CA certificate data >>"));
    Command1 = button(caBand, "Command1", QStringLiteral("Create CA certificate >>"));
    Command0 = button(caBand, "Command0", QStringLiteral("Display CA certificate >>"));
    caButtons->addWidget(Command12);
    caButtons->addWidget(Command1);
    caButtons->addWidget(Command0);
    caLayout->addLayout(caButtons, 1);
    Picture1 = new ClickableLabel(caBand);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAlignment(Qt::AlignCenter);
    Picture1->setMinimumSize(96, 96);
    Picture1->setCursor(Qt::PointingHandCursor);
    caLayout->addWidget(Picture1);
    layout->addWidget(caBand);

    // Band 2: the type box with the request and export buttons.
    QFrame* requestBand = band(central);
    auto* requestLayout = new QGridLayout(requestBand);
    Label1 = label(requestBand, "Label1", QStringLiteral("New certificate type"), true);
    certype = new QComboBox(requestBand);
    certype->setObjectName(QStringLiteral("certype"));
    certype->addItems({ QStringLiteral("Server"), QStringLiteral("E-mail"), QStringLiteral("Application") });
    certype->setCurrentIndex(-1); // empty until start-up chooses "Server"
    Command9 = button(requestBand, "Command9", QStringLiteral("Configure certificate data >>"));
    Command2 = button(requestBand, "Command2", QStringLiteral("New certificate request >>"));
    Command3 = button(requestBand, "Command3", QStringLiteral("Issue the certificate >>"));
    Command7 = button(requestBand, "Command7", QStringLiteral("Save private key >>"));
    Command13 = button(requestBand, "Command13", QStringLiteral("Save the certificate in PKCS#12 format >>"));
    // Stays disabled for every type but E-mail; certype_Click keeps it in step.
    Command13->setEnabled(false);
    requestLayout->addWidget(Label1, 0, 0);
    requestLayout->addWidget(certype, 0, 1);
    requestLayout->addWidget(Command9, 1, 0, 1, 2);
    requestLayout->addWidget(Command2, 2, 0, 1, 2);
    requestLayout->addWidget(Command3, 3, 0, 1, 2);
    requestLayout->addWidget(Command7, 4, 0);
    requestLayout->addWidget(Command13, 4, 1);
    layout->addWidget(requestBand);

    // Band 3: the list with its buttons.
    QFrame* listBand = band(central);
    auto* listLayout = new QGridLayout(listBand);
    certificati = new QListView(listBand);
    certificati->setObjectName(QStringLiteral("certificati"));
    // One row at a time can be selected and none can be edited; the rows come from the model
    // loaded by popola_lista_certificati.
    certificati->setModel(m_model);
    certificati->setUniformItemSizes(true);
    certificati->setSelectionMode(QAbstractItemView::SingleSelection);
    certificati->setEditTriggers(QAbstractItemView::NoEditTriggers);
    certificati->setMinimumHeight(180);
    Command8 = button(listBand, "Command8", QStringLiteral("Revoke a certificate"));
    Command5 = button(listBand, "Command5", QStringLiteral("Issue a new revocation list (CRL)"));
    Command4 = button(listBand, "Command4", QStringLiteral("Display last CRL"));
    trova = button(listBand, "trova", QStringLiteral("Find a certificate"));
    Command6 = button(listBand, "Command6", QStringLiteral("Update the list"));
    wfolder = label(listBand, "wfolder", QStringLiteral("Working folder: "), true);
    conteggio = label(listBand, "conteggio", QStringLiteral("Issued certificates: 0"), true);
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* b : { Command8, Command5, Command4, trova, Command6 })
        listButtons->addWidget(b);
    listLayout->addWidget(certificati, 0, 0, 1, 2);
    listLayout->addLayout(listButtons, 1, 0, 1, 2);
    listLayout->addWidget(wfolder, 2, 0);
    listLayout->addWidget(conteggio, 2, 1, Qt::AlignRight);
    // Stretch factor 1 gives the list band all the extra height when the window grows.
    layout->addWidget(listBand, 1);

    // Band 4: version, links and quit.
    QFrame* bottomBand = band(central);
    auto* bottomLayout = new QGridLayout(bottomBand);
    Label2 = label(bottomBand, "Label2", QStringLiteral("Tessaro"));
    Label5 = link(bottomBand, "Label5", AppInfo::homePage());
    Label4 = label(bottomBand, "Label4", QStringLiteral("Designed to work with OpenSSL 3.0"));
    Label3 = link(bottomBand, "Label3", AppInfo::openSslDownloadPage());
    esci = button(bottomBand, "esci", QStringLiteral("Quit"));
    bottomLayout->addWidget(Label2, 0, 0);
    bottomLayout->addWidget(Label4, 0, 1);
    bottomLayout->addWidget(Label5, 1, 0);
    bottomLayout->addWidget(Label3, 1, 1);
    bottomLayout->addWidget(esci, 1, 2);
    layout->addWidget(bottomBand);

    setCentralWidget(central);
    resize(640, 720);
}

void Main::buildMenu()
{
    // The actions are connected to their handlers in connectHandlers.
    File = menuBar()->addMenu(QStringLiteral("&File"));
    File->setObjectName(QStringLiteral("File"));
    configbase = File->addMenu(QStringLiteral("Config"));
    configbase->setObjectName(QStringLiteral("configbase"));
    config = configbase->addAction(QStringLiteral("OpenSSL Path"));
    config->setObjectName(QStringLiteral("config"));
    mpwd = configbase->addAction(QStringLiteral("CA Key password"));
    mpwd->setObjectName(QStringLiteral("mpwd"));
    destroy = File->addAction(QStringLiteral("Destroy CA data"));
    destroy->setObjectName(QStringLiteral("destroy"));
    File->addSeparator();
    about = File->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("about"));
    File->addSeparator();
    exit = File->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("exit"));
}

void Main::setUpKeyboardAndNames()
{
    Label1->setBuddy(certype);
    certificati->setAccessibleName(QStringLiteral("Issued certificates"));
    Picture1->setAccessibleName(QStringLiteral("Tessaro logo"));
    Picture1->setAccessibleDescription(QStringLiteral("Shows the about box"));
    // The links can be reached with Tab and opened with Enter; the logo's about box is in the menu too.
    for (ClickableLabel* address : { Label5, Label3 }) {
        address->setFocusPolicy(Qt::StrongFocus);
        address->setAccessibleDescription(QStringLiteral("Opens this address in the web browser"));
    }
    // Names the controls first, then sets a Tab order that follows the bands from top to bottom
    // across 18 controls; the logo is left out of that order.
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ Command12, Command1, Command0, certype, Command9, Command2, Command3, Command7,
        Command13, certificati, Command8, Command5, Command4, trova, Command6, Label5, Label3, esci });
    Accessibility::enterPressesFocusedButton(this);
}

void Main::connectHandlers()
{
    connect(Command12, &QPushButton::clicked, this, &Main::Command12_Click);
    connect(Command1, &QPushButton::clicked, this, &Main::Command1_Click);
    connect(Command0, &QPushButton::clicked, this, &Main::Command0_Click);
    connect(Picture1, &ClickableLabel::clicked, this, &Main::Picture1_Click);
    // Fires on every text change, including the start-up change from no selection to "Server".
    connect(certype, &QComboBox::currentTextChanged, this, &Main::certype_Click);
    connect(Command9, &QPushButton::clicked, this, &Main::Command9_Click);
    connect(Command2, &QPushButton::clicked, this, &Main::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Main::Command3_Click);
    connect(Command7, &QPushButton::clicked, this, &Main::Command7_Click);
    connect(Command13, &QPushButton::clicked, this, &Main::Command13_Click);
    // Reacts to the current row changing, by keyboard as well as by mouse.
    connect(certificati->selectionModel(), &QItemSelectionModel::currentChanged, this, &Main::certificati_Click);
    connect(certificati, &QListView::doubleClicked, this, &Main::certificati_DblClick);
    connect(Command8, &QPushButton::clicked, this, &Main::Command8_Click);
    connect(Command5, &QPushButton::clicked, this, &Main::Command5_Click);
    connect(Command4, &QPushButton::clicked, this, &Main::Command4_Click);
    connect(trova, &QPushButton::clicked, this, &Main::trova_Click);
    connect(Command6, &QPushButton::clicked, this, &Main::Command6_Click);
    connect(Label5, &ClickableLabel::clicked, this, &Main::Label5_Click);
    connect(Label3, &ClickableLabel::clicked, this, &Main::Label3_Click);
    connect(esci, &QPushButton::clicked, this, &Main::esci_Click);
    connect(config, &QAction::triggered, this, &Main::config_Click);
    connect(mpwd, &QAction::triggered, this, &Main::mpwd_Click);
    connect(destroy, &QAction::triggered, this, &Main::destroy_Click);
    connect(about, &QAction::triggered, this, &Main::about_Click);
    connect(exit, &QAction::triggered, this, &Main::exit_Click);
}

// Reads the logo from the working folder. An unreadable image throws a Failure that tells a
// missing file apart from a file that is not a picture, using the reader's error text.
void Main::loadLogo()
{
    const QString path = m_session.path(QString::fromLatin1(WorkFiles::logo));
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (!QFile::exists(path))
            throw Failure(QStringLiteral("File not found: %1").arg(QDir::toNativeSeparators(path)));
        throw Failure(QStringLiteral("%1 is not a picture: %2").arg(QDir::toNativeSeparators(path), reader.errorString()));
    }
    Picture1->setPixmap(QPixmap::fromImage(image));
}

void Main::Form_Load()
{
    Label2->setText(QStringLiteral("Tessaro version %1.%2").arg(AppInfo::versionMajor).arg(AppInfo::versionMinor));
    // A Failure anywhere in this block stops the steps after it; the window is then shown with the
    // message.
    try {
        loadLogo();
        for (const char* folder : { "certificates", "configurations", "revocations", "images" })
            QDir().mkpath(m_session.path(QString::fromLatin1(folder)));
        // The CA key and the request keys lie in these two: the owner alone may enter them, from the
        // moment they are made whatever the umask, and also when they were made open before.
        constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // mkdir creates the folder with owner-only rights, and setPermissions applies them to an
        // existing one too.
        for (const char* folder : { "private", "temporary" }) {
            const QString path = m_session.path(QString::fromLatin1(folder));
            if (!QFileInfo::exists(path))
                QDir().mkdir(path, ownerOnly);
            QFile::setPermissions(path, ownerOnly);
        }
        // A run cut short (a crash, a power cut) may have left the CA's files half-changed: they are
        // made whole before anything reads them.
        if (const QStringList repairs = CaRepair::repair(m_session); !repairs.isEmpty())
            m_toolkit.messageBox(CaRepair::message(repairs), MsgBox::Warning);
        wfolder->setText(QStringLiteral("Working folder: ") + QDir::toNativeSeparators(m_session.folder.root()));
        // Filled before the type is set, so the count label is correct when the window first
        // appears.
        popola_lista_certificati();
        // Triggers certype_Click, which leaves Command13 disabled for "Server".
        certype->setCurrentText(QStringLiteral("Server"));
        // The OpenSSL command is derived from the openssl_root key of the settings file.
        m_session.comando_openssl = Module1::comando_da_radice(
            Module1::leggi_chiave(m_session.path(QString::fromLatin1(WorkFiles::settings)), QStringLiteral("openssl_root")));
        // When a CA key exists, the window is hidden and Pass opens for the start-up password;
        // Form_Load returns without showing the window.
        if (QFile::exists(m_session.path(QString::fromLatin1(WorkFiles::caKey)))) {
            hide();
            Pass::open(*this, Pass::Opening::AtStartup);
            return;
        }
        show();
    } catch (const Failure& failure) {
        show();
        m_toolkit.messageBox(failure.description(), MsgBox::Error);
    }
}

void Main::popola_lista_certificati()
{
    // The list comes from the CA's index file. A Failure from loading reaches the caller, which is
    // why Command6_Click catches it.
    m_model->load(m_session.path(QString::fromLatin1(WorkFiles::index)));
    conteggio->setText(QStringLiteral("Issued certificates: %1").arg(m_model->count()));
}

QString Main::certypeText() const { return certype->currentText(); }

void Main::Picture1_Click() { about_Click(); }

void Main::about_Click()
{
    // The product, maker and version lines are joined with CR LF line breaks.
    m_toolkit.messageBox(AppInfo::productName() + QStringLiteral("\r\n") + AppInfo::makerName()
        + QStringLiteral("\r\nVersion: ") + AppInfo::version());
}

// Only the exact text "E-mail" enables PKCS#12 export.
void Main::certype_Click() { Command13->setEnabled(certype->currentText() == QLatin1String("E-mail")); }

void Main::Command6_Click()
{
    try {
        popola_lista_certificati();
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
    }
}

void Main::esci_Click() { m_toolkit.endProgram(); }

// The menu's Exit and the Quit button end the program the same way.
void Main::exit_Click() { m_toolkit.endProgram(); }

// The label's text is used as the URL to open.
void Main::Label5_Click() { m_toolkit.openUrl(QUrl(Label5->text())); }

void Main::Label3_Click() { m_toolkit.openUrl(QUrl(Label3->text())); }

void Main::mpwd_Click()
{
    // The main window stays hidden while Pass is open from the menu.
    hide();
    Pass::open(*this, Pass::Opening::FromMenu);
}

void Main::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the whole program through the toolkit, the same as Quit.
    event->accept();
    m_toolkit.endProgram();
}
