// tessaro-cli: the operations of Tessaro's certificate authority for scripts, without a window.
#include "CommandLine.h"
#include "core/AppInfo.h"
#include "core/safety/CaTransaction.h"

#include <QCoreApplication>

#include <sys/stat.h>

int main(int argc, char* argv[])
{
    // Every file tessaro-cli or OpenSSL creates is the owner's alone unless made otherwise.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-cli"));
    QCoreApplication::setApplicationVersion(AppInfo::version());
    const int status = Cli::run(QCoreApplication::arguments());
    // What tessaro-cli reported done is in the journal, flushed; OpenSSL's own files follow after it.
    CaTransaction::flushAfterExit();
    return status;
}
