/*
 * Writes PKCS#12 files in three steps: OpenSSL exports into a fresh work file, the result must
 * open with its password, and only then does the work file replace the target. make() does the
 * work and returns a Fault holding a check's words and OpenSSL's details. exportLastIssued()
 * applies make() to the last issued certificate and the pending request's key, and turns the
 * result into an Outcome. When the folder holds a CA chain, the CA certificates come from a second
 * work file, which is removed on every return.
 */
#include "core/operations/Pkcs12File.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CertificateChain.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/ScratchFiles.h"
#include "core/safety/CaChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Pkcs12File
{

Result<void> make(const Session& session, const QString& certificate, const QString& key, const QString& target,
    const QString& password, Pkcs12Format format)
{
    // An empty path means no work file could be made in the target's folder.
    const QString work = ExportFiles::makeWorkFile(target);
    if (work.isEmpty())
        return Fault { {}, QStringLiteral("Cannot create a file in %1.").arg(QFileInfo(target).absolutePath()) };
    // OpenSSL is given paths relative to the working folder's root, so the work file's absolute
    // path is converted.
    const QString written = QDir(session.folder.root()).relativeFilePath(work);
    // Under another root the file holds every certificate above the CA too, from a work file.
    QString caCertificates = QString::fromLatin1(WorkFiles::caCert);
    // Removes the chain work file whenever make() returns, by any path, after OpenSSL has read it.
    // An empty path means there is nothing to remove.
    struct Removed {
        QString path;
        ~Removed()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } chainWork;
    // Only when caChain exists does -certfile switch from the CA certificate to a work file
    // holding the chain that CertificateChain builds from it.
    if (QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caChain)))) {
        try {
            chainWork.path = ExportFiles::makeWorkFile(session.path(WorkFiles::workFilePrefix()));
            if (chainWork.path.isEmpty())
                throw Failure(
                    QStringLiteral("Cannot create a file in %1.").arg(session.path(WorkFiles::temporaryFile({}))));
            ScratchFiles::write(
                chainWork.path, CertificateChain::caChain(session.path(QString::fromLatin1(WorkFiles::caCert))));
        } catch (const Failure& failure) {
            // The PKCS#12 work file already exists at this point, so it is removed before the
            // Fault is returned.
            QFile::remove(work);
            return Fault { {}, failure.description() };
        }
        caCertificates = QDir(session.folder.root()).relativeFilePath(chainWork.path);
    }
    const ProcessResult result = OpenSsl::run(session,
        Pkcs12Export::arguments(written, certificate, key, caCertificates, format), OpenSsl::passwordInput(password));
    // OpenSSL may report success on a file that a full disk left empty or cut short: the file must
    // open with its password before it replaces the target.
    QString problem;
    // The check's message names the work file; the replace swaps in the target's relative path so
    // the message points at the file that was asked for.
    if (result.succeeded())
        problem = CaChecks::readable(session, CaChecks::Kind::Pkcs12, written, password)
                      .replace(written, QDir(session.folder.root()).relativeFilePath(target));
    if (!result.succeeded() || !problem.isEmpty()) {
        QFile::remove(work);
        // When OpenSSL itself failed, `problem` is still empty and only OpenSSL's detail is
        // reported.
        return Fault { problem, result.failureDetail() };
    }
    if (!ExportFiles::replaceWithWorkFile(work, target))
        return Fault { QStringLiteral("Cannot replace %1.").arg(target), result.failureDetail() };
    return {};
}

Outcome exportLastIssued(const Session& session, const QString& name, const QString& password, Pkcs12Format format)
{
    // The target is in temporary/, under a name built from the email_keys_ prefix, `name` and
    // .p12.
    const QString p12File = ExportFiles::fileName(QStringLiteral("email_keys_"), name, QStringLiteral(".p12"));
    const QString target = session.path(WorkFiles::temporaryFile(p12File));
    const Result<void> made = make(session, QString::fromLatin1(WorkFiles::issuedCert),
        QString::fromLatin1(WorkFiles::requestKey), target, password, format);
    if (!made)
        return OperationFailure::failed(QStringLiteral("Errore, Email pkcs12 non generato!"), made.error());
    return Outcome::success(QStringLiteral("The file '%1' has been created in the temporary directory.").arg(p12File))
        .withPath(target);
}

} // namespace Pkcs12File
