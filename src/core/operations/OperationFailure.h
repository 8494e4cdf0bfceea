#pragma once

#include "core/Outcome.h"
#include "core/Result.h"
#include "core/openssl/Process.h"

#include <QString>

// How the CA's operations judge an OpenSSL run and say why they failed, one way for all of them.
namespace OperationFailure
{

// Whether the run started and ended by itself, whatever its exit code: only then may the files it
// was to write be judged (OpenSSL may exit with an error after writing them whole, e.g. when it
// cannot save its random seed file).
bool endedByItself(const ProcessResult& result);

// An operation's failure: its message, with the check that failed (when any) above what OpenSSL said.
Outcome failed(const QString& message, const ProcessResult& result = {}, const QString& problem = {});
// The same with the check that failed and what OpenSSL said as a Fault holds them.
Outcome failed(const QString& message, const Fault& fault);

// `problem` followed by what the rollback of the operation's transaction left: the files put back, or
// why not all.
QString withRollbackNote(const QString& problem, const Result<void>& rollback);

} // namespace OperationFailure
