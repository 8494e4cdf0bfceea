/*
 * Shared helpers that turn an OpenSSL run or a Fault into a failed Outcome, placing the check that
 * failed above the process detail.
 */
#include "core/operations/OperationFailure.h"

#include "core/safety/CaTransaction.h"

#include <QString>

namespace OperationFailure
{

bool endedByItself(const ProcessResult& result)
{
    return result.started && !result.timedOut && !result.crashed;
}

// For example, problem "P" with detail "D" gives "P\n\nD". With no detail the problem stands
// alone, and with no problem the detail stands alone.
Outcome failed(const QString& message, const ProcessResult& result, const QString& problem)
{
    QString details = result.failureDetail();
    if (!problem.isEmpty())
        details = details.isEmpty() ? problem : problem + QStringLiteral("\n\n") + details;
    return Outcome::failure(message, details);
}

Outcome failed(const QString& message, const Fault& fault)
{
    QString details = fault.details;
    if (!fault.message.isEmpty())
        details = details.isEmpty() ? fault.message : fault.message + QStringLiteral("\n\n") + details;
    return Outcome::failure(message, details);
}

QString withRollbackNote(const QString& problem, const Result<void>& rollback)
{
    // Trimming removes the line break left when `problem` is empty, so only the rollback note
    // remains.
    return (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollback)).trimmed();
}

} // namespace OperationFailure
