// Creating the CA: the main window's "Create CA certificate >>" and the creation run itself, which the
// CA settings window's "Issue certificate" starts.
#include "CaCreation.h"

#include "CaDestruction.h"
#include "NewCaFiles.h"
#include "OpenSslRun.h"
#include "app/Failure.h"
#include "app/Main.h"
#include "app/Session.h"
#include "conf/CAConfig.h"
#include "openssl/OpenSsl.h"
#include "ui/Toolkit.h"

#include <QFileInfo>

namespace CaCreation {

void create(Main& main, const QString& days)
{
    Session& session = main.session();
    Toolkit& toolkit = main.toolkit();
    const QByteArray password = Module1::passwordInput(session.password_ca);

    NewCaFiles::removeNewFiles(session);
    Module1::ProcessResult result;
    bool made = false;
    {
        // One busy pointer for both runs; the messages below come with the normal pointer.
        const BusyPointer busy(toolkit);
        result = OpenSslRun::run(toolkit, session, NewCaFiles::keyArguments(NewCaFiles::keyBits(session)), password);
        made = OpenSslRun::endedByItself(result) && NewCaFiles::madeWithContent(session, NewCaFiles::newKey);
        if (made) {
            result = OpenSslRun::run(toolkit, session, NewCaFiles::certificateArguments(days), password);
            made = OpenSslRun::endedByItself(result)
                && NewCaFiles::madeWithContent(session, NewCaFiles::newCertificate);
        }
    }

    QString problem;
    if (made) {
        Module1::cancella_dati_ca(main);
        try {
            NewCaFiles::putNewFilesInPlace(session);
        } catch (const Failure& failure) {
            problem = failure.description();
        }
        // The list shows the emptied database even when the reset above reported a failure; a
        // failure to read it has nothing to add to what the user has seen.
        try {
            main.popola_lista_certificati();
        } catch (const Failure&) {
        }
    }
    NewCaFiles::removeNewFiles(session);

    const bool created = made && problem.isEmpty()
        && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caKey)))
        && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caCert)));
    OpenSslRun::report(toolkit, created, QStringLiteral("A new key pair for the CA has been created."),
        QStringLiteral("An error has occurred, CA key pair not created ."), result, problem);
}

} // namespace CaCreation

void Main::Command1_Click()
{
    if (OpenSslRun::busy())
        return;
    // Nothing is deleted yet: the CA data go only when "Issue certificate" has made a new CA.
    if (!CaDestruction::confirm(m_toolkit))
        return;
    CAConfig::open(*this, CAConfig::Opening::CreateCa);
}
