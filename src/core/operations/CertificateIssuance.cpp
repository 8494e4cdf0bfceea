#include "core/operations/CertificateIssuance.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfWrite.h"
#include "core/config/Profiles.h"
#include "core/database/CaDatabase.h"
#include "core/database/MappedFile.h"
#include "core/database/SerialFile.h"
#include "core/issuance/CountryPolicy.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CertificateChain.h"
#include "core/operations/IssuanceConfiguration.h"
#include "core/publication/PublishedLocations.h"
#include "core/operations/IssuancePlan.h"
#include "core/operations/IssuanceRun.h"
#include "core/operations/KeptRequest.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/ScratchFiles.h"
#include "core/operations/SharedSubjects.h"
#include "core/operations/SubCaIssuance.h"
#include "core/operations/SubordinateCa.h"
#include "core/safety/CaChecks.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/UntouchedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace CertificateIssuance
{

Outcome notConfigured()
{
    return Outcome::refusal(QStringLiteral("An error has occurred, CA is not configured properly."), Outcome::Tone::Error);
}

std::optional<Outcome> refusal(const Session& session, int days)
{
    if (!QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caKey))))
        return notConfigured();
    if (SubordinateCa::awaitingCertificate(session))
        return SubordinateCa::awaitedRefusal();
    if (!IssuanceRun::isValidValidity(days))
        return Outcome::refusal(
            QStringLiteral("Valore immesso non valido"), Outcome::Tone::Error, QStringLiteral("Durata certificato"));
    return std::nullopt;
}

QString clientRulesRefusal()
{
    return QStringLiteral("The certificate was not issued: it breaks the rules of today's clients said below.");
}

Outcome issue(Session& session, const Request& request, const QString& renewedSerial, RequestInspection& inspection,
    QList<DatabaseEdit>& edits)
{
    const QString failureText = QStringLiteral("An error has occurred, perhaps the password isn't correct or the CA "
                                               "country is different from User country.");
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(session, UntouchedFiles::ofIssuance());
    ScratchFiles work(session);
    // The profile of the type, in case another program wrote another one since it was prepared.
    const QString baseConf = session.path(QString::fromLatin1(WorkFiles::baseConf));
    int proposedDays = 0;
    ConfLoad::readValidity(session.confTable, baseConf, proposedDays);
    if (!SubCaIssuance::isSubCa(request.certificateType))
        Profiles::writeExtensions(session.confTable, baseConf, Profiles::forType(request.certificateType));

    // A request from outside and the certificate made of it go through work files: the window's
    // pending request and last certificate stay as they are.
    QString requestFile = QString::fromLatin1(WorkFiles::request);
    QString certificateFile = QString::fromLatin1(WorkFiles::issuedCert);
    if (!request.requestFile.isEmpty()) {
        QFile source(request.requestFile);
        if (!source.open(QIODevice::ReadOnly))
            return Outcome::refusal(QStringLiteral("Cannot read %1: %2")
                                        .arg(QDir::toNativeSeparators(request.requestFile), source.errorString()));
        requestFile = work.make();
        ScratchFiles::write(session.path(requestFile), source.readAll());
        certificateFile = work.make();
    }

    const Result<IssuancePlan, Outcome> settled = IssuancePlan::settle(session, request, requestFile, inspection);
    if (!settled)
        return settled.error();
    const IssuancePlan& plan = *settled;
    if (request.clientRules == ClientRulesCheck::Refuse && !plan.brokenRules.isEmpty())
        return Outcome::refusal(clientRulesRefusal(), Outcome::Tone::Error, {}, plan.brokenRules.join(QLatin1Char('\n')));

    // What the certificate needs beyond the saved profile reaches OpenSSL through a work copy of the
    // configuration.
    const IssuanceConfiguration::Configuration issuance = IssuanceConfiguration::make(baseConf,
        { plan.names, plan.subCa, plan.request.keyAlgorithm,
            CountryPolicy::lacksCountry(CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::caCert))),
            !request.subject.isEmpty(), PublishedLocations::forIssuance(session) });
    QString configuration = QString::fromLatin1(WorkFiles::baseConf);
    QStringList options = issuance.options;
    if (issuance.workCopy) {
        configuration = work.make();
        // A work file lives as long as the operation: written once, never flushed.
        ScratchFiles::write(session.path(configuration), *issuance.workCopy);
    }

    if (!request.subject.isEmpty())
        options << QStringLiteral("-subj") << request.subject << QStringLiteral("-policy")
                << QStringLiteral("policy_anything");
    const QString before = SerialFile::read(session);
    const MappedFile databaseBefore(session.path(QString::fromLatin1(WorkFiles::index)));
    if (!databaseBefore.exists())
        throw Failure(databaseBefore.problem());
    // The run either completes, checked, or leaves every file as it was; the request kept for
    // renewal goes with it.
    CaTransaction::Files files = IssuanceRun::changedFiles(before, certificateFile);
    files.copied << KeptRequest::files(before);
    CaTransaction transaction(session, QStringLiteral("certificate issuance"), files);
    // The previous certificate waits in the backup, so that a certificate found after the run is
    // the new one.
    transaction.moveAside(certificateFile);
    // A CA made before renewal existed refuses a second valid certificate for a subject.
    const bool sharedSubjectsAllowed = SharedSubjects::allow(session);
    // The request is kept for renewal before the run, whose rollback removes it again: written
    // after, its flush would wait behind the writing of OpenSSL's new database.
    if (const Result<void> kept
        = KeptRequest::keep(session, before, session.path(requestFile), request.certificateType);
        !kept) {
        return OperationFailure::failed(failureText, ProcessResult(),
            OperationFailure::withRollbackNote(kept.error().message, transaction.rollback()));
    }
    const ProcessResult result = OpenSsl::run(session,
        IssuanceRun::issueArguments(request.days, requestFile, certificateFile, configuration, options),
        OpenSsl::passwordInput(session.caPassword));
    // OpenSSL could not be started: nothing was changed, and the backup goes back.
    if (!result.started)
        return Outcome::refusal(result.errorOutput);
    bool serialRead = false;
    const QByteArray afterContent = CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::serial), &serialRead);
    // OpenSSL certifies with the number it finds in serial.txt and then writes the next one.
    bool issued = !serialRead || CaDatabase::serialOf(afterContent) != before.toLatin1();
    QString problem;
    if (issued)
        problem = IssuanceRun::check(session, result, databaseBefore.bytes(), before, certificateFile);
    if (issued && problem.isEmpty() && !request.certificateFile.isEmpty()) {
        try {
            CertificateChain::writeCertificate(session.path(certificateFile), request.certificateFile);
        } catch (const Failure&) {
            problem = QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(request.certificateFile));
        }
    }
    QString journalProblem;
    if (issued && problem.isEmpty()) {
        // The check found the lines before the run followed by the new certificate's alone.
        const MappedFile databaseAfter(session.path(QString::fromLatin1(WorkFiles::index)), MappedFile::Reading::Part);
        const DatabaseEdit edit { databaseBefore.state(), databaseAfter.state(), {},
            databaseAfter.bytes().sliced(std::min(databaseBefore.bytes().size(), databaseAfter.bytes().size()))
                .toByteArray() };
        // The journal entry holds what finishes the issuance after a power cut: the new line, the
        // serial, the certificate and the request kept for renewal.
        const QString copy = QString::fromLatin1(CaDatabase::canonicalSerial(before.toLatin1()));
        QStringList redo { QString::fromLatin1(WorkFiles::serial), QString::fromLatin1(WorkFiles::attributes),
            WorkFiles::issuedCertificate(copy) };
        redo << KeptRequest::files(before);
        if (certificateFile == QLatin1String(WorkFiles::issuedCert))
            redo << certificateFile;
        QStringList serials { before };
        if (!renewedSerial.isEmpty())
            serials << renewedSerial;
        const Result<void> journaled = transaction.commit(
            { renewedSerial.isEmpty() ? QStringLiteral("certificate issuance") : QStringLiteral("renewal"),
                serials, plan.request.subject, {},
                QStringLiteral("A new certificate has been created (serial n. %1).").arg(before) },
            &edit, redo);
        if (!journaled)
            journalProblem = journaled.error().message;
        if (!edit.lines.isEmpty())
            edits.append(edit);
    } else {
        const Result<void> rolledBack = transaction.rollback();
        if (issued || !OperationFailure::endedByItself(result) || !rolledBack)
            problem = OperationFailure::withRollbackNote(problem, rolledBack);
        return OperationFailure::failed(failureText, result, problem);
    }
    untouched.keep();
    Outcome created = Outcome::success(QStringLiteral("A new certificate has been created (serial n. %1).").arg(before))
                          .withSerial(before);
    created.journaled = true;
    created.warning = journalProblem;
    if (sharedSubjectsAllowed)
        created.details = SharedSubjects::note();
    return created;
}

} // namespace CertificateIssuance
