// The main window's handlers of revocation and revocation lists.
#include "app/Main.h"

#include "OpenSslRun.h"
#include "Revocation.h"
#include "Revoke.h"
#include "app/Session.h"
#include "app/WorkFolder.h"
#include "openssl/OpenSsl.h"
#include "register/ListSelection.h"
#include "register/Viewer.h"
#include "ui/Toolkit.h"

#include <QDateTime>
#include <QFile>

void Main::Command8_Click()
{
    if (OpenSslRun::busy())
        return;
    const QString row = ListSelection::selectedRowText(*this);
    const bool revocable = row.contains(QLatin1String("Valid..."), Qt::CaseInsensitive)
        || row.contains(QLatin1String("Suspend."), Qt::CaseInsensitive);
    if (!revocable || m_session.seriale_selezionato.isEmpty()) {
        m_toolkit.messageBox(
            QStringLiteral("Select a listed valid certificate."), MsgBox::Information, QStringLiteral("Revoke"));
        return;
    }
    Revoke::open(*this);
    hide();
}

void Main::Command5_Click()
{
    if (OpenSslRun::busy())
        return;
    const QString current = m_session.path(QString::fromLatin1(WorkFiles::crl));
    Module1::ProcessResult result;
    {
        const BusyPointer busy(m_toolkit);
        // The list being replaced is kept under the time of its replacement; without a current list
        // there is nothing to keep, and a copy that fails does not stop the new list.
        Revocation::archiveCurrentList(m_session, QDateTime::currentDateTime());
        // Removed first, so that a list found after the run is the new one.
        QFile::remove(current);
        result = OpenSslRun::run(
            m_toolkit, m_session, Revocation::newListArguments(), Module1::passwordInput(m_session.password_ca));
    }
    OpenSslRun::report(m_toolkit, result.succeeded() && QFile::exists(current),
        QStringLiteral("A new CRL has been created."),
        QStringLiteral("An error has occurred, perhaps the CA key password isn't correct."), result);
}

void Main::Command4_Click()
{
    Viewer::open(*this, QString::fromLatin1(WorkFiles::crl), CertificateFile::Kind::RevocationList);
}
