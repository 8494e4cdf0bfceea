#pragma once

#include "core/openssl/Process.h"

#include <QByteArray>
#include <QStringList>

struct Session;
class Toolkit;

// OpenSSL runs started from a window.
namespace OpenSslRun {

// Runs OpenSSL (session.openSslProgram) in the working folder with the busy pointer on, and waits
// for its end while the windows keep repainting. `input` goes to its standard input (the password).
ProcessResult run(Toolkit& toolkit, const Session& session, const QStringList& arguments,
    const QByteArray& input = {});

// Whether the run started and ended by itself, whatever its exit code: not stopped at the time limit,
// not crashed. Only then may the files it was to write be judged; OpenSSL may end with an error code
// after writing them whole (e.g. when it cannot save its random seed file).
inline bool endedByItself(const ProcessResult& result)
{
    return result.started && !result.timedOut && !result.crashed;
}

// True while an OpenSSL run is pending. A handler that would start another run, or change the CA's
// files, returns at once when this is true: the click is ignored until the pending run has ended.
bool busy();

// Shows an operation's outcome: `successText` with the information icon, or `failureText` with the
// error icon and, as detailed text, what OpenSSL said (plus `extraDetail` when given). OK button,
// default title.
void report(Toolkit& toolkit, bool success, const QString& successText, const QString& failureText,
    const ProcessResult& result, const QString& extraDetail = {});

} // namespace OpenSslRun
