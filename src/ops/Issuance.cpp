// The main window's "Issue the certificate >>": the pending request becomes a certificate of the type
// chosen in the type box, signed by the CA.
#include "app/Main.h"

#include "CaChecks.h"
#include "CaDatabase.h"
#include "CaTransaction.h"
#include "IssuanceRun.h"
#include "OpenSslRun.h"
#include "SerialFile.h"
#include "app/Failure.h"
#include "app/Session.h"
#include "conf/ConfLoad.h"
#include "conf/ConfWrite.h"
#include "conf/Profiles.h"
#include "conf/SettingsFile.h"
#include "conf/TextFile.h"
#include "conf/WholeNumber.h"
#include "openssl/OpenSsl.h"
#include "ui/Toolkit.h"

#include <QFileInfo>

namespace {

// The validity the user gives; an empty answer (Cancel) is no validity.
int askValidity(Toolkit& toolkit, int proposed)
{
    const QString answer = toolkit.inputBox(
        QStringLiteral("Certificate life (in days):"), QStringLiteral("Durata"), QString::number(proposed));
    if (answer.isEmpty())
        throw Failure(QStringLiteral("No validity was entered: the certificate was not issued."));
    return Module1::converti_intero16(answer);
}

} // namespace

void Main::Command3_Click()
{
    if (OpenSslRun::busy())
        return;
    if (!QFileInfo::exists(m_session.path(QString::fromLatin1(WorkFiles::caKey)))) {
        m_toolkit.messageBox(QStringLiteral("An error has occurred, CA is not configured properly."), MsgBox::Error);
        return;
    }
    const QString baseConf = m_session.path(QString::fromLatin1(WorkFiles::baseConf));
    try {
        // The profile is written before the validity is asked, and stays written whatever follows.
        const Profile profile = Profiles::forType(certypeText());
        Module1::leggi_durata(m_session.tabella_conf, baseConf, m_session.durata_giorni);
        Module1::imposta_estensioni(m_session.tabella_conf, baseConf, profile);
        m_session.durata_giorni
            = Module1::converti_intero16(Module1::leggi_chiave(baseConf, QStringLiteral("default_days")));
        m_session.durata_giorni = askValidity(m_toolkit, m_session.durata_giorni);
        if (!IssuanceRun::isValidValidity(m_session.durata_giorni)) {
            m_toolkit.messageBox(
                QStringLiteral("Valore immesso non valido"), MsgBox::Error, QStringLiteral("Durata certificato"));
            return;
        }

        const QString before = Module1::leggi_seriale(m_session);
        const QByteArray databaseBefore = TextFile::readAll(m_session.path(QString::fromLatin1(WorkFiles::index)));
        // The run either completes, checked, or leaves every file as it was.
        CaTransaction transaction(m_session, QStringLiteral("certificate issuance"), IssuanceRun::changedFiles(before));
        // The previous certificate waits in the backup, so that a certificate found after the run is
        // the new one.
        transaction.moveAside(QString::fromLatin1(WorkFiles::issuedCert));
        const Module1::ProcessResult result = OpenSslRun::run(m_toolkit, m_session,
            IssuanceRun::issueArguments(m_session.durata_giorni), Module1::passwordInput(m_session.password_ca));
        if (!result.started)
            throw Failure(result.errorOutput);
        bool serialRead = false;
        const QByteArray afterContent
            = CaChecks::contentOf(m_session, QString::fromLatin1(WorkFiles::serial), &serialRead);
        // OpenSSL certifies with the number it finds in serial.txt and then writes the next one.
        bool issued = !serialRead || CaDatabase::serialOf(afterContent) != before.toLatin1();
        QString problem;
        if (issued)
            problem = IssuanceRun::check(m_session, result, databaseBefore, before);
        if (issued && problem.isEmpty()) {
            transaction.commit();
        } else {
            const QString rollbackProblem = transaction.rollback();
            if (issued || !OpenSslRun::endedByItself(result) || !rollbackProblem.isEmpty())
                problem = (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollbackProblem)).trimmed();
            issued = false;
        }
        popola_lista_certificati();
        OpenSslRun::report(m_toolkit, issued,
            QStringLiteral("A new certificate has been created (serial n. %1).").arg(before),
            QStringLiteral("An error has occurred, perhaps the password isn't correct or the CA country is different "
                           "from User country."),
            result, problem);
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
    }
}
