// The main window's handlers that export the private key, the request and PKCS#12 files.
#include "gui/MainWindow.h"

#include "core/safety/CaChecks.h"
#include "core/operations/ExportFiles.h"
#include "gui/OpenSslRun.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/openssl/OpenSsl.h"
#include "gui/Toolkit.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString temporaryFolder = QStringLiteral("temporary/");
const QString passwordTitle = QStringLiteral("PKCS#12 export password");
const QString pkcs12Failed = QStringLiteral("Errore, Email pkcs12 non generato!");

// The name the exported files take, or nothing after its failure was shown.
std::optional<QString> exportNameOrSay(Toolkit& toolkit, const Session& session)
{
    try {
        return ExportFiles::readExportName(session);
    } catch (const Failure& failure) {
        toolkit.messageBox(failure.description());
        return std::nullopt;
    }
}

// Whether the user agrees to have `files` made ("A file named 'x' and a file named 'y' "); on
// anything but OK, "Action aborted." is shown.
bool agreedToCreate(Toolkit& toolkit, const QString& files)
{
    const int answer = toolkit.messageBox(files + QStringLiteral("will ") + QStringLiteral("\r\n")
            + QStringLiteral("be created in the temporary directory."),
        MsgBox::OkCancel | MsgBox::Information);
    if (answer == MsgBox::Ok)
        return true;
    toolkit.messageBox(QStringLiteral("Action aborted."), MsgBox::Error);
    return false;
}
} // namespace

void MainWindow::saveKeyAndRequest()
{
    if (OpenSslRun::busy())
        return;
    const std::optional<QString> name = exportNameOrSay(m_toolkit, m_session);
    if (!name)
        return;
    const QString keyFile = ExportFiles::fileName(QStringLiteral("private_key_"), *name, QStringLiteral(".pem"));
    const QString requestFile = ExportFiles::fileName(QStringLiteral("request_"), *name, QStringLiteral(".pem"));
    if (!agreedToCreate(m_toolkit, QStringLiteral("A file named '") + keyFile + QStringLiteral("' ")
                + QStringLiteral("and a file named '") + requestFile + QStringLiteral("' ")))
        return;
    // A copy that fails is not reported, and does not keep the other one from being made.
    ExportFiles::copyReplacing(m_session.path(QString::fromLatin1(WorkFiles::requestKey)),
        m_session.path(temporaryFolder + keyFile), ExportFiles::Access::OwnerOnly);
    ExportFiles::copyReplacing(m_session.path(QString::fromLatin1(WorkFiles::request)),
        m_session.path(temporaryFolder + requestFile), ExportFiles::Access::AsSource);
}

void MainWindow::savePkcs12()
{
    if (OpenSslRun::busy())
        return;
    const std::optional<QString> name = exportNameOrSay(m_toolkit, m_session);
    if (!name)
        return;
    const QString p12File = ExportFiles::fileName(QStringLiteral("email_keys_"), *name, QStringLiteral(".p12"));
    if (!agreedToCreate(m_toolkit, QStringLiteral("A file named '") + p12File + QStringLiteral("' ")))
        return;

    // The password that protects the file is asked here and goes to OpenSSL by its standard input.
    const std::optional<QString> password
        = m_toolkit.passwordBox(QStringLiteral("Password that will protect the PKCS#12 file:"), passwordTitle);
    const std::optional<QString> repeated
        = password ? m_toolkit.passwordBox(QStringLiteral("Type the same password again:"), passwordTitle) : std::nullopt;
    if (!password || !repeated) {
        m_toolkit.messageBox(QStringLiteral("Action aborted."), MsgBox::Error);
        return;
    }
    if (*password != *repeated) {
        m_toolkit.messageBox(QStringLiteral("The two passwords differ: the PKCS#12 file was not created."),
            MsgBox::Error, passwordTitle);
        return;
    }

    // OpenSSL writes into a new owner-only file that then replaces the target: the target is owner-only
    // even when a file of that name was readable by others, and a failed run leaves it as it was.
    const QString target = m_session.path(temporaryFolder + p12File);
    const QString work = ExportFiles::makeWorkFile(target);
    if (work.isEmpty()) {
        ProcessResult notRun;
        notRun.errorOutput = QStringLiteral("Cannot create a file in %1.").arg(QFileInfo(target).absolutePath());
        OpenSslRun::report(m_toolkit, false, {}, pkcs12Failed, notRun);
        return;
    }
    const ProcessResult result = OpenSslRun::run(m_toolkit, m_session,
        { QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-passout"), QStringLiteral("stdin"),
            QStringLiteral("-out"), temporaryFolder + QFileInfo(work).fileName(), QStringLiteral("-in"),
            QString::fromLatin1(WorkFiles::issuedCert), QStringLiteral("-inkey"),
            QString::fromLatin1(WorkFiles::requestKey) },
        OpenSsl::passwordInput(*password));
    // OpenSSL may report success on a file that a full disk left empty or cut short: the file must
    // open with its password before it replaces the target.
    QString extraDetail;
    bool made = result.succeeded();
    if (made) {
        const QString written = temporaryFolder + QFileInfo(work).fileName();
        extraDetail = CaChecks::readable(m_session, CaChecks::Kind::Pkcs12, written, *password)
                          .replace(written, temporaryFolder + p12File);
        made = extraDetail.isEmpty();
    }
    if (!made)
        QFile::remove(work);
    if (made && !ExportFiles::replaceWithWorkFile(work, target))
        extraDetail = QStringLiteral("Cannot replace %1.").arg(target);
    OpenSslRun::report(m_toolkit, made && extraDetail.isEmpty(),
        QStringLiteral("The file '%1' has been created in the temporary directory.").arg(p12File), pkcs12Failed, result,
        extraDetail);
}
