#include "gui/RevokeDialog.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/operations/Revocation.h"
#include "gui/Accessibility.h"
#include "core/CertificateAuthority.h"
#include "gui/OutcomeBox.h"
#include "gui/Toolkit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

RevokeDialog* RevokeDialog::open(CertificateAuthority& ca, Toolkit& toolkit, const QString& serial)
{
    auto* window = new RevokeDialog(ca, toolkit, serial);
    window->load();
    window->show();
    window->activateWindow();
    return window;
}

RevokeDialog::RevokeDialog(CertificateAuthority& ca, Toolkit& toolkit, const QString& serial)
    : QWidget(nullptr, Qt::Window)
    , m_ca(ca)
    , m_toolkit(toolkit)
    , m_serial(serial)
{
    setObjectName(QStringLiteral("RevokeDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Revoke Certificate"));

    auto* layout = new QGridLayout(this);
    reasonLabel = new QLabel(QStringLiteral("Revocation reason:"), this);
    reasonLabel->setObjectName(QStringLiteral("reasonLabel"));
    reasonBox = new QComboBox(this);
    reasonBox->setObjectName(QStringLiteral("reasonBox"));
    reasonBox->setEditable(false);
    reasonBox->addItems(Revocation::reasonItems());
    reasonLabel->setBuddy(reasonBox);
    revokeButton = new QPushButton(QStringLiteral("Revoke"), this);
    revokeButton->setObjectName(QStringLiteral("revokeButton"));
    layout->addWidget(reasonLabel, 0, 0);
    layout->addWidget(reasonBox, 0, 1);
    layout->addWidget(revokeButton, 1, 0, 1, 2);
    // Enter on the reason list revokes, as the window's one action; Escape closes it as its close
    // control does, which reports that nothing was revoked.
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ reasonBox, revokeButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { revokeButton });
    Accessibility::escapeCloses(this);

    connect(revokeButton, &QPushButton::clicked, this, &RevokeDialog::revoke);
}

void RevokeDialog::load()
{
    reasonBox->setCurrentIndex(0);
    revokeButton->setText(QStringLiteral("Revoke certificate N. ") + m_serial);
    revokeButton->setAccessibleName(Accessibility::spokenCaption(revokeButton->text()));
}

void RevokeDialog::revoke()
{
    if (m_running || m_ca.isBusy())
        return;
    const QString serial = m_serial;
    if (serial.isEmpty()) {
        m_toolkit.messageBox(
            QStringLiteral("Select a valid listed certificate."), MsgBox::Information, QStringLiteral("Revoke"));
        close();
        return;
    }
    m_running = true;
    m_outcome = m_ca.revoke(serial, Revocation::reasonWord(reasonBox->currentText()));
    m_running = false;
    close();
}

void RevokeDialog::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_unloaded) {
        m_unloaded = true;
        reportOutcome();
    }
}

void RevokeDialog::reportOutcome()
{
    emit databaseChanged();
    emit closed();
    if (m_outcome) {
        showOutcome(m_toolkit, *m_outcome);
        return;
    }
    // Closed without revoking.
    m_toolkit.messageBox(
        QStringLiteral("Error, certificate n. %1 not revoked.").arg(m_serial), MsgBox::Error);
}
