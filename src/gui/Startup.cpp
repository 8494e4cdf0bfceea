#include "gui/Startup.h"

#include "core/AppInfo.h"
#include "core/Failure.h"
#include "core/safety/InstanceLock.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "core/WorkFolderSetup.h"
#include "gui/QtToolkit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>

namespace Startup {

namespace {

QIcon programIcon()
{
    QIcon icon;
    for (int size : { 16, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/tessaro.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

int run(QApplication& app)
{
    QApplication::setApplicationName(AppInfo::productName());
    QApplication::setApplicationVersion(AppInfo::version());
    // Lets the desktop match the windows with the desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro"));
    QApplication::setWindowIcon(programIcon());
    // Windows take turns: the main window is hidden while another one is open, so closing that one
    // must not end the program. The main window ends it when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small certificate authority on OpenSSL."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption workdir(QStringLiteral("workdir"),
        QStringLiteral("The working folder of the CA (default: the folder of the program, or ~/Tessaro when "
                       "Tessaro is installed)."),
        QStringLiteral("DIR"));
    const QCommandLineOption data(QStringLiteral("data"),
        QStringLiteral("Copy the supplied files from DIR into the working folder where they are missing "
                       "(default: the installed ones)."),
        QStringLiteral("DIR"));
    parser.addOption(workdir);
    parser.addOption(data);
    parser.process(app);

    QtToolkit toolkit;
    const WorkFolderSetup::Choice choice = WorkFolderSetup::choose(WorkFolderSetup::survey(parser.value(workdir),
        parser.value(data), QApplication::applicationDirPath(), QStringLiteral(TESSARO_DATA_FROM_PROGRAM),
        QDir::homePath()));
    if (!choice.layOutFrom.isEmpty()) {
        try {
            WorkFolderSetup::layOut(choice.layOutFrom, choice.workFolder);
        } catch (const Failure& failure) {
            toolkit.messageBox(failure.description(), MsgBox::Error);
            return 1;
        }
    }

    InstanceLock lock(choice.workFolder);
    if (!lock.acquire()) {
        toolkit.messageBox(lock.refusal(), MsgBox::Error);
        return 1;
    }
    Session session(choice.workFolder);
    session.face = QStringLiteral("window");
    session.lateFlush = Session::LateFlush::OnThread;
    MainWindow window(toolkit, session);
    window.start();
    return QApplication::exec();
}

} // namespace Startup
