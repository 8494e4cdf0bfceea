/*
 * Writes the last issued certificate and the CA certificate above it into a chain file in the
 * temporary folder. A Failure from CertificateChain::write becomes a failure outcome, and success
 * carries the new file's path.
 */
#include "core/operations/ChainExport.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/operations/CertificateChain.h"
#include "core/operations/ExportFiles.h"

namespace ChainExport
{

namespace
{
// Resolves a WorkFiles constant, given as Latin-1 text, against the session's working folder.
QString path(const Session& session, const char* relative) { return session.path(QString::fromLatin1(relative)); }
} // namespace

Outcome write(const Session& session, const QString& name)
{
    // fileName cuts the name so that "chain_" + name + ".pem" stays within 255 bytes.
    const QString chainFile = ExportFiles::fileName(QStringLiteral("chain_"), name, QStringLiteral(".pem"));
    const QString target = session.path(WorkFiles::temporaryFile(chainFile));
    try {
        CertificateChain::write(path(session, WorkFiles::issuedCert), path(session, WorkFiles::caCert), target);
    } catch (const Failure& failure) {
        return Outcome::failure(QStringLiteral("An error has occurred, the certificate chain was not saved."),
            failure.description());
    }
    return Outcome::success(QStringLiteral("The file '%1' has been created in the temporary directory.").arg(chainFile))
        .withPath(target);
}

} // namespace ChainExport
