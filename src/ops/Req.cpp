/*
 * Builds the Customer Request window and saves the pasted text as the pending request. open makes
 * a new window each time. OK checks the text, saves it through RequestFiles and closes; Abort only
 * closes. Every close passes through closeEvent to Form_Unload, which shows the main window again.
 */
#include "Req.h"

#include "OpenSslRun.h"
#include "RequestFiles.h"
#include "app/Failure.h"
#include "app/Main.h"
#include "app/Session.h"
#include "ui/Accessibility.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Req* Req::open(Main& main)
{
    // A parentless Qt::Window is its own top-level window; WA_DeleteOnClose deletes it once it
    // closes, so the returned pointer must not be used afterwards.
    auto* window = new Req(main);
    window->show();
    window->activateWindow();
    // The cursor starts in the text box, ready for the paste.
    window->Text1->setFocus();
    return window;
}

Req::Req(Main& main)
    : QWidget(nullptr, Qt::Window)
    , m_main(main)
{
    setObjectName(QStringLiteral("Req"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Customer Request"));

    Label1 = new QLabel(QStringLiteral("Past your request in this text box and press OK"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPointSizeF(9.75);
    Text1->setFont(courier);
    // A PEM request keeps its lines as pasted; Tab moves on to the buttons, as a request has no tabs.
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setTabChangesFocus(true);
    Label1->setBuddy(Text1);
    Command2 = new QPushButton(QStringLiteral("Abort"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1, 1);
    layout->addLayout(buttons);
    // Room for a request of 64 columns and some 20 lines.
    const QFontMetrics metrics(Text1->font());
    // The width is the advance of 70 'M' characters in the fixed font plus 48 pixels of margin.
    // The height is 22 line spacings plus 96 pixels for the label and the buttons.
    resize(metrics.horizontalAdvance(QString(70, QLatin1Char('M'))) + 48, metrics.lineSpacing() * 22 + 96);

    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ Text1, Command2, Command1 });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);

    connect(Command1, &QPushButton::clicked, this, &Req::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Req::Command2_Click);
}

QString Req::helpText()
{
    return QStringLiteral("The request has a format like this:\r\n\r\n-----BEGIN NEW CERTIFICATE REQUEST-----\r\n"
                          "    ... many other characters ...\r\n-----END NEW CERTIFICATE REQUEST-----");
}

void Req::Command1_Click()
{
    // The pending request is not replaced under a running OpenSSL.
    if (OpenSslRun::busy())
        return;
    Toolkit& toolkit = m_main.toolkit();
    const QString text = Text1->toPlainText();
    // A blank box gets the format example instead, and the window stays open for another try.
    if (RequestFiles::isBlank(text)) {
        toolkit.messageBox(helpText());
        return;
    }
    // A failed save is shown, and the window stays open with the pasted text still in it.
    try {
        RequestFiles::saveCustomerRequest(m_main.session(), text);
    } catch (const Failure& failure) {
        toolkit.messageBox(failure.description());
        return;
    }
    toolkit.messageBox(QStringLiteral("Your request has been saved, now you can issue the certificate."),
        MsgBox::Information, QStringLiteral("Request"));
    // close goes through closeEvent, which brings the main window back.
    close();
}

void Req::Command2_Click() { close(); }

void Req::Form_Unload() { m_main.show(); }

void Req::closeEvent(QCloseEvent* event)
{
    // Every close is accepted, so Abort, OK after a save and any other way of closing all restore
    // the main window.
    event->accept();
    Form_Unload();
}
