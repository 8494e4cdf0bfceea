#include "core/operations/CaCreation.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/CaData.h"
#include "core/config/TextFile.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaReset.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/ScratchFiles.h"
#include "core/operations/SharedSubjects.h"
#include "core/safety/CaTransaction.h"

#include <QFileInfo>

namespace CaCreation
{

std::optional<Outcome> refusal(const Session& session)
{
    if (session.caPassword.isEmpty())
        return Outcome::refusal(QStringLiteral("Please, set the CA key password before issuing CA certificate."),
            Outcome::Tone::Information);
    if (const QString refusal = CaDataFile::nameRefusal(session); !refusal.isEmpty())
        return Outcome::refusal(refusal, Outcome::Tone::Error);
    return std::nullopt;
}

Outcome create(const Session& session, const QString& days, const KeyType& keyType)
{
    const QString failureText = QStringLiteral("An error has occurred, CA key pair not created .");
    const QByteArray password = OpenSsl::passwordInput(session.caPassword);
    const QString caConf = QString::fromLatin1(WorkFiles::caConf);
    const QString caCert = session.path(QString::fromLatin1(WorkFiles::caCert));

    NewCaFiles::removeNewFiles(session);
    ProcessResult result;
    QString problem;
    QString warning;
    bool created = false;
    ScratchFiles work(session);
    try {
        // What the CA certificate needs beyond the CA data (the name constraints saved with them, the
        // key usage of a key that only signs) reaches OpenSSL through a work copy of the CA's
        // configuration, so the file itself stays one that OpenSSL reads alone.
        QString configuration = caConf;
        if (const QByteArray added = NewCaFiles::addedConfiguration(session, keyType); !added.isEmpty()) {
            configuration = work.make();
            QByteArray content = TextFile::readAll(session.path(caConf));
            if (!content.endsWith('\n'))
                content += "\r\n";
            ScratchFiles::write(session.path(configuration), content + added);
        }
        // The old CA is set aside, not deleted, until the new one is in place.
        CaTransaction::Files files = CaReset::destructionFiles(session);
        files.copied << QString::fromLatin1(NewCaFiles::newKey) << QString::fromLatin1(NewCaFiles::newCertificate);
        CaTransaction transaction(session, QStringLiteral("CA creation"), files);
        result = OpenSsl::run(session, NewCaFiles::keyArguments(keyType), password);
        bool made = OperationFailure::endedByItself(result) && NewCaFiles::madeWithContent(session, NewCaFiles::newKey);
        if (made) {
            result = OpenSsl::run(session, NewCaFiles::certificateArguments(days, configuration), password);
            made = OperationFailure::endedByItself(result)
                && NewCaFiles::madeWithContent(session, NewCaFiles::newCertificate);
        }
        // OpenSSL may report success on a key or certificate that a full disk cut short.
        if (made)
            problem = NewCaFiles::checkNewFiles(session, session.caPassword);
        if (made && problem.isEmpty()) {
            CaReset::deleteCaFiles(session, transaction);
            // A database that cannot be emptied is said, and the new CA still takes the old one's place.
            try {
                CaReset::resetDatabase(session);
                SharedSubjects::allow(session);
            } catch (const Failure& failure) {
                warning = failure.description();
            }
            try {
                NewCaFiles::putNewFilesInPlace(session);
            } catch (const Failure& failure) {
                problem = failure.description();
            }
            created = problem.isEmpty() && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caKey)))
                && QFileInfo::exists(caCert);
            if (created)
                transaction.commit();
            else
                problem = OperationFailure::withRollbackNote(problem, transaction.rollback());
        }
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    NewCaFiles::removeNewFiles(session);
    Outcome outcome = created
        ? Outcome::success(QStringLiteral("A new key pair for the CA has been created.")).withPath(caCert)
        : OperationFailure::failed(failureText, result, problem.trimmed());
    outcome.warning = warning;
    return outcome;
}

} // namespace CaCreation
