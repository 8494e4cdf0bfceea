/*
 * Ties OpenSSL runs to the window toolkit: run keeps the busy pointer on for the run's whole
 * length, busy tells whether a process is still pending, and report shows the result with
 * OpenSSL's detail.
 */
#include "gui/OpenSslRun.h"

#include "core/openssl/OpenSsl.h"
#include "gui/Toolkit.h"

namespace OpenSslRun {

ProcessResult run(Toolkit& toolkit, const Session& session, const QStringList& arguments,
    const QByteArray& input)
{
    // The object lives until the return, so the busy pointer covers the whole run.
    const BusyPointer busyPointer(toolkit);
    return OpenSsl::run(session, arguments, input);
}

bool busy() { return Process::isBusy(); }

void report(Toolkit& toolkit, bool success, const QString& successText, const QString& failureText,
    const ProcessResult& result, const QString& extraDetail)
{
    if (success) {
        toolkit.messageBox(successText, MsgBox::Information);
        return;
    }
    QString details = result.failureDetail();
    // The caller's extra detail comes first, separated from OpenSSL's detail by a blank line.
    if (!extraDetail.isEmpty())
        details = details.isEmpty() ? extraDetail : extraDetail + QStringLiteral("\n\n") + details;
    toolkit.messageBox(failureText, MsgBox::Error, {}, details);
}

} // namespace OpenSslRun
