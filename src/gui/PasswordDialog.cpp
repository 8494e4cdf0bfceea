#include "gui/PasswordDialog.h"

#include "core/Session.h"
#include "core/config/ConfLine.h"
#include "core/operations/CaKeyPassword.h"
#include "gui/Accessibility.h"
#include "gui/ClickableLabel.h"
#include "gui/Toolkit.h"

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
    setWindowTitle(QStringLiteral("Tessaro Pwd"));

    auto* layout = new QHBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAccessibleName(QStringLiteral("Tessaro logo"));
    if (!logoPicture.isNull())
        logo->setPixmap(logoPicture);
    layout->addWidget(logo);

    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frame);
    promptLabel = new QLabel(QStringLiteral("CA Private key Password"), frame);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    passwordBox = new QLineEdit(frame);
    passwordBox->setObjectName(QStringLiteral("passwordBox"));
    passwordBox->setEchoMode(QLineEdit::Password);
    promptLabel->setBuddy(passwordBox);
    okButton = new QPushButton(QStringLiteral("OK"), frame);
    okButton->setObjectName(QStringLiteral("okButton"));
    abortButton = new QPushButton(QStringLiteral("Abort"), frame);
    abortButton->setObjectName(QStringLiteral("abortButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(abortButton);
    frameLayout->addWidget(promptLabel);
    frameLayout->addWidget(passwordBox);
    frameLayout->addLayout(buttons);
    layout->addWidget(frame);
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ passwordBox, okButton, abortButton });
    // Enter in the box confirms (passwordEntered); on a button it presses that button.
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);
    passwordBox->setFocus();

    connect(okButton, &QPushButton::clicked, this, &PasswordDialog::confirm);
    connect(abortButton, &QPushButton::clicked, this, &PasswordDialog::abort);
    connect(passwordBox, &QLineEdit::returnPressed, this, &PasswordDialog::passwordEntered);
}

void PasswordDialog::load()
{
    passwordBox->clear();
}

void PasswordDialog::confirm()
{
    Toolkit& toolkit = m_toolkit;
    const QString password = ConfLine::trimBlanks(passwordBox->text());
    if (password.isEmpty())
        toolkit.messageBox(QStringLiteral("Without setting the CA private key password you cannot issue certificates."),
                           MsgBox::Warning);
    if (!password.isEmpty() && m_opensKey && !m_opensKey(password)) {
        toolkit.messageBox(CaKeyPassword::wrongMessage(), MsgBox::Error);
        passwordBox->clear();
        passwordBox->setFocus();
        return;
    }
    emit passwordGiven(password);
    passwordBox->clear();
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
    if (m_opening == Opening::AtStartup)
        m_toolkit.endProgram();
    else
        emit closed();
}
