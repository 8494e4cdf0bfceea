#include "gui/RevokeDialog.h"

#include "core/safety/CaChecks.h"
#include "core/safety/CaTransaction.h"
#include "gui/OpenSslRun.h"
#include "core/operations/Revocation.h"
#include "core/Failure.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "core/config/TextFile.h"
#include "core/openssl/OpenSsl.h"
#include "core/openssl/Process.h"
#include "core/database/CertificateListModel.h"
#include "core/database/RowText.h"
#include "gui/Accessibility.h"
#include "gui/Toolkit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

RevokeDialog* RevokeDialog::open(MainWindow& main)
{
    auto* window = new RevokeDialog(main);
    window->load();
    window->show();
    window->activateWindow();
    return window;
}

RevokeDialog::RevokeDialog(MainWindow& main)
    : QWidget(nullptr, Qt::Window)
    , m_main(main)
{
    setObjectName(QStringLiteral("RevokeDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Revoke Certificate"));

    auto* layout = new QGridLayout(this);
    reasonLabel = new QLabel(QStringLiteral("Revocation reason:"), this);
    reasonLabel->setObjectName(QStringLiteral("reasonLabel"));
    reasonBox = new QComboBox(this);
    reasonBox->setObjectName(QStringLiteral("reasonBox"));
    reasonBox->setEditable(false);
    reasonBox->addItems(Revocation::reasonItems());
    reasonLabel->setBuddy(reasonBox);
    revokeButton = new QPushButton(QStringLiteral("Revoke"), this);
    revokeButton->setObjectName(QStringLiteral("revokeButton"));
    layout->addWidget(reasonLabel, 0, 0);
    layout->addWidget(reasonBox, 0, 1);
    layout->addWidget(revokeButton, 1, 0, 1, 2);
    // Enter on the reason list revokes, as the window's one action; Escape closes it as its close
    // control does, which reports that nothing was revoked.
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ reasonBox, revokeButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { revokeButton });
    Accessibility::escapeCloses(this);

    connect(revokeButton, &QPushButton::clicked, this, &RevokeDialog::revoke);
}

void RevokeDialog::load()
{
    reasonBox->setCurrentIndex(0);
    revokeButton->setText(QStringLiteral("Revoke certificate N. ") + m_main.session().selectedSerial);
    revokeButton->setAccessibleName(Accessibility::spokenCaption(revokeButton->text()));
}

void RevokeDialog::revoke()
{
    if (m_running || OpenSslRun::busy())
        return;
    Session& session = m_main.session();
    if (session.selectedSerial.isEmpty()) {
        m_main.toolkit().messageBox(
            QStringLiteral("Select a valid listed certificate."), MsgBox::Information, QStringLiteral("Revoke"));
        close();
        return;
    }
    m_running = true;
    try {
        const QString index = session.path(QString::fromLatin1(WorkFiles::index));
        const QByteArray databaseBefore = TextFile::readAll(index);
        const QString serial = session.selectedSerial;
        // The run either completes, checked, or leaves the database as it was.
        CaTransaction transaction(session, QStringLiteral("revocation"), Revocation::revocationFiles());
        m_result = OpenSslRun::run(m_main.toolkit(), session,
            Revocation::revokeArguments(session.selectedSerial, Revocation::reasonWord(reasonBox->currentText())),
            OpenSsl::passwordInput(session.caPassword));
        // A database OpenSSL left as it was needs no check: it refused, and says why. A large database
        // is compared aside, with the windows alive.
        bool changed = false;
        const ProcessResult& result = m_result;
        QString problem;
        Process::runAside([&] {
            changed = CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::index)) != databaseBefore;
            if (changed || result.timedOut || result.crashed)
                problem = Revocation::checkRevoked(session, result, databaseBefore, serial);
        });
        m_problem = problem;
        if (changed && m_problem.isEmpty()) {
            transaction.commit();
        } else {
            const QString rollbackProblem = transaction.rollback();
            if (!m_problem.isEmpty() || !rollbackProblem.isEmpty())
                m_problem = (m_problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollbackProblem)).trimmed();
        }
    } catch (const Failure& failure) {
        m_problem = failure.description();
    }
    m_running = false;
    close();
}

void RevokeDialog::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_unloaded) {
        m_unloaded = true;
        reportOutcome();
    }
}

void RevokeDialog::reportOutcome()
{
    Toolkit& toolkit = m_main.toolkit();
    const Session& session = m_main.session();
    try {
        m_main.reloadCertificateList();
    } catch (const Failure& failure) {
        m_main.show();
        toolkit.messageBox(failure.description());
        return;
    }
    m_main.show();
    const CertificateListModel& list = m_main.certificates();
    const int row = session.selectedRow;
    const QString rowText = row >= 0 && row < list.count() ? list.rowText(row) : QString();
    // Judged by the row's status alone: a subject may contain the word too.
    const bool revoked = RowText::status(rowText).contains(QLatin1String("Revoked."), Qt::CaseInsensitive);
    OpenSslRun::report(toolkit, revoked, QStringLiteral("Certificate n. %1 revoked.").arg(session.selectedSerial),
        QStringLiteral("Error, certificate n. %1 not revoked.").arg(session.selectedSerial), m_result, m_problem);
}
