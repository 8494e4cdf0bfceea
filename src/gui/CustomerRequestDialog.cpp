/*
 * The window where a customer's certificate request is pasted. open shows it with the focus in the
 * text box. OK passes the text to saveCustomerRequest, shows the outcome, and closes the window
 * only when the save is done. Abort and Escape just close it. The window deletes itself on close,
 * and closeEvent emits closed on every close, whichever way it happens.
 */
#include "gui/CustomerRequestDialog.h"

#include "core/operations/RequestFiles.h"
#include "core/Failure.h"
#include "core/CertificateAuthority.h"
#include "gui/OutcomeBox.h"
#include "core/Session.h"
#include "gui/Accessibility.h"
#include "gui/Toolkit.h"
#include "ui_CustomerRequestDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CustomerRequestDialog* CustomerRequestDialog::open(CertificateAuthority& ca, Toolkit& toolkit)
{
    auto* window = new CustomerRequestDialog(ca, toolkit);
    window->show();
    window->activateWindow();
    window->m_ui->requestBox->setFocus();
    return window;
}

CustomerRequestDialog::CustomerRequestDialog(CertificateAuthority& ca, Toolkit& toolkit)
    : QWidget(nullptr, Qt::Window)
    , m_ca(ca)
    , m_toolkit(toolkit)
{
    setObjectName(QStringLiteral("CustomerRequestDialog"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The destructor is defined in this file, where the Ui class is complete, because the
    // unique_ptr needs the complete type to delete it.
    m_ui = std::make_unique<Ui::CustomerRequestDialog>();
    m_ui->setupUi(this);
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPointSizeF(9.75);
    m_ui->requestBox->setFont(courier);
    // Room for a request of 64 columns and some 20 lines.
    const QFontMetrics metrics(m_ui->requestBox->font());
    // Width is 70 'M's plus 48 pixels and height is 22 line spacings plus 96. For example, an
    // 8-pixel M and 15-pixel lines give 608 by 426.
    resize(metrics.horizontalAdvance(QString(70, QLatin1Char('M'))) + 48, metrics.lineSpacing() * 22 + 96);

    Accessibility::nameControls(this);
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);

    connect(m_ui->okButton, &QPushButton::clicked, this, &CustomerRequestDialog::saveRequest);
    connect(m_ui->abortButton, &QPushButton::clicked, this, &CustomerRequestDialog::abort);
}

CustomerRequestDialog::~CustomerRequestDialog() = default;

QString CustomerRequestDialog::helpText() { return RequestFiles::helpText(); }

void CustomerRequestDialog::saveRequest()
{
    // The pending request is not replaced under a running OpenSSL.
    if (m_ca.isBusy())
        return;
    const Outcome saved = m_ca.saveCustomerRequest(m_ui->requestBox->toPlainText());
    showOutcome(m_toolkit, saved);
    // After a failed save the window stays open with its text, so the request can be corrected and
    // sent again.
    if (saved.done())
        close();
}

void CustomerRequestDialog::abort() { close(); }

void CustomerRequestDialog::closeEvent(QCloseEvent* event)
{
    // OK, Abort, Escape and the title bar all pass through here. The window is then deleted
    // because of WA_DeleteOnClose.
    event->accept();
    emit closed();
}
