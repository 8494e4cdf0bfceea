// The main window's handlers of revocation and revocation lists.
#include "gui/MainWindow.h"

#include "core/safety/CaChecks.h"
#include "core/safety/CaTransaction.h"
#include "gui/OpenSslRun.h"
#include "core/operations/Revocation.h"
#include "gui/RevokeDialog.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/openssl/OpenSsl.h"
#include "gui/ListSelection.h"
#include "gui/CertificateViewer.h"
#include "gui/Toolkit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

void MainWindow::revokeSelected()
{
    if (OpenSslRun::busy())
        return;
    const QString row = ListSelection::selectedRowText(*this);
    const bool revocable = row.contains(QLatin1String("Valid..."), Qt::CaseInsensitive)
        || row.contains(QLatin1String("Suspend."), Qt::CaseInsensitive);
    if (!revocable || m_session.selectedSerial.isEmpty()) {
        m_toolkit.messageBox(
            QStringLiteral("Select a listed valid certificate."), MsgBox::Information, QStringLiteral("Revoke"));
        return;
    }
    RevokeDialog::open(*this);
    hide();
}

void MainWindow::issueRevocationList()
{
    if (OpenSslRun::busy())
        return;
    const QString current = m_session.path(QString::fromLatin1(WorkFiles::crl));
    const QString failureText = QStringLiteral("An error has occurred, perhaps the CA key password isn't correct.");
    ProcessResult result;
    bool made = false;
    QString problem;
    try {
        const BusyPointer busy(m_toolkit);
        const QByteArray databaseBefore = TextFile::readAll(m_session.path(QString::fromLatin1(WorkFiles::index)));
        const QDateTime moment = QDateTime::currentDateTime();
        // The run either completes, checked, or leaves the database and the lists as they were.
        CaTransaction transaction(m_session, QStringLiteral("issue of a new revocation list"),
            Revocation::newListFiles(moment));
        // The list being replaced is kept under the time of its replacement; without a current list
        // there is nothing to keep. A list that cannot be kept is not removed.
        QString reason;
        if (!Revocation::archiveCurrentList(m_session, moment, &reason) && QFile::exists(current)) {
            transaction.rollback();
            throw Failure(QStringLiteral("The current revocation list could not be copied to %1 (%2). It was left as "
                                         "it was, and no new list was issued.")
                              .arg(QDir::toNativeSeparators(m_session.path(Revocation::archiveName(moment))), reason));
        }
        // Moved aside first, so that a list found after the run is the new one.
        if (!transaction.moveAside(QString::fromLatin1(WorkFiles::crl)))
            QFile::remove(current);
        result = OpenSslRun::run(
            m_toolkit, m_session, Revocation::newListArguments(), OpenSsl::passwordInput(m_session.caPassword));
        made = result.succeeded() && QFile::exists(current);
        // OpenSSL may report success on a list that a full disk left empty.
        if (made)
            problem = Revocation::checkNewList(m_session, result, databaseBefore);
        const bool refused = !made && OpenSslRun::endedByItself(result) && !QFile::exists(current)
            && CaChecks::contentOf(m_session, QString::fromLatin1(WorkFiles::index)) == databaseBefore;
        if ((made && problem.isEmpty()) || refused) {
            // A refusal leaves no current list; the archive keeps the previous one.
            transaction.commit();
        } else {
            made = false;
            problem = (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(transaction.rollback())).trimmed();
        }
    } catch (const Failure& failure) {
        // Nothing was changed: the list could not be kept, or the files could not be backed up.
        m_toolkit.messageBox(failure.description());
        return;
    }
    OpenSslRun::report(m_toolkit, made, QStringLiteral("A new CRL has been created."), failureText, result, problem);
}

void MainWindow::showRevocationList()
{
    CertificateViewer::open(*this, QString::fromLatin1(WorkFiles::crl), CertificateFile::Kind::RevocationList);
}
