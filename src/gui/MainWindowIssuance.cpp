// The main window's "Issue the certificate >>": the pending request becomes a certificate of the type
// chosen in the type box, signed by the CA.
#include "gui/MainWindow.h"

#include "core/safety/CaChecks.h"
#include "core/database/CaDatabase.h"
#include "core/safety/CaTransaction.h"
#include "core/operations/IssuanceRun.h"
#include "gui/OpenSslRun.h"
#include "core/database/SerialFile.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfWrite.h"
#include "core/config/Profiles.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "core/config/WholeNumber.h"
#include "core/openssl/OpenSsl.h"
#include "gui/Toolkit.h"

#include <QFileInfo>

namespace {

// The validity the user gives; an empty answer (Cancel) is no validity.
int askValidity(Toolkit& toolkit, int proposed)
{
    const QString answer = toolkit.inputBox(
        QStringLiteral("Certificate life (in days):"), QStringLiteral("Durata"), QString::number(proposed));
    if (answer.isEmpty())
        throw Failure(QStringLiteral("No validity was entered: the certificate was not issued."));
    return WholeNumber::toInt16(answer);
}

} // namespace

void MainWindow::issueCertificate()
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
        const Profile profile = Profiles::forType(certificateType());
        ConfLoad::readValidity(m_session.confTable, baseConf, m_session.validityDays);
        Profiles::writeExtensions(m_session.confTable, baseConf, profile);
        m_session.validityDays
            = WholeNumber::toInt16(SettingsFile::value(baseConf, QStringLiteral("default_days")));
        m_session.validityDays = askValidity(m_toolkit, m_session.validityDays);
        if (!IssuanceRun::isValidValidity(m_session.validityDays)) {
            m_toolkit.messageBox(
                QStringLiteral("Valore immesso non valido"), MsgBox::Error, QStringLiteral("Durata certificato"));
            return;
        }

        const QString before = SerialFile::read(m_session);
        const QByteArray databaseBefore = TextFile::readAll(m_session.path(QString::fromLatin1(WorkFiles::index)));
        // The run either completes, checked, or leaves every file as it was.
        CaTransaction transaction(m_session, QStringLiteral("certificate issuance"), IssuanceRun::changedFiles(before));
        // The previous certificate waits in the backup, so that a certificate found after the run is
        // the new one.
        transaction.moveAside(QString::fromLatin1(WorkFiles::issuedCert));
        const ProcessResult result = OpenSslRun::run(m_toolkit, m_session,
            IssuanceRun::issueArguments(m_session.validityDays), OpenSsl::passwordInput(m_session.caPassword));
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
        reloadCertificateList();
        OpenSslRun::report(m_toolkit, issued,
            QStringLiteral("A new certificate has been created (serial n. %1).").arg(before),
            QStringLiteral("An error has occurred, perhaps the password isn't correct or the CA country is different "
                           "from User country."),
            result, problem);
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
    }
}
