#include "core/operations/RevocationListIssue.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/database/MappedFile.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/Revocation.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/UntouchedFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace RevocationListIssue
{

Outcome issue(const Session& session, std::optional<int> days)
{
    const QString current = session.path(QString::fromLatin1(WorkFiles::crl));
    const QString index = session.path(QString::fromLatin1(WorkFiles::index));
    const QString failureText = QStringLiteral("An error has occurred, perhaps the CA key password isn't correct.");
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(session, UntouchedFiles::ofIssuance());
    ProcessResult result;
    bool made = false;
    QString problem;
    {
        // A failure before the run changes nothing: the files could not be backed up.
        const MappedFile databaseBefore(index);
        if (!databaseBefore.exists())
            throw Failure(databaseBefore.problem());
        const QDateTime moment = QDateTime::currentDateTime();
        // The run either completes, checked, or leaves the database and the lists as they were.
        CaTransaction transaction(
            session, QStringLiteral("issue of a new revocation list"), Revocation::newListFiles(moment));
        // The list being replaced is kept under the time of its replacement; without a current list
        // there is nothing to keep. A list that cannot be kept is not removed.
        if (const Result<bool> archived = Revocation::archiveCurrentList(session, moment); !archived) {
            (void)transaction.rollback();
            return Outcome::refusal(
                QStringLiteral("The current revocation list could not be copied to %1 (%2). It was left as it was, "
                               "and no new list was issued.")
                    .arg(QDir::toNativeSeparators(session.path(Revocation::archiveName(moment))),
                        archived.error().message));
        }
        // Moved aside first, so that a list found after the run is the new one.
        if (!transaction.moveAside(QString::fromLatin1(WorkFiles::crl)))
            QFile::remove(current);
        QStringList arguments = Revocation::newListArguments();
        if (days)
            arguments << QStringLiteral("-crldays") << QString::number(*days);
        result = OpenSsl::run(session, arguments, OpenSsl::passwordInput(session.caPassword));
        made = result.succeeded() && QFile::exists(current);
        // OpenSSL may report success on a list that a full disk left empty.
        if (made)
            problem = Revocation::checkNewList(session, result, databaseBefore.bytes());
        const bool refused = !made && OperationFailure::endedByItself(result) && !QFile::exists(current)
            && MappedFile(index).bytes() == databaseBefore.bytes();
        if ((made && problem.isEmpty()) || refused) {
            // A refusal leaves no current list; the archive keeps the previous one.
            transaction.commit();
        } else {
            made = false;
            problem = OperationFailure::withRollbackNote(problem, transaction.rollback());
        }
    }
    if (!made)
        return OperationFailure::failed(failureText, result, problem);
    untouched.keep();
    return Outcome::success(QStringLiteral("A new CRL has been created.")).withPath(current);
}

} // namespace RevocationListIssue
