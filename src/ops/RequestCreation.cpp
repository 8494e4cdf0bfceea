#include "RequestCreation.h"

#include "OpenSslRun.h"
#include "RequestFiles.h"
#include "app/Main.h"
#include "app/Session.h"
#include "app/WorkFolder.h"

#include <QFileInfo>

namespace RequestCreation {

void create(Main& main)
{
    const Session& session = main.session();
    RequestFiles::prepareRequestRun(session);
    const Module1::ProcessResult result = OpenSslRun::run(main.toolkit(), session, RequestFiles::requestArguments());
    RequestFiles::protectRequestKey(session);
    // A request that is there was written by this run, as the old one was removed; a run that failed
    // may have left a part of one behind.
    const bool made = result.succeeded() && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::request)));
    OpenSslRun::report(main.toolkit(), made, QStringLiteral("A new request has been created."),
        QStringLiteral("An error has occurred, key pair not created ."), result);
}

} // namespace RequestCreation
