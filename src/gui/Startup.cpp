/*
 * Starts the windowed program and holds the checks the main window makes when it starts. run()
 * sets the application's identity, reads the --workdir and --data options, picks the working
 * folder and lays it out where needed. It then takes the folder's instance lock and hands a
 * Session to MainWindow before entering Qt's event loop. The other functions repair and verify the
 * CA, load the logo, and judge and announce the end of the CA certificate.
 */
#include "gui/Startup.h"

#include "core/AppInfo.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/database/CertificateListModel.h"
#include "core/openssl/Process.h"
#include "core/safety/CaRepair.h"
#include "core/safety/Journal.h"
#include "core/safety/InstanceLock.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "core/WorkFolderSetup.h"
#include "gui/QtToolkit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace Startup {

namespace {

QIcon programIcon()
{
    QIcon icon;
    // One file per common size lets Qt pick the nearest one for each use; size 32, for example,
    // adds :/icons/32x32/apps/tessaro.png at 32 by 32.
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
    // QCommandLineParser::process prints and exits by itself for --help, --version or an unknown
    // option, so nothing below runs in those cases.
    parser.process(app);

    QtToolkit toolkit;
    // survey gathers both option values, the program's folder, the data location built into the
    // program and the home folder; choose turns these into the working folder and, when it must be
    // laid out, the folder to copy from.
    const WorkFolderSetup::Choice choice = WorkFolderSetup::choose(WorkFolderSetup::survey(parser.value(workdir),
        parser.value(data), QApplication::applicationDirPath(), QStringLiteral(TESSARO_DATA_FROM_PROGRAM),
        QDir::homePath()));
    // An empty layOutFrom means nothing is copied. A failed lay-out is shown and returns exit code
    // 1 before any lock is taken.
    if (!choice.layOutFrom.isEmpty()) {
        try {
            WorkFolderSetup::layOut(choice.layOutFrom, choice.workFolder);
        } catch (const Failure& failure) {
            toolkit.messageBox(failure.description(), MsgBox::Error);
            return 1;
        }
    }

    // The lock is a local, so it is held until run returns, the whole event loop included. When it
    // cannot be acquired, its refusal text is shown and the exit code is 1.
    InstanceLock lock(choice.workFolder);
    if (!lock.acquire()) {
        toolkit.messageBox(lock.refusal(), MsgBox::Error);
        return 1;
    }
    // The session and the window are locals too, so they outlive QApplication::exec. face and
    // lateFlush are set before start() so that the window starts with them.
    Session session(choice.workFolder);
    session.face = QStringLiteral("window");
    session.lateFlush = Session::LateFlush::OnThread;
    MainWindow window(toolkit, session);
    window.start();
    return QApplication::exec();
}

void repairAndVerify(CertificateAuthority& ca, Toolkit& toolkit)
{
    if (const QStringList repairs = ca.repairInterrupted(); !repairs.isEmpty())
        toolkit.messageBox(CaRepair::message(repairs), MsgBox::Warning);
    // Reading the journal may take a moment, so it is read aside.
    Journal::Verification journal;
    Process::runAside([&] { journal = Journal::verify(ca.session().folder.root()); });
    // A false whole means the verification found the journal not as written, and problem holds the
    // reason shown in the warning.
    if (!journal.whole)
        toolkit.messageBox(
            QStringLiteral("The journal of this CA (journal.jsonl) is not as it was written: %1").arg(journal.problem),
            MsgBox::Warning);
}

QPixmap logo(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    // A missing file and an unreadable one both give a null image; whether the file exists decides
    // which Failure is thrown.
    if (image.isNull()) {
        if (!QFile::exists(path))
            throw Failure(QStringLiteral("File not found: %1").arg(QDir::toNativeSeparators(path)));
        throw Failure(
            QStringLiteral("%1 is not a picture: %2").arg(QDir::toNativeSeparators(path), reader.errorString()));
    }
    return QPixmap::fromImage(image);
}

bool caEndsSoon(const CertificateAuthority& ca)
{
    const QDateTime end = ca.caCertificateEnd();
    // An invalid end never counts as soon. An end 60 days away is within now plus 90 days, so the
    // result is true; one 120 days away gives false; one already past gives true.
    return end.isValid() && end <= QDateTime::currentDateTimeUtc().addDays(90);
}

void announceCaEnd(const CertificateAuthority& ca, Toolkit& toolkit)
{
    const QDateTime end = ca.caCertificateEnd();
    if (!end.isValid())
        return;
    // An end still ahead takes the future wording, and one at or before now takes the past
    // wording. An invalid end returned earlier without a message.
    const QString text = end > QDateTime::currentDateTimeUtc()
        ? QStringLiteral("The CA certificate ends on %1: after that date no certificate it issued verifies.")
        : QStringLiteral("The CA certificate ended on %1: no certificate it issued verifies.");
    toolkit.messageBox(text.arg(endDate(end)), MsgBox::Warning, QStringLiteral("CA certificate"));
}

QString endDate(const QDateTime& end)
{
    // The format writes 'UTC' literally after end's own hours and minutes. The relative part is
    // measured from the current UTC time.
    return end.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")) + QStringLiteral(", ")
        + CertificateListModel::fromNow(QDateTime::currentDateTimeUtc(), end);
}

} // namespace Startup
