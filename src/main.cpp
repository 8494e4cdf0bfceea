// Tessaro: a small X.509 certificate authority on the OpenSSL command-line program.
#include "app/InstanceLock.h"
#include "app/Main.h"
#include "app/Session.h"
#include "ui/QtToolkit.h"

#include <QApplication>
#include <QCommandLineParser>

#include <sys/stat.h>

int main(int argc, char* argv[])
{
    // Every file Tessaro or OpenSSL creates is the owner's alone unless made otherwise.
    ::umask(077);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationVersion(QStringLiteral("1.2"));
    // Windows take turns: the main window is hidden while another one is open, so closing that one
    // must not end the program. The main window ends it when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small certificate authority on OpenSSL."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption workdir(QStringLiteral("workdir"),
        QStringLiteral("The working folder of the CA (default: the folder of the program)."), QStringLiteral("DIR"));
    parser.addOption(workdir);
    parser.process(app);

    Session session(parser.isSet(workdir) ? parser.value(workdir) : QApplication::applicationDirPath());
    QtToolkit toolkit;
    InstanceLock lock(session.folder.root());
    if (!lock.acquire()) {
        toolkit.messageBox(lock.refusal(), MsgBox::Error);
        return 1;
    }
    Main window(toolkit, session);
    window.Form_Load();
    return QApplication::exec();
}
