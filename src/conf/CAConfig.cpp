/*
 * Builds and runs the "CA Admin" window, which either edits the CA certificate's subject and three
 * revocation addresses or, opened for creation, shows them read-only beside a validity box and
 * starts CA creation. open constructs the window and fills it through Form_Load. Only after a
 * successful load does it apply the opening and swap the window for the main one; a failed load
 * deletes the window unseen. Saving goes through Module1::salva_conf with the CA profile for the
 * subject, then scrivi_chiave writes the addresses into WorkFiles::caConf and WorkFiles::baseConf.
 * Each action that touches files first checks OpenSslRun::busy, and a close is refused while it is
 * true.
 */
#include "CAConfig.h"

#include "ConfLoad.h"
#include "ConfValue.h"
#include "ConfWrite.h"
#include "FieldRules.h"
#include "FormParts.h"
#include "Profiles.h"
#include "SettingsFile.h"
#include "SubjectFields.h"
#include "app/Failure.h"
#include "app/Main.h"
#include "app/Pass.h"
#include "app/Session.h"
#include "ops/CaCreation.h"
#include "ops/OpenSslRun.h"
#include "ui/Accessibility.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Typing limit of the three address boxes. A longer address loaded from the file is still shown
// whole, because FormParts::fill widens the limit.
constexpr int addressLimit = 200;
// Configuration keys of the three addresses, in the order Text1, Text3, Text5. Form_Load and
// Command1_Click both index this array and the boxes with the same i, so the two orders must stay
// in step.
const QString addressKeys[] = { QStringLiteral("nsCaRevocationUrl"), QStringLiteral("nsRevocationUrl"),
    QStringLiteral("URI.1") };
} // namespace

CAConfig* CAConfig::open(Main& main, Opening opening)
{
    auto* window = new CAConfig(main);
    // The window is loaded before it is shown or the main window is hidden, so a failed load never
    // hides the main window. delete skips closeEvent and so skips Form_Unload, which is why
    // main.show() is called here.
    if (!window->Form_Load()) {
        delete window;
        main.show();
        return nullptr;
    }
    // The opening is applied after loading because it only hides, shows or disables controls and
    // leaves the loaded texts alone.
    window->applyOpening(opening);
    window->show();
    window->activateWindow();
    main.hide();
    return window;
}

CAConfig::CAConfig(Main& main)
    : QWidget(nullptr, Qt::Window)
    , m_main(main)
{
    setObjectName(QStringLiteral("CAConfig"));
    // With WA_DeleteOnClose the window deletes itself after an accepted close, so the pointer that
    // open returns must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("CA Admin"));

    using namespace FormParts;
    Label1 = label(this, "Label1", QStringLiteral("CA Name:"));
    // These starting texts become the fields that Form_Load passes to carica_conf; the result is
    // then shown back in the boxes.
    Text8 = box(this, "Text8", QStringLiteral("Example Root CA"));
    Label2 = label(this, "Label2", QStringLiteral("Company Name:"));
    Text4 = box(this, "Text4", QStringLiteral("Example"));
    Label3 = label(this, "Label3", QStringLiteral("Department Name:"));
    Text6 = box(this, "Text6", QStringLiteral("Root Certification Authority"));
    Label4 = label(this, "Label4", QStringLiteral("E-mail:"));
    Text10 = box(this, "Text10", QStringLiteral("ca@example.com"));
    Label5 = label(this, "Label5", QStringLiteral("Country:"));
    // Typing limit 2 for the country code; SubjectBoxes::show keeps the same limit when it fills
    // this box.
    Text2 = box(this, "Text2", QStringLiteral("GB"), 2);
    Label6 = label(this, "Label6", QStringLiteral("Certificate duration:"));
    // Up to five digits of validity, for example 3650. Command2_Click hands the text to
    // CaCreation::create exactly as typed.
    days = box(this, "days", QStringLiteral("3650"), 5);
    Label7 = label(this, "Label7", QStringLiteral("days"));
    const QString placeholderAddress = QStringLiteral("http://www.example.com/rev.crl");
    Label8 = label(this, "Label8", QStringLiteral("CA Revocation Url:"));
    Text1 = box(this, "Text1", placeholderAddress, addressLimit);
    Label9 = label(this, "Label9", QStringLiteral("Revocation Url:"));
    Text3 = box(this, "Text3", placeholderAddress, addressLimit);
    Label10 = label(this, "Label10", QStringLiteral("CRL Distribution Points:"));
    Text5 = box(this, "Text5", placeholderAddress, addressLimit);
    Command1 = button(this, "Command1", QStringLiteral("Save configuration"));
    Command2 = button(this, "Command2", QStringLiteral("Issue certificate"));
    Command4 = button(this, "Command4", QStringLiteral("I have a CA key pair ..."));
    Command3 = button(this, "Command3", QStringLiteral("Exit"));

    auto* grid = new QGridLayout;
    int row = 0;
    using Row = std::pair<QLabel*, QLineEdit*>;
    // These boxes span columns 1 and 2 so they line up with the days row, where the box takes
    // column 1 and the "days" label takes column 2.
    for (const auto& [caption, edit] : { Row { Label1, Text8 }, Row { Label2, Text4 }, Row { Label3, Text6 },
             Row { Label4, Text10 }, Row { Label5, Text2 } }) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
        caption->setBuddy(edit);
    }
    // The country box is capped at the width of four W characters plus 12 pixels, which is room
    // for a two-letter code.
    Text2->setMaximumWidth(Text2->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    grid->addWidget(Label6, row, 0);
    grid->addWidget(days, row, 1);
    grid->addWidget(Label7, row++, 2);
    Label6->setBuddy(days);
    days->setMaximumWidth(days->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    for (const auto& [caption, edit] : { Row { Label8, Text1 }, Row { Label9, Text3 }, Row { Label10, Text5 } }) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
        caption->setBuddy(edit);
    }
    // Column 2 takes the spare width. The capped days box keeps its size, while the boxes that
    // span into column 2 grow with the window.
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(Command4);
    buttons->addStretch();
    buttons->addWidget(Command3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());

    // Keyboard and screen readers: each box is named after its label (its buddy) and Tab follows the
    // rows. Enter in a box presses the button the opening shows, "Save configuration" or "Issue certificate".
    days->setAccessibleDescription(QStringLiteral("In days"));
    // This runs after every label's buddy is set, since the accessible names come from the
    // buddies.
    Accessibility::nameControls(this);
    Accessibility::setTabOrder(
        { Text8, Text4, Text6, Text10, Text2, days, Text1, Text3, Text5, Command1, Command2, Command4, Command3 });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { Command1, Command2 });
    Accessibility::escapeCloses(this);

    // The validity row belongs to CA creation only.
    for (QWidget* control : { static_cast<QWidget*>(Label6), static_cast<QWidget*>(days), static_cast<QWidget*>(Label7) })
        control->setVisible(false);

    connect(Command1, &QPushButton::clicked, this, &CAConfig::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &CAConfig::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &CAConfig::Command4_Click);
    connect(Command3, &QPushButton::clicked, this, &CAConfig::Command3_Click);
}

void CAConfig::applyOpening(Opening opening)
{
    // Configure keeps every box editable and keeps both Save and the key pair help; it hides only
    // "Issue certificate".
    if (opening == Opening::Configure) {
        Command2->setVisible(false);
        return;
    }
    // CreateCa locks the subject and address boxes, so the days box shown below is the only thing
    // that can be edited before issuing.
    Command1->setVisible(false);
    Command4->setVisible(false);
    for (QLineEdit* box : { Text8, Text4, Text6, Text10, Text2, Text1, Text3, Text5 })
        box->setEnabled(false);
    for (QWidget* control : { static_cast<QWidget*>(days), static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7) })
        control->setVisible(true);
}

// Each call builds a fresh SubjectBoxes that only points at this window's boxes, so its read and
// show act on them directly.
FormParts::SubjectBoxes CAConfig::subjectBoxes() const { return { Text2, Text4, Text6, Text8, Text10 }; }

bool CAConfig::Form_Load()
{
    Session& session = m_main.session();
    const QString caConf = session.path(QString::fromLatin1(WorkFiles::caConf));
    try {
        // The fields start from the boxes' current texts, pass through carica_conf with the
        // session's tabella_conf, and are shown back. A Failure from any step shows its
        // description and returns false, and open then deletes the window.
        SubjectFields fields = subjectBoxes().read();
        Module1::carica_conf(session.tabella_conf, caConf, fields);
        subjectBoxes().show(fields);
        QLineEdit* const addressBoxes[] = { Text1, Text3, Text5 };
        // Each address box is filled from its key in addressKeys with addressLimit as the typing
        // limit. fill widens that limit for a longer stored address.
        for (int i = 0; i < 3; ++i)
            FormParts::fill(addressBoxes[i], Module1::leggi_valore_modulo(caConf, addressKeys[i]), addressLimit);
        return true;
    } catch (const Failure& failure) {
        m_main.toolkit().messageBox(failure.description());
        return false;
    }
}

void CAConfig::Command1_Click()
{
    // While an OpenSSL run is pending, the click does nothing and shows no message, so neither
    // configuration file is rewritten during a run.
    if (OpenSslRun::busy())
        return;
    Session& session = m_main.session();
    Toolkit& toolkit = m_main.toolkit();
    const SubjectFields fields = subjectBoxes().read();
    const QString addresses[] = { Text1->text(), Text3->text(), Text5->text() };
    // All three addresses are checked before anything is written. The first one holding control
    // characters is reported as Refused through showOutcome, and no file changes.
    for (const QString& address : addresses) {
        if (QString refusal = FieldRules::controlCharacters(address); !refusal.isEmpty()) {
            FormParts::showOutcome(toolkit, { Module1::SaveOutcome::Refused, refusal });
            return;
        }
    }
    try {
        // salva_conf saves the subject with the CA profile and returns Saved, RequiredFieldMissing
        // or Refused with its text. Only Refused stops the address step.
        const Module1::SaveResult result = Module1::salva_conf(session.tabella_conf,
            session.path(QString::fromLatin1(WorkFiles::caConf)), fields, Profiles::certificateAuthority());
        FormParts::showOutcome(toolkit, result);
        if (result.outcome == Module1::SaveOutcome::Refused)
            return;
        // The addresses are written even when the subject was refused for a missing field.
        for (const char* file : { WorkFiles::caConf, WorkFiles::baseConf }) {
            // There are six rewrites in all, three keys in each file, with each value passed
            // through ConfValue::escape. scrivi_chiave only replaces lines that already hold the
            // key. A Failure partway through leaves the earlier rewrites in place.
            for (int i = 0; i < 3; ++i)
                Module1::scrivi_chiave(session.path(QString::fromLatin1(file)), addressKeys[i],
                    ConfValue::escape(addresses[i]));
        }
    } catch (const Failure& failure) {
        toolkit.messageBox(failure.description());
    }
}

void CAConfig::Command2_Click()
{
    if (OpenSslRun::busy())
        return;
    // An empty CA key password stops creation: the user is told, this window closes, and the
    // password window opens.
    if (m_main.session().password_ca.isEmpty()) {
        m_main.toolkit().messageBox(
            QStringLiteral("Please, set the CA key password before issuing CA certificate."), MsgBox::Information);
        // main is kept in a local before close() so that nothing afterwards reads a member of this
        // window. Busy was already checked above, so closeEvent accepts the close and shows the
        // main window before Pass::open.
        Main& main = m_main;
        close(); // the main window comes back, then the password window takes its place
        Pass::open(main, Pass::Opening::FromMenu);
        return;
    }
    CaCreation::create(m_main, days->text());
}

void CAConfig::Command4_Click()
{
    // This handler only explains where an existing certificate and key must go, relative to the
    // session folder's root.
    const QString folder = m_main.session().folder.root();
    m_main.toolkit().messageBox(QStringLiteral("If you have a key pair for your CA, just: \r\n\r\n")
            + QStringLiteral("- put the certificate in the '") + folder
            + QStringLiteral("' directory and rename it as 'cacert.pem';\r\n")
            + QStringLiteral("- put the private key in the '") + folder
            + QStringLiteral("/private' directory and rename it as 'cakey.pem'.\r\n\r\n")
            + QStringLiteral("In this case you do not need to click on the 'Create CA certificate >>' button."),
        MsgBox::Information);
}

void CAConfig::Command3_Click() { close(); }

void CAConfig::Form_Unload() { m_main.show(); }

void CAConfig::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps this window open and the main window hidden during a run. Otherwise
    // Form_Unload shows the main window and the accepted close deletes this one.
    if (OpenSslRun::busy()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}
