/*
 * Implements the revoke window. open() builds a window that deletes itself, load() resets the
 * reason and puts the serial in the button's caption, and revoke() runs the CA's revocation and
 * then closes. Every accepted close passes through closeEvent, which reports once through
 * reportOutcome: first the signals, then the outcome, or an error message when revoke never
 * produced one. m_running keeps the window open while the revocation call is in progress.
 */
#include "gui/RevokeDialog.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/operations/Revocation.h"
#include "gui/Accessibility.h"
#include "core/CertificateAuthority.h"
#include "gui/OutcomeBox.h"
#include "gui/Toolkit.h"
#include "ui_RevokeDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

RevokeDialog::~RevokeDialog() = default;

RevokeDialog* RevokeDialog::open(CertificateAuthority& ca, Toolkit& toolkit, const QString& serial)
{
    // The window has no parent, and the WA_DeleteOnClose set by the constructor frees it after it
    // closes, so the returned pointer is not owned by the caller.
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

    m_ui = std::make_unique<Ui::RevokeDialog>();
    m_ui->setupUi(this);
    m_ui->reasonBox->addItems(Revocation::reasonItems());
    // Enter on the reason list revokes, as the window's one action; Escape closes it as its close
    // control does, which reports that nothing was revoked.
    Accessibility::nameControls(this);
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { m_ui->revokeButton });
    Accessibility::escapeCloses(this);

    connect(m_ui->revokeButton, &QPushButton::clicked, this, &RevokeDialog::revoke);
}

void RevokeDialog::load()
{
    m_ui->reasonBox->setCurrentIndex(0);
    m_ui->revokeButton->setText(QStringLiteral("Revoke certificate N. ") + m_serial);
    m_ui->revokeButton->setAccessibleName(Accessibility::spokenCaption(m_ui->revokeButton->text()));
}

void RevokeDialog::revoke()
{
    // A second activation during a revocation, or a CA busy with another run, is ignored and the
    // window stays open.
    if (m_running || m_ca.isBusy())
        return;
    const QString serial = m_serial;
    if (serial.isEmpty()) {
        m_toolkit.messageBox(
            QStringLiteral("Select a valid listed certificate."), MsgBox::Information, QStringLiteral("Revoke"));
        close();
        return;
    }
    // Set around the call so that closeEvent refuses any close requested while the revocation
    // runs.
    m_running = true;
    m_outcome = m_ca.revoke(serial, Revocation::reasonWord(m_ui->reasonBox->currentText()));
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
    // Keeps reportOutcome to at most one run per window, even if another close reaches an accepted
    // closeEvent.
    if (!m_unloaded) {
        m_unloaded = true;
        reportOutcome();
    }
}

void RevokeDialog::reportOutcome()
{
    emit databaseChanged();
    emit closed();
    // Only revoke() sets m_outcome. An empty serial closes without setting it, so that path also
    // ends in the not-revoked error after the information box.
    if (m_outcome) {
        showOutcome(m_toolkit, *m_outcome);
        return;
    }
    // Closed without revoking.
    m_toolkit.messageBox(
        QStringLiteral("Error, certificate n. %1 not revoked.").arg(m_serial), MsgBox::Error);
}
