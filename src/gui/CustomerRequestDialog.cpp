#include "gui/CustomerRequestDialog.h"

#include "core/operations/RequestFiles.h"
#include "core/Failure.h"
#include "core/CertificateAuthority.h"
#include "gui/OutcomeBox.h"
#include "core/Session.h"
#include "gui/Accessibility.h"
#include "gui/Toolkit.h"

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
    window->requestBox->setFocus();
    return window;
}

CustomerRequestDialog::CustomerRequestDialog(CertificateAuthority& ca, Toolkit& toolkit)
    : QWidget(nullptr, Qt::Window)
    , m_ca(ca)
    , m_toolkit(toolkit)
{
    setObjectName(QStringLiteral("CustomerRequestDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Customer Request"));

    promptLabel = new QLabel(QStringLiteral("Past your request in this text box and press OK"), this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    requestBox = new QPlainTextEdit(this);
    requestBox->setObjectName(QStringLiteral("requestBox"));
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPointSizeF(9.75);
    requestBox->setFont(courier);
    // A PEM request keeps its lines as pasted; Tab moves on to the buttons, as a request has no tabs.
    requestBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    requestBox->setTabChangesFocus(true);
    promptLabel->setBuddy(requestBox);
    abortButton = new QPushButton(QStringLiteral("Abort"), this);
    abortButton->setObjectName(QStringLiteral("abortButton"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(abortButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel);
    layout->addWidget(requestBox, 1);
    layout->addLayout(buttons);
    // Room for a request of 64 columns and some 20 lines.
    const QFontMetrics metrics(requestBox->font());
    resize(metrics.horizontalAdvance(QString(70, QLatin1Char('M'))) + 48, metrics.lineSpacing() * 22 + 96);

    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ requestBox, abortButton, okButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);

    connect(okButton, &QPushButton::clicked, this, &CustomerRequestDialog::saveRequest);
    connect(abortButton, &QPushButton::clicked, this, &CustomerRequestDialog::abort);
}

QString CustomerRequestDialog::helpText() { return RequestFiles::helpText(); }

void CustomerRequestDialog::saveRequest()
{
    // The pending request is not replaced under a running OpenSSL.
    if (m_ca.isBusy())
        return;
    const Outcome saved = m_ca.saveCustomerRequest(requestBox->toPlainText());
    showOutcome(m_toolkit, saved);
    if (saved.done())
        close();
}

void CustomerRequestDialog::abort() { close(); }

void CustomerRequestDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closed();
}
