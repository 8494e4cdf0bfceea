// The main window's File menu items for backup and restore, and its desktop notices of certificates
// that end soon.
#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/database/CertificateListModel.h"
#include "core/database/ExpiryNotice.h"
#include "gui/MainWindow.h"
#include "gui/Toolkit.h"
#include "notify/DesktopNotifier.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTimer>
#include <chrono>

namespace
{

const QString archiveFilter = QStringLiteral("Tessaro backups (*.tar.gz);;All files (*)");

} // namespace

void MainWindow::backUpCa()
{
    const QString proposed = QDir(QDir::homePath())
                                 .filePath(QStringLiteral("tessaro-backup-%1.tar.gz")
                                               .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString file
        = m_toolkit.chooseFile(Toolkit::FileChoice::Save, QStringLiteral("Back up the CA"), proposed, archiveFilter);
    if (file.isEmpty())
        return;
    showOutcome(m_ca.backUp(QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(file))));
}

void MainWindow::restoreCa()
{
    const QString archive = m_toolkit.chooseFile(
        Toolkit::FileChoice::Open, QStringLiteral("Restore a CA: the backup archive"), QDir::homePath(), archiveFilter);
    if (archive.isEmpty())
        return;
    const QString folder
        = m_toolkit.chooseFile(Toolkit::FileChoice::Folder, QStringLiteral("Restore a CA: an empty or new folder"),
                               QFileInfo(archive).absolutePath());
    if (folder.isEmpty())
        return;
    Outcome outcome = m_ca.restoreBackup(archive, QDir::cleanPath(folder));
    if (outcome.done()) {
        // This window stays on its own folder: the restored CA is another working folder.
        outcome.message
            += QStringLiteral("\n\nThis window goes on working on %1. To work on the restored CA, start "
                              "Tessaro with:\ntessaro --workdir %2")
                   .arg(QDir::toNativeSeparators(m_session.folder.root()), QDir::toNativeSeparators(outcome.path));
    }
    showOutcome(outcome);
}

void MainWindow::scheduleExpiryNotices()
{
    // After start-up, once the events run: the window never waits for the bus.
    QTimer::singleShot(0, this, &MainWindow::sendExpiryNotice);
    m_noticeTimer->start(std::chrono::hours(24));
}

void MainWindow::sendExpiryNotice()
{
    const ExpiryNotice::Notice notice
        = ExpiryNotice::compose(certificates(), m_ca.caCertificateEnd(), QDateTime::currentDateTimeUtc());
    if (!notice.isEmpty())
        m_notifier->send(notice.summary, notice.body);
}

void MainWindow::showFromNotice()
{
    // A window that takes the main window's place (the password window, a data window) is the one
    // to bring back; else the main window.
    QWidget* target = this;
    if (!isVisible()) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isVisible() && window->isWindow() && !window->inherits("QMenu"))
                target = window;
        }
    }
    if (target->isMinimized() || !target->isVisible())
        target->showNormal();
    target->raise();
    target->activateWindow();
}
