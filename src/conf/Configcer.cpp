/*
 * Builds and runs the certificate data window, which either edits the subject of the next
 * certificate request or, opened for a new request, shows it read-only and starts request
 * creation. open loads the window from WorkFiles::baseConf through Form_Load, then applies the
 * opening and swaps it for the main window; a failed load deletes it unseen. The title, the first
 * caption and the save profile all follow the type text that the main window's certypeText
 * reports. File actions are skipped, and closing is refused, while OpenSslRun::busy is true.
 */
#include "Configcer.h"

#include "ConfLoad.h"
#include "ConfWrite.h"
#include "FormParts.h"
#include "Profiles.h"
#include "SubjectFields.h"
#include "app/Failure.h"
#include "app/Main.h"
#include "app/Session.h"
#include "ops/OpenSslRun.h"
#include "ops/RequestCreation.h"
#include "ui/Accessibility.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Configcer* Configcer::open(Main& main, Opening opening)
{
    auto* window = new Configcer(main);
    // Loading comes first so that a failure never hides the main window. delete skips closeEvent,
    // so main.show() is called here instead.
    if (!window->Form_Load()) {
        delete window;
        main.show();
        return nullptr;
    }
    window->applyOpening(opening);
    window->show();
    window->activateWindow();
    main.hide();
    return window;
}

Configcer::Configcer(Main& main)
    : QWidget(nullptr, Qt::Window)
    , m_main(main)
{
    setObjectName(QStringLiteral("Configcer"));
    // The window is deleted on an accepted close, so the pointer that open returns is not for use
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Server"));

    using namespace FormParts;
    Label1 = label(this, "Label1", QStringLiteral("Server Name:"));
    Text8 = box(this, "Text8", QStringLiteral("server.example.com"));
    Label2 = label(this, "Label2", QStringLiteral("Company Name:"));
    Text4 = box(this, "Text4", QStringLiteral("Company Name"));
    Label3 = label(this, "Label3", QStringLiteral("Department Name:"));
    Text6 = box(this, "Text6", QStringLiteral("Department Name"));
    Label4 = label(this, "Label4", QStringLiteral("E-mail:"));
    Text10 = box(this, "Text10", QStringLiteral("admin@example.com"));
    Label5 = label(this, "Label5", QStringLiteral("Country:"));
    Text2 = box(this, "Text2", QStringLiteral("US"), 2);
    Command1 = button(this, "Command1", QStringLiteral("Save configuration"));
    Command2 = button(this, "Command2", QStringLiteral("Create request"));
    Command3 = button(this, "Command3", QStringLiteral("Exit"));

    auto* grid = new QGridLayout;
    int row = 0;
    using Row = std::pair<QLabel*, QLineEdit*>;
    for (const auto& [caption, edit] : { Row { Label1, Text8 }, Row { Label2, Text4 }, Row { Label3, Text6 },
             Row { Label4, Text10 }, Row { Label5, Text2 } }) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1);
        caption->setBuddy(edit);
    }
    Text2->setMaximumWidth(Text2->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    // There is only one box column, so column 1 takes the spare width.
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(Command3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    // Keyboard and screen readers: each box is named after its label (its buddy) and Tab follows the
    // rows. Enter in a box presses the button the opening shows, "Save configuration" or "Create request".
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ Text8, Text4, Text6, Text10, Text2, Command1, Command2, Command3 });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { Command1, Command2 });
    Accessibility::escapeCloses(this);

    connect(Command1, &QPushButton::clicked, this, &Configcer::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Configcer::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Configcer::Command3_Click);
}

void Configcer::applyOpening(Opening opening)
{
    // For a type text T, the title becomes "T Certificate" and the caption becomes "T Common
    // Name". This runs after the constructor's nameControls, so Text8's accessible name is set
    // again from the new caption.
    const QString type = m_main.certypeText();
    setWindowTitle(type + QStringLiteral(" Certificate"));
    Label1->setText(type + QStringLiteral(" Common Name"));
    Text8->setAccessibleName(Accessibility::spokenCaption(Label1->text()));
    if (opening == Opening::Configure) {
        Command2->setVisible(false);
        return;
    }
    // NewRequest locks all five boxes and hides Save, leaving only "Create request" and "Exit".
    Command1->setVisible(false);
    for (QLineEdit* box : { Text8, Text4, Text6, Text10, Text2 })
        box->setEnabled(false);
}

FormParts::SubjectBoxes Configcer::subjectBoxes() const { return { Text2, Text4, Text6, Text8, Text10 }; }

bool Configcer::Form_Load()
{
    Session& session = m_main.session();
    try {
        // The boxes' starting texts form the fields passed to carica_conf with the session's
        // tabella_conf, and the result is shown back. A Failure shows its description and returns
        // false.
        SubjectFields fields = subjectBoxes().read();
        Module1::carica_conf(session.tabella_conf, session.path(QString::fromLatin1(WorkFiles::baseConf)), fields);
        subjectBoxes().show(fields);
        return true;
    } catch (const Failure& failure) {
        m_main.toolkit().messageBox(failure.description());
        return false;
    }
}

void Configcer::Command1_Click()
{
    if (OpenSslRun::busy())
        return;
    Session& session = m_main.session();
    Toolkit& toolkit = m_main.toolkit();
    try {
        // The profile is chosen from the main window's type text at the moment of saving.
        // showOutcome then reports Saved, a missing field or a refusal.
        const Module1::SaveResult result = Module1::salva_conf(session.tabella_conf,
            session.path(QString::fromLatin1(WorkFiles::baseConf)), subjectBoxes().read(),
            Profiles::forType(m_main.certypeText()));
        FormParts::showOutcome(toolkit, result);
    } catch (const Failure& failure) {
        toolkit.messageBox(failure.description());
    }
}

void Configcer::Command2_Click()
{
    if (OpenSslRun::busy())
        return;
    // The button stays disabled while RequestCreation::create runs and is enabled again when the
    // call returns.
    Command2->setEnabled(false);
    RequestCreation::create(m_main);
    Command2->setEnabled(true);
}

void Configcer::Command3_Click() { close(); }

void Configcer::Form_Unload() { m_main.show(); }

void Configcer::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps this window open during a run. Otherwise Form_Unload shows the main
    // window and the accepted close deletes this one.
    if (OpenSslRun::busy()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}
