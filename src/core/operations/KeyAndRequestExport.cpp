/*
 * Copies the pending key and request into temporary/ under names built from `name`. The key gets
 * owner-only access and the request keeps the access of its source.
 */
#include "core/operations/KeyAndRequestExport.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/operations/ExportFiles.h"

namespace KeyAndRequestExport
{

Outcome copy(const Session& session, const QString& name)
{
    const QString keyFile = ExportFiles::fileName(QStringLiteral("private_key_"), name, QStringLiteral(".pem"));
    const QString requestFile = ExportFiles::fileName(QStringLiteral("request_"), name, QStringLiteral(".pem"));
    // Both copies are made before either result is tested, so a failed key copy still leaves the
    // request copied. The outcome only says that both did not succeed.
    const bool key = ExportFiles::copyReplacing(session.path(QString::fromLatin1(WorkFiles::requestKey)),
        session.path(WorkFiles::temporaryFile(keyFile)), ExportFiles::Access::OwnerOnly);
    const bool request = ExportFiles::copyReplacing(session.path(QString::fromLatin1(WorkFiles::request)),
        session.path(WorkFiles::temporaryFile(requestFile)), ExportFiles::Access::AsSource);
    if (key && request)
        return Outcome::success({});
    return Outcome::failure(QStringLiteral("The key and the request could not both be copied."));
}

} // namespace KeyAndRequestExport
