#include "core/operations/CertificateRevocation.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/database/ExpiryCheck.h"
#include "core/database/MappedFile.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/Revocation.h"
#include "core/operations/SubordinateCa.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/UntouchedFiles.h"

namespace CertificateRevocation
{

bool isRevocable(const CaDatabase::Line& line)
{
    return (line.status == 'V' || line.status == 'S')
        && !ExpiryCheck().isExpired(line.status, ExpiryCheck::endDateOf(line.bytes));
}

std::optional<CaDatabase::Line> databaseLine(const Session& session, const QString& serial)
{
    return CaDatabase::findLine(session.path(QString::fromLatin1(WorkFiles::index)), serial.toLatin1());
}

std::optional<Outcome> refusal(
    const Session& session, const QString& serial, const std::optional<CaDatabase::Line>& line)
{
    if (SubordinateCa::awaitingCertificate(session))
        return SubordinateCa::awaitedRefusal();
    if (!line || !isRevocable(*line))
        return Outcome::refusal(QStringLiteral("Select a listed valid certificate."), Outcome::Tone::Information,
            QStringLiteral("Revoke"),
            line ? QStringLiteral("Certificate n. %1 is not valid: only a valid or suspended certificate can be revoked.")
                       .arg(serial)
                 : QStringLiteral("No certificate n. %1 is listed.").arg(serial));
    return std::nullopt;
}

Outcome revoke(const Session& session, const CaDatabase::Line& line, const QString& reasonWord,
    QList<DatabaseEdit>& edits)
{
    const QString index = session.path(QString::fromLatin1(WorkFiles::index));
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(session, UntouchedFiles::ofIssuance());
    // The serial as the database stores it names the certificate's file.
    const QString stored = QString::fromLatin1(line.serial);
    ProcessResult result;
    QString problem;
    bool revoked = false;
    QString journalProblem;
    bool journaled = false;
    try {
        const MappedFile databaseBefore(index);
        if (!databaseBefore.exists())
            throw Failure(databaseBefore.problem());
        // The run either completes, checked, or leaves the database as it was.
        CaTransaction transaction(session, QStringLiteral("revocation"), Revocation::revocationFiles());
        result = OpenSsl::run(session, Revocation::revokeArguments(stored, reasonWord),
            OpenSsl::passwordInput(session.caPassword));
        // A database OpenSSL left as it was needs no check: it refused, and says why. A large database
        // is compared aside, with the windows alive.
        bool changed = false;
        DatabaseEdit edit { databaseBefore.state(), {}, line.serial, {} };
        Process::runAside([&] {
            const MappedFile databaseAfter(index);
            changed = databaseAfter.bytes() != databaseBefore.bytes();
            QByteArrayView newLine;
            if (changed || result.timedOut || result.crashed)
                problem = Revocation::checkRevoked(
                    session, result, databaseBefore.bytes(), databaseAfter.bytes(), stored, &newLine);
            edit.after = databaseAfter.state();
            edit.lines = newLine.toByteArray();
        });
        // The check found the certificate's line, and only it, changed to revoked.
        revoked = changed && problem.isEmpty();
        if (revoked && !edit.lines.isEmpty()) {
            // The journal entry holds the new line: it finishes the revocation after a power cut.
            const QList<QByteArray> fields = line.bytes.split('\t');
            const Result<void> written = transaction.commit({ QStringLiteral("revocation"), { stored },
                                                    fields.size() > 5 ? QString::fromUtf8(fields.at(5)) : QString(), {},
                                                    QStringLiteral("Certificate n. %1 revoked.").arg(stored) },
                &edit, { QString::fromLatin1(WorkFiles::attributes) });
            if (!written)
                journalProblem = written.error().message;
            journaled = true;
            edits.append(edit);
        } else if (revoked) {
            transaction.commit();
            if (!edit.lines.isEmpty())
                edits.append(edit);
        } else {
            const Result<void> rolledBack = transaction.rollback();
            if (!problem.isEmpty() || !rolledBack)
                problem = OperationFailure::withRollbackNote(problem, rolledBack);
        }
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    if (revoked) {
        untouched.keep();
        Outcome done = Outcome::success(QStringLiteral("Certificate n. %1 revoked.").arg(stored));
        done.journaled = journaled;
        done.warning = journalProblem;
        return done;
    }
    return OperationFailure::failed(QStringLiteral("Error, certificate n. %1 not revoked.").arg(stored), result, problem);
}

} // namespace CertificateRevocation
