/*
 * A top-level password window that owns its form and deletes itself when closed. open builds it,
 * clears the box, shows it and returns without waiting. OK and Enter both go through confirm,
 * which checks the password with the KeyCheck before emitting passwordGiven and then closed. Abort
 * ends the program. m_done records that confirm or abort already dealt with the close, so
 * closeEvent does not act a second time.
 */
#include "gui/PasswordDialog.h"

#include "core/Session.h"
#include "core/config/ConfLine.h"
#include "core/operations/CaKeyPassword.h"
#include "gui/Accessibility.h"
#include "gui/ClickableLabel.h"
#include "gui/Toolkit.h"
#include "ui_PasswordDialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialog* PasswordDialog::open(Toolkit& toolkit, const QPixmap& logo, Opening opening, KeyCheck opensKey)
{
    // No parent: with WA_DeleteOnClose the window frees itself on close, so the returned pointer
    // must not be used after that.
    auto* window = new PasswordDialog(toolkit, logo, opening, std::move(opensKey));
    window->load();
    window->show();
    window->activateWindow();
    return window;
}

PasswordDialog::PasswordDialog(Toolkit& toolkit, const QPixmap& logoPicture, Opening opening, KeyCheck opensKey)
    : QWidget(nullptr, Qt::Window)
    , m_toolkit(toolkit)
    , m_opening(opening)
    , m_opensKey(std::move(opensKey))
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_ui = std::make_unique<Ui::PasswordDialog>();
    m_ui->setupUi(this);
    // The frame only holds the controls: as before the form, it has no name.
    m_ui->frame->setObjectName(QString());
    if (!logoPicture.isNull())
        m_ui->logo->setPixmap(logoPicture);
    Accessibility::nameControls(this);
    // Enter in the box confirms (passwordEntered); on a button it presses that button.
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);
    m_ui->passwordBox->setFocus();

    connect(m_ui->okButton, &QPushButton::clicked, this, &PasswordDialog::confirm);
    connect(m_ui->abortButton, &QPushButton::clicked, this, &PasswordDialog::abort);
    connect(m_ui->passwordBox, &QLineEdit::returnPressed, this, &PasswordDialog::passwordEntered);
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::load()
{
    m_ui->passwordBox->clear();
}

void PasswordDialog::confirm()
{
    Toolkit& toolkit = m_toolkit;
    const QString password = ConfLine::trimBlanks(m_ui->passwordBox->text());
    // An empty password is only warned about. It still goes on to be emitted as given.
    if (password.isEmpty())
        toolkit.messageBox(QStringLiteral("Without setting the CA private key password you cannot issue certificates."),
                           MsgBox::Warning);
    // The key check is skipped for an empty password or when no KeyCheck was passed. On a wrong
    // password the box is emptied and the window stays open for another try.
    if (!password.isEmpty() && m_opensKey && !m_opensKey(password)) {
        toolkit.messageBox(CaKeyPassword::wrongMessage(), MsgBox::Error);
        m_ui->passwordBox->clear();
        m_ui->passwordBox->setFocus();
        return;
    }
    emit passwordGiven(password);
    m_ui->passwordBox->clear();
    // Set before close() so that closeEvent neither ends the program nor emits closed again.
    m_done = true;
    emit closed();
    close();
}

void PasswordDialog::passwordEntered()
{
    confirm();
}

void PasswordDialog::abort()
{
    // endProgram asks the event loop to quit; close() still runs, and m_done keeps closeEvent from
    // acting on it.
    m_done = true;
    m_toolkit.endProgram();
    close();
}

void PasswordDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_done)
        return;
    m_done = true;
    // At start-up a window closed without a password ends the program; when opened from the menu,
    // only closed is emitted.
    if (m_opening == Opening::AtStartup)
        m_toolkit.endProgram();
    else
        emit closed();
}
