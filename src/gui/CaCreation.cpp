// Creating the CA: the main window's "Create CA certificate >>" and the creation run itself, which the
// CA settings window's "Issue certificate" starts.
#include "gui/CaCreation.h"

#include "gui/CaDestructionPrompt.h"
#include "core/operations/CaReset.h"
#include "core/safety/CaTransaction.h"
#include "core/operations/NewCaFiles.h"
#include "gui/OpenSslRun.h"
#include "core/Failure.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "gui/CaDataDialog.h"
#include "core/openssl/OpenSsl.h"
#include "gui/Toolkit.h"

#include <QFileInfo>

namespace CaCreation {

void create(MainWindow& main, const QString& days)
{
    Session& session = main.session();
    Toolkit& toolkit = main.toolkit();
    const QByteArray password = OpenSsl::passwordInput(session.caPassword);

    NewCaFiles::removeNewFiles(session);
    ProcessResult result;
    QString problem;
    bool created = false;
    try {
        // The old CA is set aside, not deleted, until the new one is in place.
        CaTransaction::Files files = CaReset::destructionFiles(session);
        files.copied << QString::fromLatin1(NewCaFiles::newKey) << QString::fromLatin1(NewCaFiles::newCertificate);
        CaTransaction transaction(session, QStringLiteral("CA creation"), files);
        bool made = false;
        {
            // One busy pointer for both runs; the messages below come with the normal pointer.
            const BusyPointer busy(toolkit);
            result = OpenSslRun::run(
                toolkit, session, NewCaFiles::keyArguments(NewCaFiles::keyBits(session)), password);
            made = OpenSslRun::endedByItself(result) && NewCaFiles::madeWithContent(session, NewCaFiles::newKey);
            if (made) {
                result = OpenSslRun::run(toolkit, session, NewCaFiles::certificateArguments(days), password);
                made = OpenSslRun::endedByItself(result)
                    && NewCaFiles::madeWithContent(session, NewCaFiles::newCertificate);
            }
            // OpenSSL may report success on a key or certificate that a full disk cut short.
            if (made)
                problem = NewCaFiles::checkNewFiles(session, session.caPassword);
        }
        if (made && problem.isEmpty()) {
            CaDestruction::destroy(main, transaction);
            try {
                NewCaFiles::putNewFilesInPlace(session);
            } catch (const Failure& failure) {
                problem = failure.description();
            }
            created = problem.isEmpty() && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caKey)))
                && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caCert)));
            if (created)
                transaction.commit();
            else
                problem += QLatin1Char('\n') + CaTransaction::rolledBackNote(transaction.rollback());
            // The list shows the emptied database, or the old one put back; a failure to read it has
            // nothing to add to what the user has seen.
            try {
                main.reloadCertificateList();
            } catch (const Failure&) {
            }
        }
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    NewCaFiles::removeNewFiles(session);

    OpenSslRun::report(toolkit, created, QStringLiteral("A new key pair for the CA has been created."),
        QStringLiteral("An error has occurred, CA key pair not created ."), result, problem.trimmed());
}

} // namespace CaCreation

void MainWindow::createCa()
{
    if (OpenSslRun::busy())
        return;
    // Nothing is deleted yet: the CA data go only when "Issue certificate" has made a new CA.
    if (!CaDestruction::confirm(m_toolkit))
        return;
    CaDataDialog::open(*this, CaDataDialog::Opening::CreateCa);
}
