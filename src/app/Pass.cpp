/*
 * Runs the CA key password window. open builds the window, hides the main window through Form_Load
 * and shows the password window without waiting. OK stores the trimmed text in the session's
 * password_ca and brings the main window back. Abort ends the program through the toolkit. Both
 * button handlers set m_done before close, so closeEvent, which runs on every close, picks the
 * outcome only when the window was shut another way, such as Escape or the window system.
 */
#include "Pass.h"

#include "Main.h"
#include "Session.h"
#include "conf/ConfLine.h"
#include "ui/Accessibility.h"
#include "ui/ClickableLabel.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Pass* Pass::open(Main& main, Opening opening)
{
    // The window has no parent and deletes itself on close (WA_DeleteOnClose), so the returned
    // pointer dangles once the window is closed.
    auto* window = new Pass(main, opening);
    window->Form_Load();
    window->show();
    window->activateWindow();
    return window;
}

Pass::Pass(Main& main, Opening opening)
    : QWidget(nullptr, Qt::Window)
    , m_main(main)
    , m_opening(opening)
{
    setObjectName(QStringLiteral("Pass"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessaro Pwd"));

    auto* layout = new QHBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAccessibleName(QStringLiteral("Tessaro logo"));
    // The logo is copied from the main window's Picture1 only when that label holds a picture;
    // otherwise this label stays empty.
    if (!m_main.Picture1->pixmap().isNull())
        logo->setPixmap(m_main.Picture1->pixmap());
    layout->addWidget(logo);

    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frame);
    Label1 = new QLabel(QStringLiteral("CA Private key Password"), frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    p = new QLineEdit(frame);
    p->setObjectName(QStringLiteral("p"));
    p->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(p);
    Command1 = new QPushButton(QStringLiteral("OK"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Abort"), frame);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    frameLayout->addWidget(Label1);
    frameLayout->addWidget(p);
    frameLayout->addLayout(buttons);
    layout->addWidget(frame);
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ p, Command1, Command2 });
    // Enter in the box confirms (p_KeyPress); on a button it presses that button.
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);
    p->setFocus();

    connect(Command1, &QPushButton::clicked, this, &Pass::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Pass::Command2_Click);
    connect(p, &QLineEdit::returnPressed, this, &Pass::p_KeyPress);
}

void Pass::Form_Load() { m_main.hide(); }

void Pass::Command1_Click()
{
    Toolkit& toolkit = m_main.toolkit();
    const QString password = ConfLine::trimBlanks(p->text());
    // An empty password only warns. It is still stored below, so the session's password becomes
    // empty and the main window comes back.
    if (password.isEmpty())
        toolkit.messageBox(QStringLiteral("Without setting the CA private key password you cannot issue certificates."),
            MsgBox::Warning);
    m_main.session().password_ca = password;
    p->clear();
    // Set before close so that closeEvent does not treat this close as an abort, which at start-up
    // would end the program.
    m_done = true;
    m_main.show();
    close();
}

void Pass::p_KeyPress() { Command1_Click(); }

void Pass::Command2_Click()
{
    m_done = true;
    m_main.toolkit().endProgram();
    close();
}

void Pass::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_done)
        return;
    m_done = true;
    if (m_opening == Opening::AtStartup)
        m_main.toolkit().endProgram();
    else
        m_main.show();
}
