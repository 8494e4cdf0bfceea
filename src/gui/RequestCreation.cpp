/*
 * Runs one OpenSSL request generation for the main window's session and tells the user how it
 * went. A preparation failure stops before OpenSSL starts. Otherwise the run's result, together
 * with whether the request file exists afterwards, picks the success or the failure message.
 */
#include "gui/RequestCreation.h"

#include "gui/OpenSslRun.h"
#include "core/operations/RequestFiles.h"
#include "core/Failure.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "core/WorkFolder.h"

#include <QFileInfo>

namespace RequestCreation {

void create(MainWindow& main)
{
    const Session& session = main.session();
    const QString success = QStringLiteral("A new request has been created.");
    const QString failure = QStringLiteral("An error has occurred, key pair not created .");
    try {
        // A Failure here means OpenSSL is not run: the failure message is shown with the Failure's
        // description as its details, and the function returns.
        RequestFiles::prepareRequestRun(session);
    } catch (const Failure& problem) {
        OpenSslRun::report(main.toolkit(), false, success, failure, {}, problem.description());
        return;
    }
    const ProcessResult result = OpenSslRun::run(main.toolkit(), session, RequestFiles::requestArguments());
    // Called whether or not the run succeeded, so it also covers a key left by a run that failed
    // or was stopped.
    RequestFiles::protectRequestKey(session);
    // The old request is gone, so a request found now was written by this run.
    const bool made
        = OpenSslRun::endedByItself(result) && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::request)));
    OpenSslRun::report(main.toolkit(), made, success, failure, result);
}

} // namespace RequestCreation
