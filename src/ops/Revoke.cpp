/*
 * Builds the Revoke Certificate window and runs the OpenSSL revocation of the serial selected in
 * the main list. open builds the window, and Form_Load resets the reason and puts the serial on
 * the button. Command1_Click runs OpenSSL inside a CaTransaction, checks the database and stores
 * the result and any problem in m_result and m_problem, then closes. closeEvent holds the window
 * open while m_running is set and runs Form_Unload once; esito_revoca then refills the list, shows
 * the main window and reports from the selected row's status.
 */
#include "Revoke.h"

#include "CaChecks.h"
#include "CaTransaction.h"
#include "OpenSslRun.h"
#include "Revocation.h"
#include "app/Failure.h"
#include "app/Main.h"
#include "app/Session.h"
#include "conf/TextFile.h"
#include "openssl/OpenSsl.h"
#include "openssl/Process.h"
#include "register/CertificateListModel.h"
#include "register/RowText.h"
#include "ui/Accessibility.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

Revoke* Revoke::open(Main& main)
{
    auto* window = new Revoke(main);
    // Form_Load runs before show, so the button already names the serial when the window appears.
    window->Form_Load();
    window->show();
    window->activateWindow();
    return window;
}

Revoke::Revoke(Main& main)
    : QWidget(nullptr, Qt::Window)
    , m_main(main)
{
    setObjectName(QStringLiteral("Revoke"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Revoke Certificate"));

    auto* layout = new QGridLayout(this);
    Label2 = new QLabel(QStringLiteral("Revocation reason:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    motivo = new QComboBox(this);
    motivo->setObjectName(QStringLiteral("motivo"));
    motivo->setEditable(false);
    motivo->addItems(Revocation::reasonItems());
    Label2->setBuddy(motivo);
    Command1 = new QPushButton(QStringLiteral("Revoke"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    layout->addWidget(Label2, 0, 0);
    layout->addWidget(motivo, 0, 1);
    layout->addWidget(Command1, 1, 0, 1, 2);
    // Enter on the reason list revokes, as the window's one action; Escape closes it as its close
    // control does, which reports that nothing was revoked.
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ motivo, Command1 });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { Command1 });
    Accessibility::escapeCloses(this);

    connect(Command1, &QPushButton::clicked, this, &Revoke::Command1_Click);
}

void Revoke::Form_Load()
{
    motivo->setCurrentIndex(0);
    Command1->setText(QStringLiteral("Revoke certificate N. ") + m_main.session().seriale_selezionato);
    Command1->setAccessibleName(Accessibility::spokenCaption(Command1->text()));
}

void Revoke::Command1_Click()
{
    // A second click that arrives while this window's own run is still going is ignored.
    if (m_running || OpenSslRun::busy())
        return;
    Session& session = m_main.session();
    // With no serial there is nothing to revoke; the close still reaches esito_revoca, so the main
    // window comes back.
    if (session.seriale_selezionato.isEmpty()) {
        m_main.toolkit().messageBox(
            QStringLiteral("Select a valid listed certificate."), MsgBox::Information, QStringLiteral("Revoke"));
        close();
        return;
    }
    // This is set before the run so that closeEvent keeps the window open until the outcome is
    // stored.
    m_running = true;
    try {
        const QString index = session.path(QString::fromLatin1(WorkFiles::index));
        const QByteArray databaseBefore = TextFile::readAll(index);
        const QString serial = session.seriale_selezionato;
        // The run either completes, checked, or leaves the database as it was.
        CaTransaction transaction(session, QStringLiteral("revocation"), Revocation::revocationFiles());
        m_result = OpenSslRun::run(m_main.toolkit(), session,
            Revocation::revokeArguments(session.seriale_selezionato, Revocation::reasonWord(motivo->currentText())),
            Module1::passwordInput(session.password_ca));
        // A database OpenSSL left as it was needs no check: it refused, and says why. A large database
        // is compared aside, with the windows alive.
        bool changed = false;
        const Module1::ProcessResult& result = m_result;
        QString problem;
        // A run that timed out or crashed is checked even when the database reads unchanged.
        Module1::runAside([&] {
            changed = CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::index)) != databaseBefore;
            if (changed || result.timedOut || result.crashed)
                problem = Revocation::checkRevoked(session, result, databaseBefore, serial);
        });
        m_problem = problem;
        // Only a changed database with no problem is committed. An unchanged one is rolled back
        // too, and a note is added only when there is a problem or the rollback itself failed. So
        // a plain refusal with a clean rollback leaves m_problem empty, and the report rests on
        // OpenSSL's own output.
        if (changed && m_problem.isEmpty()) {
            transaction.commit();
        } else {
            const QString rollbackProblem = transaction.rollback();
            if (!m_problem.isEmpty() || !rollbackProblem.isEmpty())
                m_problem = (m_problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollbackProblem)).trimmed();
        }
    } catch (const Failure& failure) {
        // A failure still ends in close below, so the report shows its description.
        m_problem = failure.description();
    }
    // This is cleared before close; otherwise closeEvent would refuse the close.
    m_running = false;
    close();
}

void Revoke::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The window stays open while the run's outcome is still pending.
        event->ignore();
        return;
    }
    event->accept();
    // m_unloaded lets the report appear only once, even if a second close event arrives.
    if (!m_unloaded) {
        m_unloaded = true;
        Form_Unload();
    }
}

void Revoke::Form_Unload() { esito_revoca(); }

void Revoke::esito_revoca()
{
    Toolkit& toolkit = m_main.toolkit();
    const Session& session = m_main.session();
    try {
        // If the list cannot be refilled, the main window still comes back and the failure takes
        // the place of the revocation report.
        m_main.popola_lista_certificati();
    } catch (const Failure& failure) {
        m_main.show();
        toolkit.messageBox(failure.description());
        return;
    }
    m_main.show();
    const CertificateListModel& list = m_main.certificates();
    const int row = session.indice_selezionato;
    // A row index outside the refilled list, such as -1 for no selection, gives an empty text and
    // so a report of not revoked.
    const QString rowText = row >= 0 && row < list.count() ? list.rowText(row) : QString();
    // Judged by the row's status alone: a subject may contain the word too.
    const bool revoked = RowText::status(rowText).contains(QLatin1String("Revoked."), Qt::CaseInsensitive);
    OpenSslRun::report(toolkit, revoked, QStringLiteral("Certificate n. %1 revoked.").arg(session.seriale_selezionato),
        QStringLiteral("Error, certificate n. %1 not revoked.").arg(session.seriale_selezionato), m_result, m_problem);
}
