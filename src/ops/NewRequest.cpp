// The main window's "New certificate request >>": a customer's request is pasted in the Req window;
// otherwise the certificate data window makes a key pair and request from the saved data.
#include "app/Main.h"

#include "OpenSslRun.h"
#include "Req.h"
#include "conf/Configcer.h"
#include "ui/Toolkit.h"

#include <QPushButton>

void Main::Command2_Click()
{
    if (OpenSslRun::busy())
        return;
    const int answer = m_toolkit.messageBox(QStringLiteral("Have you a request from a customer ?"),
        MsgBox::YesNo | MsgBox::Question, QStringLiteral("Request"));
    if (answer == MsgBox::Yes) {
        hide();
        Req::open(*this);
        // Tessaro holds no private key for a customer's request.
        Command7->setEnabled(false);
        return;
    }
    hide();
    Command7->setEnabled(true);
    Configcer::open(*this, Configcer::Opening::NewRequest);
}
