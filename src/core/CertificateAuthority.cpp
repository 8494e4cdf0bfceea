#include "CertificateAuthority.h"

#include "Failure.h"
#include "Session.h"
#include "WorkFolder.h"
#include "core/backup/CaBackup.h"
#include "core/config/CaData.h"
#include "core/config/ConfLine.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfValue.h"
#include "core/config/ConfWrite.h"
#include "core/config/FieldRules.h"
#include "core/config/Profiles.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "core/config/WholeNumber.h"
#include "core/database/CaDatabase.h"
#include "core/database/CertificateEnd.h"
#include "core/database/CertificateListModel.h"
#include "core/database/ExpiryCheck.h"
#include "core/database/MappedFile.h"
#include "core/database/SerialFile.h"
#include "core/issuance/ClientRules.h"
#include "core/issuance/CountryPolicy.h"
#include "core/issuance/NameConstraints.h"
#include "core/issuance/NamesConfiguration.h"
#include "core/issuance/RequestSummary.h"
#include "core/openssl/OpenSsl.h"
#include "core/openssl/Process.h"
#include "core/operations/CaImport.h"
#include "core/operations/CaRenewal.h"
#include "core/operations/CaReset.h"
#include "core/operations/CertificateChain.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/IssuanceConfiguration.h"
#include "core/operations/IssuanceRun.h"
#include "core/operations/KeptRequest.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/Pkcs12Export.h"
#include "core/operations/RequestFiles.h"
#include "core/operations/Revocation.h"
#include "core/operations/SharedSubjects.h"
#include "core/operations/SubCaIssuance.h"
#include "core/operations/SubordinateCa.h"
#include "core/safety/CaChecks.h"
#include "core/safety/CaRepair.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/Journal.h"
#include "core/safety/UntouchedFiles.h"
#include "core/safety/OperationLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

const QString temporaryFolder = QStringLiteral("temporary/");

QString path(const Session& session, const char* relative) { return session.path(QString::fromLatin1(relative)); }

// Whether the run started and ended by itself, whatever its exit code: only then may the files it
// was to write be judged (OpenSSL may exit with an error after writing them whole, e.g. when it
// cannot save its random seed file).
bool endedByItself(const ProcessResult& result) { return result.started && !result.timedOut && !result.crashed; }

// An operation's failure: its message, with the check that failed (when any) above what OpenSSL said.
Outcome failed(const QString& message, const ProcessResult& result, const QString& problem = {})
{
    QString details = result.failureDetail();
    if (!problem.isEmpty())
        details = details.isEmpty() ? problem : problem + QStringLiteral("\n\n") + details;
    return Outcome::failure(message, details);
}

// A file made beside `target` for OpenSSL to write, relative to the working folder.
QString relativeWorkFile(const Session& session, const QString& target)
{
    const QString work = ExportFiles::makeWorkFile(target);
    if (work.isEmpty())
        throw Failure(QStringLiteral("Cannot create a file in %1.")
                          .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    return QDir(session.folder.root()).relativeFilePath(work);
}

// Fills a work file that lives only as long as the operation: not flushed to the disk, as nothing
// of it has to outlive a crash.
void writeWorkFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

// Removes the work files of an operation on every way out.
class ScratchFiles final {
public:
    explicit ScratchFiles(const Session& session)
        : m_session(session)
    {
    }
    ~ScratchFiles()
    {
        for (const QString& file : m_files)
            QFile::remove(m_session.path(file));
    }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;
    QString make()
    {
        m_files << relativeWorkFile(m_session, m_session.path(temporaryFolder + QStringLiteral("work")));
        return m_files.constLast();
    }

private:
    const Session& m_session;
    QStringList m_files;
};

// Makes the PKCS#12 file `target` (absolute) of a certificate and its key (relative to the working
// folder) with the CA certificate. OpenSSL writes into a new owner-only file that then replaces the
// target: the target is owner-only even when a file of that name was readable by others, and a failed
// run leaves it as it was. True when the file is in place; else `problem` may say why, beside the
// run's own words in `result`.
bool makePkcs12(const Session& session, const QString& certificate, const QString& key, const QString& target,
    const QString& password, Pkcs12Format format, ProcessResult& result, QString& problem)
{
    const QString work = ExportFiles::makeWorkFile(target);
    if (work.isEmpty()) {
        result.errorOutput = QStringLiteral("Cannot create a file in %1.").arg(QFileInfo(target).absolutePath());
        return false;
    }
    const QString written = QDir(session.folder.root()).relativeFilePath(work);
    // Under another root the file holds every certificate above the CA too, from a work file.
    QString caCertificates = QString::fromLatin1(WorkFiles::caCert);
    struct Removed {
        QString path;
        ~Removed()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } chainWork;
    if (QFileInfo::exists(path(session, WorkFiles::caChain))) {
        try {
            chainWork.path = ExportFiles::makeWorkFile(session.path(temporaryFolder + QStringLiteral("work")));
            if (chainWork.path.isEmpty())
                throw Failure(QStringLiteral("Cannot create a file in %1.").arg(session.path(temporaryFolder)));
            writeWorkFile(chainWork.path, CertificateChain::caChain(path(session, WorkFiles::caCert)));
        } catch (const Failure& failure) {
            QFile::remove(work);
            result.errorOutput = failure.description();
            return false;
        }
        caCertificates = QDir(session.folder.root()).relativeFilePath(chainWork.path);
    }
    result = OpenSsl::run(session, Pkcs12Export::arguments(written, certificate, key, caCertificates, format),
        OpenSsl::passwordInput(password));
    // OpenSSL may report success on a file that a full disk left empty or cut short: the file must
    // open with its password before it replaces the target.
    bool made = result.succeeded();
    if (made) {
        problem = CaChecks::readable(session, CaChecks::Kind::Pkcs12, written, password)
                      .replace(written, QDir(session.folder.root()).relativeFilePath(target));
        made = problem.isEmpty();
    }
    if (!made) {
        QFile::remove(work);
        return false;
    }
    if (!ExportFiles::replaceWithWorkFile(work, target)) {
        problem = QStringLiteral("Cannot replace %1.").arg(target);
        return false;
    }
    return true;
}

QDateTime databaseTime(QByteArrayView field) { return ExpiryCheck::timeOf(field); }

} // namespace

CertificateAuthority::CertificateAuthority(Session& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_runner(session, [this](bool busy) { emit busyChanged(busy); })
{
}

CertificateAuthority::~CertificateAuthority() = default;

bool CertificateAuthority::hasCa() const { return QFileInfo::exists(path(m_session, WorkFiles::caKey)); }

bool CertificateAuthority::isBusy() const { return m_runner.isRunning() || Process::isBusy(); }

void CertificateAuthority::loadOpenSslProgram()
{
    m_session.openSslProgram
        = OpenSsl::programPath(SettingsFile::value(path(m_session, WorkFiles::settings), QStringLiteral("openssl_root")));
}

Outcome CertificateAuthority::setOpenSslRoot(const QString& root)
{
    const QString title = QStringLiteral("Openssl Dir");
    if (root.isEmpty())
        return Outcome::refusal({});
    // A line break would add a line to the settings file; no directory name holds a control character.
    if (std::any_of(root.begin(), root.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return Outcome::refusal(QStringLiteral("The OpenSSL installation directory cannot hold a line break, a tab or "
                                               "another control character: please type it again without one. Nothing "
                                               "was saved."),
            Outcome::Tone::Error, title);
    try {
        SettingsFile::setValue(path(m_session, WorkFiles::settings), QStringLiteral("openssl_root"), root);
    } catch (const Failure& failure) {
        return Outcome::failure(failure.description()).withTone(Outcome::Tone::Plain);
    }
    return Outcome::success({});
}

QStringList CertificateAuthority::repairInterrupted()
{
    for (const char* folder : { "certificates", "configurations", "revocations", "images" })
        QDir().mkpath(m_session.path(QString::fromLatin1(folder)));
    // The CA key and the request keys lie in these two: the owner alone may enter them, from the
    // moment they are made whatever the umask, and also when they were made open before.
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const char* folder : { "private", "temporary" }) {
        const QString folderPath = m_session.path(QString::fromLatin1(folder));
        if (!QFileInfo::exists(folderPath))
            QDir().mkdir(folderPath, ownerOnly);
        QFile::setPermissions(folderPath, ownerOnly);
    }
    // A backup is only ever stale when no operation holds the lock: a program that holds it is alive
    // and will finish or undo its own change.
    OperationLock lock(m_session.folder.root());
    if (!lock.acquire(m_runner.lockPatience()))
        return {};
    return CaRepair::repair(m_session);
}

// --- The CA itself

Outcome CertificateAuthority::createCa(const QString& days, const std::optional<KeyType>& keyType)
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        if (m_session.caPassword.isEmpty())
            return Outcome::refusal(QStringLiteral("Please, set the CA key password before issuing CA certificate."),
                Outcome::Tone::Information);
        if (const QString refusal = CaDataFile::nameRefusal(m_session); !refusal.isEmpty())
            return Outcome::refusal(refusal, Outcome::Tone::Error);
        return std::nullopt;
    };
    return m_runner.run({ QStringLiteral("CA creation") }, refusal, [&] { return createCaNow(days, keyType); });
}

Outcome CertificateAuthority::createCaNow(const QString& days, const std::optional<KeyType>& keyType)
{
    const QString failureText = QStringLiteral("An error has occurred, CA key pair not created .");
    const QByteArray password = OpenSsl::passwordInput(m_session.caPassword);
    const KeyType newKeyType = keyType ? *keyType : NewCaFiles::keyType(m_session);

    NewCaFiles::removeNewFiles(m_session);
    ProcessResult result;
    QString problem;
    QString warning;
    bool created = false;
    ScratchFiles work(m_session);
    try {
        // What the CA certificate needs beyond the CA data (the name constraints saved with them, the
        // key usage of a key that only signs) reaches OpenSSL through a work copy of the CA's
        // configuration, so the file itself stays one that OpenSSL reads alone.
        QString configuration = QString::fromLatin1(WorkFiles::caConf);
        if (const QByteArray added = NewCaFiles::addedConfiguration(m_session, newKeyType); !added.isEmpty()) {
            configuration = work.make();
            QByteArray content = TextFile::readAll(path(m_session, WorkFiles::caConf));
            if (!content.endsWith('\n'))
                content += "\r\n";
            writeWorkFile(m_session.path(configuration), content + added);
        }
        // The old CA is set aside, not deleted, until the new one is in place.
        CaTransaction::Files files = CaReset::destructionFiles(m_session);
        files.copied << QString::fromLatin1(NewCaFiles::newKey) << QString::fromLatin1(NewCaFiles::newCertificate);
        CaTransaction transaction(m_session, QStringLiteral("CA creation"), files);
        result = OpenSsl::run(m_session, NewCaFiles::keyArguments(newKeyType), password);
        bool made = endedByItself(result) && NewCaFiles::madeWithContent(m_session, NewCaFiles::newKey);
        if (made) {
            result = OpenSsl::run(m_session, NewCaFiles::certificateArguments(days, configuration), password);
            made = endedByItself(result) && NewCaFiles::madeWithContent(m_session, NewCaFiles::newCertificate);
        }
        // OpenSSL may report success on a key or certificate that a full disk cut short.
        if (made)
            problem = NewCaFiles::checkNewFiles(m_session, m_session.caPassword);
        if (made && problem.isEmpty()) {
            CaReset::deleteCaFiles(m_session, transaction);
            // A database that cannot be emptied is said, and the new CA still takes the old one's place.
            try {
                CaReset::resetDatabase(m_session);
                SharedSubjects::allow(m_session);
            } catch (const Failure& failure) {
                warning = failure.description();
            }
            try {
                NewCaFiles::putNewFilesInPlace(m_session);
            } catch (const Failure& failure) {
                problem = failure.description();
            }
            created = problem.isEmpty() && hasCa() && QFileInfo::exists(path(m_session, WorkFiles::caCert));
            if (created)
                transaction.commit();
            else
                problem += QLatin1Char('\n') + CaTransaction::rolledBackNote(transaction.rollback());
        }
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    NewCaFiles::removeNewFiles(m_session);
    Outcome outcome = created ? Outcome::success(QStringLiteral("A new key pair for the CA has been created."),
                                    path(m_session, WorkFiles::caCert))
                              : failed(failureText, result, problem.trimmed());
    outcome.warning = warning;
    return outcome;
}

Outcome CertificateAuthority::destroyCa()
{
    return m_runner.run({ QStringLiteral("destruction of the CA data") }, [this] { return destroyCaNow(); });
}

Outcome CertificateAuthority::destroyCaNow()
{
    {
        CaTransaction transaction(
            m_session, QStringLiteral("destruction of the CA data"), CaReset::destructionFiles(m_session));
        CaReset::deleteCaFiles(m_session, transaction);
        // A database that cannot be emptied is said; the CA's files are gone all the same.
        QString warning;
        try {
            CaReset::resetDatabase(m_session);
        } catch (const Failure& failure) {
            warning = failure.description();
        }
        transaction.commit();
        Outcome destroyed = Outcome::success(QStringLiteral("CA data destroyed."));
        destroyed.warning = warning;
        return destroyed;
    }
}

Outcome CertificateAuthority::importCa(const CaImportRequest& request)
{
    return m_runner.run({ QStringLiteral("CA import") }, [&] { return CaImport::run(m_session, request, hasCa()); });
}

Outcome CertificateAuthority::renewCaCertificate(int days)
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        if (m_session.caPassword.isEmpty())
            return Outcome::refusal(
                QStringLiteral("Please, set the CA key password before renewing the CA certificate."),
                Outcome::Tone::Information);
        return std::nullopt;
    };
    return m_runner.run({ QStringLiteral("renewal of the CA certificate") }, refusal,
        [&] { return CaRenewal::renew(m_session, days); });
}

// --- A CA under another root

bool CertificateAuthority::awaitingCaCertificate() const { return SubordinateCa::awaitingCertificate(m_session); }

bool CertificateAuthority::hasParentCa() const
{
    return QFileInfo::exists(m_session.path(QString::fromLatin1(WorkFiles::caChain)));
}

Outcome CertificateAuthority::createSubordinateCa(const QString& requestTarget, const std::optional<KeyType>& keyType)
{
    return m_runner.run({ QStringLiteral("CA creation under another root") }, [&] {
        return SubordinateCa::create(m_session, requestTarget, keyType ? *keyType : NewCaFiles::keyType(m_session));
    });
}

Outcome CertificateAuthority::installCaCertificate(const QString& certificateFile, const QString& chainFile)
{
    return m_runner.run({ QStringLiteral("installation of the CA certificate") },
        [&] { return SubordinateCa::install(m_session, certificateFile, chainFile); });
}

Outcome CertificateAuthority::renewSubordinateCa(const QString& requestTarget)
{
    return m_runner.run({ QStringLiteral("renewal request of the CA certificate") },
        [&] { return SubordinateCa::renewRequest(m_session, requestTarget); });
}

// --- Backup and restore

Outcome CertificateAuthority::backUp(const QString& archiveFile)
{
    return m_runner.run({}, [&] {
        // A large CA takes a while to pack: the windows go on drawing meanwhile.
        Outcome outcome;
        Process::runAside([&] { outcome = CaBackup::write(m_session, archiveFile); });
        return outcome;
    });
}

Outcome CertificateAuthority::restoreBackup(const QString& archiveFile, const QString& folder)
{
    // Another folder: this CA's lock is not needed, its busy state is.
    return m_runner.run({ {}, {}, {}, OperationRunner::Hold::BusyState }, [&] {
        Outcome outcome;
        Process::runAside([&] { outcome = CaBackup::restore(archiveFile, folder); });
        return outcome;
    });
}

// --- The window's pending request

Outcome CertificateAuthority::createRequest()
{
    // Only the window's own files change: no other program waits for them.
    return m_runner.run(
        { QStringLiteral("new request"), {}, {}, OperationRunner::Hold::BusyState }, [this] { return createRequestNow(); });
}

Outcome CertificateAuthority::createRequestNow()
{
    const QString success = QStringLiteral("A new request has been created.");
    const QString failure = QStringLiteral("An error has occurred, key pair not created .");
    ScratchFiles work(m_session);
    QStringList arguments;
    try {
        // OpenSSL would make no request of a subject without a name.
        if (ConfLine::trimBlanks(SettingsFile::formValue(path(m_session, WorkFiles::baseConf),
                QStringLiteral("commonName_default")))
                .isEmpty())
            return Outcome::refusal(QStringLiteral("The certificate data have no common name: type one in the "
                                                   "certificate data window (\"Configure certificate data >>\") "
                                                   "and save it."),
                Outcome::Tone::Error);
        const std::optional<KeyType> keyType = KeyTypes::stored(path(m_session, WorkFiles::baseConf));
        arguments = RequestFiles::requestArguments(QString::fromLatin1(WorkFiles::baseConf),
            QString::fromLatin1(WorkFiles::requestKey), QString::fromLatin1(WorkFiles::request), keyType);
        // The saved alternative names travel in the request, with the saved subject, through a work
        // copy of the configuration.
        if (const QList<AlternativeName> names = savedAlternativeNames(); !names.isEmpty()) {
            const QString baseConf = path(m_session, WorkFiles::baseConf);
            const QString section
                = NamesConfiguration::extensionSection(SettingsFile::value(baseConf, QStringLiteral("req_extensions")));
            const QString configuration = work.make();
            writeWorkFile(m_session.path(configuration),
                TextFile::readAll(baseConf) + NamesConfiguration::appendedLines(section, names));
            arguments = RequestFiles::requestArguments(configuration, QString::fromLatin1(WorkFiles::requestKey),
                            QString::fromLatin1(WorkFiles::request), keyType)
                << QStringLiteral("-reqexts") << section;
        }
        RequestFiles::prepareRequestRun(m_session);
    } catch (const Failure& problem) {
        return Outcome::failure(failure, problem.description());
    }
    const ProcessResult result = OpenSsl::run(m_session, arguments);
    RequestFiles::protectRequestKey(m_session);
    // The old request is gone, so a request found now was written by this run.
    if (endedByItself(result) && QFileInfo::exists(path(m_session, WorkFiles::request)))
        return Outcome::success(success);
    return failed(failure, result);
}

QList<AlternativeName> CertificateAuthority::savedAlternativeNames() const
{
    const AlternativeNames::Parsed saved = AlternativeNames::parse(
        SettingsFile::formValue(path(m_session, WorkFiles::baseConf), QStringLiteral("subjectAltName_default")));
    if (!saved.refusal.isEmpty())
        throw Failure(QStringLiteral("The alternative names saved in configurations/openssl_base.conf cannot be used. ")
            + saved.refusal);
    return saved.names;
}

Outcome CertificateAuthority::saveCustomerRequest(const QString& text)
{
    const auto refusal = [&]() -> std::optional<Outcome> {
        if (RequestFiles::isBlank(text))
            return Outcome::refusal(RequestFiles::helpText());
        return std::nullopt;
    };
    return m_runner.run({ QStringLiteral("customer request"), {}, {}, OperationRunner::Hold::BusyState }, refusal,
        [&] { return saveCustomerRequestNow(text); });
}

Outcome CertificateAuthority::saveCustomerRequestNow(const QString& text)
{
    const QString title = QStringLiteral("Request");
    ScratchFiles work(m_session);
    RequestSummary summary;
    try {
        // OpenSSL reads the request from a work file; req.pem is replaced only by a request accepted.
        const QByteArray content = RequestFiles::customerRequestContent(text);
        const QString candidate = work.make();
        writeWorkFile(m_session.path(candidate), content);
        summary = RequestSummary::read(OpenSsl::run(m_session, RequestSummary::inspectionArguments(candidate)), content);
        if (const QString refusal = summary.customerRefusal(content); !refusal.isEmpty())
            return Outcome::refusal(refusal + QStringLiteral(" Nothing was saved."), Outcome::Tone::Error, title,
                summary.readable ? summary.text() : QString());
        RequestFiles::saveCustomerRequest(m_session, text);
    } catch (const Failure& failure) {
        return Outcome::failure(failure.description()).withTone(Outcome::Tone::Plain);
    }
    Outcome saved = Outcome::success(QStringLiteral("Your request has been saved, now you can issue the certificate."));
    saved.title = title;
    saved.details = summary.text();
    return saved;
}

// --- Issuance

Outcome CertificateAuthority::prepareIssuance(const QString& certificateType, ProfileWrite profileWrite)
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        if (!hasCa())
            return notConfigured();
        if (awaitingCaCertificate())
            return SubordinateCa::awaitedRefusal();
        return std::nullopt;
    };
    return m_runner.run({}, refusal, [&] {
        // The window's profile is written before the validity is asked, and stays written whatever
        // follows; the command line's is written by the issuance, which leaves it as it was when refused.
        const QString baseConf = path(m_session, WorkFiles::baseConf);
        ConfLoad::readValidity(m_session.confTable, baseConf, m_session.validityDays);
        if (!SubCaIssuance::isSubCa(certificateType) && profileWrite == ProfileWrite::Now)
            Profiles::writeExtensions(m_session.confTable, baseConf, Profiles::forType(certificateType));
        m_session.validityDays = WholeNumber::toInt16(SettingsFile::value(baseConf, QStringLiteral("default_days")));
        return Outcome::success({}, QString::number(ClientRules::proposedValidity(certificateType,
                                        m_session.validityDays, caCertificateEnd(), QDateTime::currentDateTimeUtc())));
    });
}

Outcome CertificateAuthority::notConfigured()
{
    return Outcome::refusal(QStringLiteral("An error has occurred, CA is not configured properly."), Outcome::Tone::Error);
}

std::optional<Outcome> CertificateAuthority::issuanceRefusal(int days) const
{
    if (!hasCa())
        return notConfigured();
    if (awaitingCaCertificate())
        return SubordinateCa::awaitedRefusal();
    if (!IssuanceRun::isValidValidity(days))
        return Outcome::refusal(
            QStringLiteral("Valore immesso non valido"), Outcome::Tone::Error, QStringLiteral("Durata certificato"));
    return std::nullopt;
}

struct CertificateAuthority::PlannedIssuance {
    RequestSummary request;
    QList<AlternativeName> names; // all the certificate will hold
    QStringList brokenRules;
    std::optional<SubCaIssuance::Plan> subCa;
};

QString CertificateAuthority::nameConstraintViolation(
    const RequestSummary& request, const QList<AlternativeName>& alternativeNames) const
{
    const NameConstraintSet constraints = NameConstraints::ofCertificateFile(path(m_session, WorkFiles::caCert));
    if (constraints.isEmpty())
        return {};
    // The names the certificate carries: its alternative names, the e-mail address of its subject, and
    // its common name when it looks like a host name and no host name is among the others, as OpenSSL
    // then checks it against the constraints on host names.
    QList<AlternativeName> carried = alternativeNames;
    if (const AlternativeNames::Parsed email = AlternativeNames::recognise(request.email);
        !request.email.isEmpty() && email.refusal.isEmpty()
        && email.names.constFirst().kind == AlternativeName::Kind::Email)
        carried = AlternativeNames::merged(carried, email.names);
    const bool hostNamed = std::any_of(carried.begin(), carried.end(),
        [](const AlternativeName& name) { return name.kind == AlternativeName::Kind::Dns; });
    if (const AlternativeNames::Parsed common = AlternativeNames::recognise(request.commonName); !hostNamed
        && !request.commonName.isEmpty() && common.refusal.isEmpty()
        && common.names.constFirst().kind == AlternativeName::Kind::Dns
        && common.names.constFirst().value.contains(QLatin1Char('.')))
        carried = AlternativeNames::merged(carried, common.names);
    return NameConstraints::violation(constraints, carried);
}

std::optional<Outcome> CertificateAuthority::planIssuance(
    const IssueRequest& request, const QString& requestFile, PlannedIssuance& plan)
{
    const QString notIssued = QStringLiteral(" No certificate was issued.");
    const AlternativeNames::Parsed typed = AlternativeNames::parse(request.alternativeNames);
    if (!typed.refusal.isEmpty())
        return Outcome::refusal(typed.refusal + notIssued, Outcome::Tone::Error);
    // A missing or unreadable request reads as empty: no request, which the run then fails on.
    QFile file(QDir::isAbsolutePath(requestFile) ? requestFile : m_session.path(requestFile));
    const QByteArray pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (pem.isEmpty() || pem != m_inspectedRequest) {
        m_inspectedRequest.clear();
        m_requestInspection = OpenSsl::run(m_session, RequestSummary::inspectionArguments(requestFile));
        if (m_requestInspection.timedOut || m_requestInspection.crashed)
            return failed(QStringLiteral("OpenSSL did not finish reading the request: no certificate was issued."),
                m_requestInspection);
        m_inspectedRequest = pem;
    }
    const ProcessResult& inspection = m_requestInspection;
    plan.request = RequestSummary::read(inspection, pem);
    // A CA's request is held to every rule, whoever made it, and none can be set aside: clients refuse
    // every certificate under a CA they refuse.
    if (SubCaIssuance::isSubCa(request.certificateType)) {
        if (!typed.names.isEmpty())
            return Outcome::refusal(QStringLiteral("A Sub-CA certificate holds no alternative names: give the names "
                                                   "it may vouch for as permitted names.")
                    + notIssued,
                Outcome::Tone::Error);
        if (const QString refusal = plan.request.customerRefusal(pem); !refusal.isEmpty())
            return Outcome::refusal(refusal + notIssued, Outcome::Tone::Error);
        const SubCaIssuance::IssuerLimits limits
            = SubCaIssuance::readLimits(OpenSsl::run(m_session, SubCaIssuance::inspectionArguments()),
                NameConstraints::ofCertificateFile(path(m_session, WorkFiles::caCert)));
        SubCaIssuance::Plan subCa;
        const QString refusal = SubCaIssuance::planned(limits,
            { request.pathLength, request.permittedNames, request.excludedNames },
            QDateTime::currentDateTimeUtc().addDays(request.days), caCertificateEnd(), subCa);
        if (!refusal.isEmpty())
            return Outcome::refusal(refusal + notIssued, Outcome::Tone::Error);
        plan.subCa = subCa;
        return std::nullopt;
    }
    if (request.fromCustomer) {
        if (const QString refusal = plan.request.customerRefusal(pem); !refusal.isEmpty())
            return Outcome::refusal(refusal + notIssued, Outcome::Tone::Error);
    } else if (!plan.request.unusableName.isEmpty()) {
        return Outcome::refusal(plan.request.problem() + notIssued, Outcome::Tone::Error);
    }
    // A pending request that OpenSSL cannot read is left for the run to fail on, as before.
    if (!plan.request.readable)
        return std::nullopt;

    // The subject's own name first, when the type calls for it and it is a name of the right kind.
    QList<AlternativeName> names;
    const bool server = request.certificateType == QLatin1String("Server");
    const bool email = request.certificateType == QLatin1String("E-mail");
    if (server || email) {
        const AlternativeNames::Parsed own
            = AlternativeNames::recognise(server ? plan.request.commonName : plan.request.email);
        if (!own.names.isEmpty() && (server ? own.names.constFirst().namesHost()
                                            : own.names.constFirst().kind == AlternativeName::Kind::Email))
            names = own.names;
    }
    names = AlternativeNames::merged(names, plan.request.alternativeNames);
    plan.names = AlternativeNames::merged(names, typed.names);
    // Clients refuse a certificate with a name outside the CA's name constraints, whatever rules the
    // user chose to ignore: it is never issued.
    if (const QString outside = nameConstraintViolation(plan.request, plan.names); !outside.isEmpty())
        return Outcome::refusal(outside + notIssued, Outcome::Tone::Error);
    plan.brokenRules = ClientRules::broken({ request.certificateType, request.days, plan.names,
        plan.request.keyAlgorithm, plan.request.keyBits, caCertificateEnd(), QDateTime::currentDateTimeUtc() });
    return std::nullopt;
}

CertificateAuthority::ClientRulesReport CertificateAuthority::checkClientRules(const IssueRequest& request)
{
    if (std::optional<Outcome> refusal = issuanceRefusal(request.days))
        return { refusal, {} };
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    try {
        PlannedIssuance plan;
        const QString requestFile
            = request.requestFile.isEmpty() ? QString::fromLatin1(WorkFiles::request) : request.requestFile;
        if (std::optional<Outcome> refusal = planIssuance(request, requestFile, plan))
            return { refusal, {} };
        return { std::nullopt, plan.brokenRules };
    } catch (const Failure& failure) {
        return { Outcome::refusal(failure.description()), {} };
    }
}

QString CertificateAuthority::clientRulesRefusal()
{
    return QStringLiteral("The certificate was not issued: it breaks the rules of today's clients said below.");
}

QString CertificateAuthority::caExpiryWarning()
{
    if (!QFileInfo::exists(path(m_session, WorkFiles::caCert)))
        return {};
    return ClientRules::caExpiryWarning(caCertificateEnd(), QDateTime::currentDateTimeUtc());
}

Outcome CertificateAuthority::issueCertificate(const IssueRequest& request)
{
    return m_runner.run({ QStringLiteral("certificate issuance") }, [&] { return issuanceRefusal(request.days); },
        [&] { return issueCertificateNow(request, {}); });
}

Outcome CertificateAuthority::issueCertificateNow(const IssueRequest& request, const QString& renewedSerial)
{
    const QString failureText = QStringLiteral("An error has occurred, perhaps the password isn't correct or the CA "
                                               "country is different from User country.");
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(m_session, UntouchedFiles::ofIssuance());
    ScratchFiles work(m_session);
    try {
        // The profile of the type, in case another program wrote another one since it was prepared.
        const QString baseConf = path(m_session, WorkFiles::baseConf);
        int proposedDays = 0;
        ConfLoad::readValidity(m_session.confTable, baseConf, proposedDays);
        if (!SubCaIssuance::isSubCa(request.certificateType))
            Profiles::writeExtensions(m_session.confTable, baseConf, Profiles::forType(request.certificateType));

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
            writeWorkFile(m_session.path(requestFile), source.readAll());
            certificateFile = work.make();
        }

        PlannedIssuance plan;
        if (std::optional<Outcome> refusal = planIssuance(request, requestFile, plan))
            return *refusal;
        if (request.clientRules == ClientRulesCheck::Refuse && !plan.brokenRules.isEmpty())
            return Outcome::refusal(clientRulesRefusal(), Outcome::Tone::Error, {}, plan.brokenRules.join(QLatin1Char('\n')));

        // What the certificate needs beyond the saved profile reaches OpenSSL through a work copy of the
        // configuration.
        const IssuanceConfiguration::Configuration issuance = IssuanceConfiguration::make(baseConf,
            { plan.names, plan.subCa, plan.request.keyAlgorithm,
                CountryPolicy::lacksCountry(CaChecks::contentOf(m_session, QString::fromLatin1(WorkFiles::caCert))),
                !request.subject.isEmpty() });
        QString configuration = QString::fromLatin1(WorkFiles::baseConf);
        QStringList options = issuance.options;
        if (issuance.workCopy) {
            configuration = work.make();
            // A work file lives as long as the operation: written once, never flushed.
            writeWorkFile(m_session.path(configuration), *issuance.workCopy);
        }

        if (!request.subject.isEmpty())
            options << QStringLiteral("-subj") << request.subject << QStringLiteral("-policy")
                    << QStringLiteral("policy_anything");
        const QString before = SerialFile::read(m_session);
        const MappedFile databaseBefore(path(m_session, WorkFiles::index));
        if (!databaseBefore.exists())
            throw Failure(databaseBefore.problem());
        // The run either completes, checked, or leaves every file as it was; the request kept for
        // renewal goes with it.
        CaTransaction::Files files = IssuanceRun::changedFiles(before, certificateFile);
        files.copied << KeptRequest::files(before);
        CaTransaction transaction(m_session, QStringLiteral("certificate issuance"), files);
        // The previous certificate waits in the backup, so that a certificate found after the run is
        // the new one.
        transaction.moveAside(certificateFile);
        // A CA made before renewal existed refuses a second valid certificate for a subject.
        const bool sharedSubjectsAllowed = SharedSubjects::allow(m_session);
        // The request is kept for renewal before the run, whose rollback removes it again: written
        // after, its flush would wait behind the writing of OpenSSL's new database.
        if (const QString problem
            = KeptRequest::keep(m_session, before, m_session.path(requestFile), request.certificateType);
            !problem.isEmpty()) {
            const QString rollbackProblem = transaction.rollback();
            return failed(failureText, ProcessResult(),
                (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollbackProblem)).trimmed());
        }
        const ProcessResult result = OpenSsl::run(m_session,
            IssuanceRun::issueArguments(request.days, requestFile, certificateFile, configuration, options),
            OpenSsl::passwordInput(m_session.caPassword));
        // OpenSSL could not be started: nothing was changed, and the backup goes back.
        if (!result.started)
            return Outcome::refusal(result.errorOutput);
        bool serialRead = false;
        const QByteArray afterContent = CaChecks::contentOf(m_session, QString::fromLatin1(WorkFiles::serial), &serialRead);
        // OpenSSL certifies with the number it finds in serial.txt and then writes the next one.
        bool issued = !serialRead || CaDatabase::serialOf(afterContent) != before.toLatin1();
        QString problem;
        if (issued)
            problem = IssuanceRun::check(m_session, result, databaseBefore.bytes(), before, certificateFile);
        if (issued && problem.isEmpty() && !request.certificateFile.isEmpty()) {
            try {
                CertificateChain::writeCertificate(m_session.path(certificateFile), request.certificateFile);
            } catch (const Failure&) {
                problem = QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(request.certificateFile));
            }
        }
        QString journalProblem;
        if (issued && problem.isEmpty()) {
            // The check found the lines before the run followed by the new certificate's alone.
            const MappedFile databaseAfter(path(m_session, WorkFiles::index), MappedFile::Reading::Part);
            const DatabaseEdit edit { databaseBefore.state(), databaseAfter.state(), {},
                databaseAfter.bytes().sliced(std::min(databaseBefore.bytes().size(), databaseAfter.bytes().size()))
                    .toByteArray() };
            // The journal entry holds what finishes the issuance after a power cut: the new line, the
            // serial, the certificate and the request kept for renewal.
            const QString copy = QString::fromLatin1(CaDatabase::canonicalSerial(before.toLatin1()));
            QStringList redo { QString::fromLatin1(WorkFiles::serial), QString::fromLatin1(WorkFiles::attributes),
                QStringLiteral("certificates/%1.pem").arg(copy) };
            redo << KeptRequest::files(before);
            if (certificateFile == QLatin1String(WorkFiles::issuedCert))
                redo << certificateFile;
            QStringList serials { before };
            if (!renewedSerial.isEmpty())
                serials << renewedSerial;
            journalProblem = transaction.commit(
                { renewedSerial.isEmpty() ? QStringLiteral("certificate issuance") : QStringLiteral("renewal"),
                    serials, plan.request.subject, {},
                    QStringLiteral("A new certificate has been created (serial n. %1).").arg(before) },
                &edit, redo);
            if (!edit.lines.isEmpty())
                m_databaseEdits.append(edit);
        } else {
            const QString rollbackProblem = transaction.rollback();
            if (issued || !endedByItself(result) || !rollbackProblem.isEmpty())
                problem = (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollbackProblem)).trimmed();
            return failed(failureText, result, problem);
        }
        untouched.keep();
        Outcome created
            = Outcome::success(QStringLiteral("A new certificate has been created (serial n. %1).").arg(before), before);
        created.journaled = true;
        created.warning = journalProblem;
        if (sharedSubjectsAllowed)
            created.details = SharedSubjects::note();
        return created;
    } catch (const Failure& failure) {
        return Outcome::refusal(failure.description());
    }
}

QString CertificateAuthority::safeFileName(const QString& commonName, const QString& suffix)
{
    return ExportFiles::fileName({}, ExportFiles::exportName(commonName), suffix);
}

Outcome CertificateAuthority::issueNewCertificate(const NewCertificate& request)
{
    OperationRunner::Operation operation { QStringLiteral("new certificate"), {}, request.commonName };
    operation.valueIsSerial = true;
    const auto refusal = [&]() -> std::optional<Outcome> {
        if (QString refusal = FieldRules::controlCharacters(request.commonName); !refusal.isEmpty())
            return Outcome::refusal(refusal, Outcome::Tone::Error);
        if (request.commonName.trimmed().isEmpty() || request.commonName.toUtf8().size() > 64)
            return Outcome::refusal(
                QStringLiteral("The common name must hold 1 to 64 bytes of UTF-8."), Outcome::Tone::Error);
        if (const QString refusal = AlternativeNames::parse(request.alternativeNames).refusal; !refusal.isEmpty())
            return Outcome::refusal(refusal + QStringLiteral(" No certificate was issued."), Outcome::Tone::Error);
        if (!QFileInfo(request.outputFolder).isDir() || !QFileInfo(request.outputFolder).isWritable())
            return Outcome::refusal(QStringLiteral("Cannot write in the folder %1.")
                                        .arg(QDir::toNativeSeparators(request.outputFolder)));
        return issuanceRefusal(request.days);
    };
    return m_runner.run(operation, refusal, [&] { return issueNewCertificateNow(request); });
}

Outcome CertificateAuthority::issueNewCertificateNow(const NewCertificate& request)
{
    const QString failureText = QStringLiteral("An error has occurred, key pair not created .");
    const QString keyTarget = QDir(request.outputFolder).filePath(safeFileName(request.commonName, QStringLiteral(".key")));
    const QString certificateTarget
        = QDir(request.outputFolder).filePath(safeFileName(request.commonName, QStringLiteral(".pem")));
    const QString chainTarget
        = QDir(request.outputFolder).filePath(safeFileName(request.commonName, QStringLiteral(".chain.pem")));
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(m_session, UntouchedFiles::ofIssuance());
    ScratchFiles work(m_session);
    try {
        // The saved certificate data with the other common name, in a copy of openssl_base.conf.
        const QString configuration = work.make();
        writeWorkFile(m_session.path(configuration), TextFile::readAll(path(m_session, WorkFiles::baseConf)));
        SettingsFile::setValue(
            m_session.path(configuration), QStringLiteral("commonName_default"), ConfValue::escape(request.commonName));
        const QString key = work.make();
        const QString requestFile = work.make();
        const QString certificateFile = work.make();
        const std::optional<KeyType> keyType
            = request.keyType ? request.keyType : KeyTypes::stored(m_session.path(configuration));
        const ProcessResult result
            = OpenSsl::run(m_session, RequestFiles::requestArguments(configuration, key, requestFile, keyType));
        if (!endedByItself(result) || QFileInfo(m_session.path(requestFile)).size() == 0)
            return failed(failureText, result);

        Outcome issued = issueCertificate({ request.certificateType, request.days, m_session.path(requestFile),
            m_session.path(certificateFile), request.alternativeNames, false, request.clientRules });
        if (!issued.done())
            return issued;
        untouched.keep();
        bool certificateWritten = true;
        try {
            CertificateChain::writeCertificate(m_session.path(certificateFile), certificateTarget);
        } catch (const Failure&) {
            certificateWritten = false;
        }
        if (!ExportFiles::copyReplacing(m_session.path(key), keyTarget, ExportFiles::Access::OwnerOnly)
            || !certificateWritten) {
            Outcome partial = Outcome::failure(
                QStringLiteral("The certificate (serial n. %1) was issued, but its files could not be written in %2.")
                    .arg(issued.value, QDir::toNativeSeparators(request.outputFolder)));
            partial.value = issued.value;
            return partial;
        }
        // The extra files of an issued certificate: one that cannot be made is said, the others stay.
        QStringList problems;
        if (request.writeChain) {
            try {
                CertificateChain::write(
                    m_session.path(certificateFile), path(m_session, WorkFiles::caCert), chainTarget);
            } catch (const Failure& failure) {
                problems << failure.description();
            }
        }
        if (!request.pkcs12File.isEmpty()) {
            ProcessResult pkcs12Run;
            QString problem;
            if (!makePkcs12(m_session, certificateFile, key, request.pkcs12File, request.pkcs12Password,
                    request.pkcs12Format, pkcs12Run, problem))
                problems << QStringLiteral("Cannot make %1.").arg(QDir::toNativeSeparators(request.pkcs12File))
                         << problem << pkcs12Run.failureDetail();
        }
        problems.removeAll(QString());
        if (!problems.isEmpty()) {
            Outcome partial = Outcome::failure(
                QStringLiteral("The certificate (serial n. %1) was issued, but its files could not be written in %2.")
                    .arg(issued.value, QDir::toNativeSeparators(request.outputFolder)),
                problems.join(QLatin1Char('\n')));
            partial.value = issued.value;
            return partial;
        }
        return issued;
    } catch (const Failure& failure) {
        return Outcome::refusal(failure.description());
    }
}

// --- Renewal

Outcome CertificateAuthority::renewalType(const QString& serial) const
{
    const QString title = QStringLiteral("Renew");
    const std::optional<CaDatabase::Line> line
        = CaDatabase::findLine(path(m_session, WorkFiles::index), serial.toLatin1());
    if (!line)
        return Outcome::refusal(QStringLiteral("Select a listed certificate."), Outcome::Tone::Information, title,
            QStringLiteral("No certificate n. %1 is listed.").arg(serial));
    const QString stored = QString::fromLatin1(line->serial);
    // A revoked certificate's key may be the reason it was revoked: it is not certified again.
    if (line->status == 'R')
        return Outcome::refusal(QStringLiteral("Certificate n. %1 is revoked and cannot be renewed: make a new "
                                               "request, with a new key, and issue a new certificate.")
                                    .arg(stored),
            Outcome::Tone::Information, title);
    const std::optional<KeptRequest::Kept> kept = KeptRequest::find(m_session, stored);
    if (kept && SubCaIssuance::isSubCa(kept->certificateType))
        return Outcome::refusal(SubCaIssuance::renewalRefusal(stored), Outcome::Tone::Information, title);
    // A type word Tessaro does not know would give a certificate without a purpose.
    if (!kept || Profiles::forType(kept->certificateType).keyUsage.isEmpty())
        return Outcome::refusal(QStringLiteral("The request of certificate n. %1 was not kept, so it cannot be "
                                               "renewed: make a new request or paste the customer's request, "
                                               "then issue a new certificate.")
                                    .arg(stored),
            Outcome::Tone::Information, title,
            QStringLiteral("Tessaro keeps the request of each certificate it issues as %1.")
                .arg(KeptRequest::requestFile(stored)));
    return Outcome::success({}, kept->certificateType);
}

Outcome CertificateAuthority::prepareRenewal(const QString& serial, ProfileWrite profileWrite)
{
    const Outcome type = renewalType(serial);
    if (!type.done())
        return type;
    return prepareIssuance(type.value, profileWrite);
}

std::optional<CertificateAuthority::IssueRequest> CertificateAuthority::renewalRequest(
    const QString& serial, int days) const
{
    const Outcome type = renewalType(serial);
    if (!type.done())
        return std::nullopt;
    return IssueRequest { type.value, days, m_session.path(KeptRequest::requestFile(serial)) };
}

Outcome CertificateAuthority::renewCertificate(
    const QString& serial, int days, ClientRulesCheck clientRules, const QString& certificateFile)
{
    IssueRequest request { {}, days, m_session.path(KeptRequest::requestFile(serial)), certificateFile };
    request.clientRules = clientRules;
    const auto refusal = [&]() -> std::optional<Outcome> {
        const Outcome type = renewalType(serial);
        if (!type.done())
            return type;
        request.certificateType = type.value;
        return issuanceRefusal(days);
    };
    return m_runner.run(
        { QStringLiteral("renewal"), { serial } }, refusal, [&] { return issueCertificateNow(request, serial); });
}

// --- Revocation

namespace {
std::optional<CaDatabase::Line> databaseLine(const Session& session, const QString& serial)
{
    return CaDatabase::findLine(path(session, WorkFiles::index), serial.toLatin1());
}
} // namespace

namespace {
// A valid or suspended certificate that has not expired, whatever its letter says after its end date.
bool revocable(const CaDatabase::Line& line)
{
    return (line.status == 'V' || line.status == 'S')
        && !ExpiryCheck().isExpired(line.status, ExpiryCheck::endDateOf(line.bytes));
}
} // namespace

bool CertificateAuthority::isRevocable(const QString& serial) const
{
    const std::optional<CaDatabase::Line> line = databaseLine(m_session, serial);
    return line && revocable(*line);
}

Outcome CertificateAuthority::revoke(const QString& serial, const QString& reasonWord)
{
    std::optional<CaDatabase::Line> line;
    const auto refusal = [&]() -> std::optional<Outcome> {
        line = databaseLine(m_session, serial);
        if (awaitingCaCertificate())
            return SubordinateCa::awaitedRefusal();
        if (!line || !revocable(*line))
            return Outcome::refusal(QStringLiteral("Select a listed valid certificate."), Outcome::Tone::Information,
                QStringLiteral("Revoke"),
                line ? QStringLiteral(
                    "Certificate n. %1 is not valid: only a valid or suspended certificate can be revoked.")
                           .arg(serial)
                     : QStringLiteral("No certificate n. %1 is listed.").arg(serial));
        return std::nullopt;
    };
    return m_runner.run(
        { QStringLiteral("revocation"), { serial } }, refusal, [&] { return revokeNow(*line, reasonWord); });
}

Outcome CertificateAuthority::revokeNow(const CaDatabase::Line& line, const QString& reasonWord)
{
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(m_session, UntouchedFiles::ofIssuance());
    // The serial as the database stores it names the certificate's file.
    const QString stored = QString::fromLatin1(line.serial);
    ProcessResult result;
    QString problem;
    bool revoked = false;
    QString journalProblem;
    bool journaled = false;
    try {
        const MappedFile databaseBefore(path(m_session, WorkFiles::index));
        if (!databaseBefore.exists())
            throw Failure(databaseBefore.problem());
        // The run either completes, checked, or leaves the database as it was.
        CaTransaction transaction(m_session, QStringLiteral("revocation"), Revocation::revocationFiles());
        result = OpenSsl::run(m_session, Revocation::revokeArguments(stored, reasonWord),
            OpenSsl::passwordInput(m_session.caPassword));
        // A database OpenSSL left as it was needs no check: it refused, and says why. A large database
        // is compared aside, with the windows alive.
        bool changed = false;
        DatabaseEdit edit { databaseBefore.state(), {}, line.serial, {} };
        Process::runAside([&] {
            const MappedFile databaseAfter(path(m_session, WorkFiles::index));
            changed = databaseAfter.bytes() != databaseBefore.bytes();
            QByteArrayView newLine;
            if (changed || result.timedOut || result.crashed)
                problem = Revocation::checkRevoked(
                    m_session, result, databaseBefore.bytes(), databaseAfter.bytes(), stored, &newLine);
            edit.after = databaseAfter.state();
            edit.lines = newLine.toByteArray();
        });
        // The check found the certificate's line, and only it, changed to revoked.
        revoked = changed && problem.isEmpty();
        if (revoked && !edit.lines.isEmpty()) {
            // The journal entry holds the new line: it finishes the revocation after a power cut.
            const QList<QByteArray> fields = line.bytes.split('\t');
            journalProblem = transaction.commit({ QStringLiteral("revocation"), { stored },
                                                    fields.size() > 5 ? QString::fromUtf8(fields.at(5)) : QString(), {},
                                                    QStringLiteral("Certificate n. %1 revoked.").arg(stored) },
                &edit, { QString::fromLatin1(WorkFiles::attributes) });
            journaled = true;
            m_databaseEdits.append(edit);
        } else if (revoked) {
            transaction.commit();
            if (!edit.lines.isEmpty())
                m_databaseEdits.append(edit);
        } else {
            const QString rollbackProblem = transaction.rollback();
            if (!problem.isEmpty() || !rollbackProblem.isEmpty())
                problem = (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(rollbackProblem)).trimmed();
        }
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    if (revoked) {
        untouched.keep();
        Outcome done = Outcome::success(QStringLiteral("Certificate n. %1 revoked.").arg(stored));
        done.journaled = journaled;
        done.warning = journalProblem;
        return done;
    }
    return failed(QStringLiteral("Error, certificate n. %1 not revoked.").arg(stored), result, problem);
}

Outcome CertificateAuthority::issueRevocationList()
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        if (awaitingCaCertificate())
            return SubordinateCa::awaitedRefusal();
        return std::nullopt;
    };
    return m_runner.run({ QStringLiteral("new revocation list") }, refusal, [this] { return issueRevocationListNow(); });
}

Outcome CertificateAuthority::issueRevocationListNow()
{
    const QString current = path(m_session, WorkFiles::crl);
    const QString failureText = QStringLiteral("An error has occurred, perhaps the CA key password isn't correct.");
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(m_session, UntouchedFiles::ofIssuance());
    ProcessResult result;
    bool made = false;
    QString problem;
    try {
        const MappedFile databaseBefore(path(m_session, WorkFiles::index));
        if (!databaseBefore.exists())
            throw Failure(databaseBefore.problem());
        const QDateTime moment = QDateTime::currentDateTime();
        // The run either completes, checked, or leaves the database and the lists as they were.
        CaTransaction transaction(
            m_session, QStringLiteral("issue of a new revocation list"), Revocation::newListFiles(moment));
        // The list being replaced is kept under the time of its replacement; without a current list
        // there is nothing to keep. A list that cannot be kept is not removed.
        QString reason;
        if (!Revocation::archiveCurrentList(m_session, moment, &reason) && QFile::exists(current)) {
            transaction.rollback();
            return Outcome::refusal(
                QStringLiteral("The current revocation list could not be copied to %1 (%2). It was left as it was, "
                               "and no new list was issued.")
                    .arg(QDir::toNativeSeparators(m_session.path(Revocation::archiveName(moment))), reason));
        }
        // Moved aside first, so that a list found after the run is the new one.
        if (!transaction.moveAside(QString::fromLatin1(WorkFiles::crl)))
            QFile::remove(current);
        result = OpenSsl::run(m_session, Revocation::newListArguments(), OpenSsl::passwordInput(m_session.caPassword));
        made = result.succeeded() && QFile::exists(current);
        // OpenSSL may report success on a list that a full disk left empty.
        if (made)
            problem = Revocation::checkNewList(m_session, result, databaseBefore.bytes());
        const bool refused = !made && endedByItself(result) && !QFile::exists(current)
            && MappedFile(path(m_session, WorkFiles::index)).bytes() == databaseBefore.bytes();
        if ((made && problem.isEmpty()) || refused) {
            // A refusal leaves no current list; the archive keeps the previous one.
            transaction.commit();
        } else {
            made = false;
            problem = (problem + QLatin1Char('\n') + CaTransaction::rolledBackNote(transaction.rollback())).trimmed();
        }
    } catch (const Failure& failure) {
        // Nothing was changed: the files could not be backed up.
        return Outcome::refusal(failure.description());
    }
    if (!made)
        return failed(failureText, result, problem);
    untouched.keep();
    return Outcome::success(QStringLiteral("A new CRL has been created."), current);
}

// --- Exports

Outcome CertificateAuthority::exportName() const
{
    try {
        return Outcome::success({}, ExportFiles::readExportName(m_session));
    } catch (const Failure& failure) {
        return Outcome::refusal(failure.description());
    }
}

Outcome CertificateAuthority::exportKeyAndRequest(const QString& name)
{
    return m_runner.run({ QStringLiteral("export of the key and request"), {}, {}, OperationRunner::Hold::Nothing },
        [&] { return exportKeyAndRequestNow(name); });
}

Outcome CertificateAuthority::exportKeyAndRequestNow(const QString& name)
{
    const QString keyFile = ExportFiles::fileName(QStringLiteral("private_key_"), name, QStringLiteral(".pem"));
    const QString requestFile = ExportFiles::fileName(QStringLiteral("request_"), name, QStringLiteral(".pem"));
    // A copy that fails does not keep the other one from being made.
    const bool key = ExportFiles::copyReplacing(path(m_session, WorkFiles::requestKey),
        m_session.path(temporaryFolder + keyFile), ExportFiles::Access::OwnerOnly);
    const bool request = ExportFiles::copyReplacing(path(m_session, WorkFiles::request),
        m_session.path(temporaryFolder + requestFile), ExportFiles::Access::AsSource);
    if (key && request)
        return Outcome::success({});
    return Outcome::failure(QStringLiteral("The key and the request could not both be copied."));
}

Outcome CertificateAuthority::exportPkcs12(const QString& name, const QString& password, Pkcs12Format format)
{
    return m_runner.run({ QStringLiteral("PKCS#12 export"), {}, {}, OperationRunner::Hold::BusyState },
        [&] { return exportPkcs12Now(name, password, format); });
}

Outcome CertificateAuthority::exportPkcs12Now(const QString& name, const QString& password, Pkcs12Format format)
{
    const QString pkcs12Failed = QStringLiteral("Errore, Email pkcs12 non generato!");
    const QString p12File = ExportFiles::fileName(QStringLiteral("email_keys_"), name, QStringLiteral(".p12"));
    const QString target = m_session.path(temporaryFolder + p12File);
    ProcessResult result;
    QString problem;
    if (!makePkcs12(m_session, QString::fromLatin1(WorkFiles::issuedCert), QString::fromLatin1(WorkFiles::requestKey),
            target, password, format, result, problem))
        return failed(pkcs12Failed, result, problem);
    return Outcome::success(
        QStringLiteral("The file '%1' has been created in the temporary directory.").arg(p12File), target);
}

Outcome CertificateAuthority::exportChain(const QString& name)
{
    const QString chainFile = ExportFiles::fileName(QStringLiteral("chain_"), name, QStringLiteral(".pem"));
    const QString target = m_session.path(temporaryFolder + chainFile);
    try {
        CertificateChain::write(path(m_session, WorkFiles::issuedCert), path(m_session, WorkFiles::caCert), target);
    } catch (const Failure& failure) {
        return Outcome::failure(QStringLiteral("An error has occurred, the certificate chain was not saved."),
            failure.description());
    }
    return Outcome::success(
        QStringLiteral("The file '%1' has been created in the temporary directory.").arg(chainFile), target);
}

// --- The CA trusted on this computer

TrustStores::Survey CertificateAuthority::trustSurvey(const TrustStores::Request& request)
{
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    return TrustStores::survey(m_session, request);
}

TrustStores::Report CertificateAuthority::changeTrust(TrustStores::Action action, const TrustStores::Request& request)
{
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    return TrustStores::change(m_session, action, request);
}

// --- The register

QList<CertificateRecord> CertificateAuthority::certificates() const
{
    CertificateListModel model;
    model.load(path(m_session, WorkFiles::index));
    const QByteArrayView content = model.content();
    const QString subjectLabel = QStringLiteral("   Subject: ");
    QList<CertificateRecord> records;
    records.reserve(model.count());
    for (int row = 0; row < model.count(); ++row) {
        const CertificateListModel::Row& pieces = model.rows()[size_t(row)];
        CertificateRecord record;
        record.rowText = model.rowText(row);
        record.serial = QString::fromLatin1(content.sliced(pieces.serialStart, pieces.serialLength));
        record.status = model.isExpired(row) ? 'E' : content.at(pieces.lineStart);
        const qsizetype subjectAt = record.rowText.indexOf(subjectLabel);
        record.subject = subjectAt < 0 ? QString() : record.rowText.mid(subjectAt + subjectLabel.size());
        // Fields 2 and 3: the end date, then the revocation date with its reason after a comma.
        const QList<QByteArray> fields
            = content.sliced(pieces.lineStart, pieces.serialStart - pieces.lineStart).toByteArray().split('\t');
        if (fields.size() >= 3) {
            record.notAfter = databaseTime(fields.at(1));
            const QList<QByteArray> revocation = fields.at(2).split(',');
            if (!revocation.constFirst().isEmpty())
                record.revokedAt = databaseTime(revocation.constFirst());
            if (revocation.size() > 1)
                record.reason = QString::fromLatin1(revocation.at(1));
        }
        records << record;
    }
    return records;
}

QDateTime CertificateAuthority::caCertificateEnd() const
{
    QDateTime end = CertificateEnd::ofFile(path(m_session, WorkFiles::caCert));
    // Certificates under this CA verify only as long as every certificate above it is valid.
    QFile chain(path(m_session, WorkFiles::caChain));
    if (end.isValid() && chain.open(QIODevice::ReadOnly)) {
        for (const QByteArray& above : SubordinateCa::pemCertificates(chain.readAll())) {
            const QDateTime aboveEnd = CertificateEnd::of(above);
            if (aboveEnd.isValid() && aboveEnd < end)
                end = aboveEnd;
        }
    }
    return end;
}

CertificateFile::Description CertificateAuthority::describe(const QString& relativePath, CertificateFile::Kind kind)
{
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    CertificateFile::Description description = CertificateFile::describe(m_session, relativePath, kind);
    // Under another root the CA certificate is shown with the certificates above it.
    const QString chain = QString::fromLatin1(WorkFiles::caChain);
    if (relativePath == QLatin1String(WorkFiles::caCert) && description.problem.isEmpty() && !description.missing
        && QFileInfo::exists(m_session.path(chain))) {
        const ProcessResult above = OpenSsl::run(m_session,
            { QStringLiteral("storeutl"), QStringLiteral("-noout"), QStringLiteral("-text"), QStringLiteral("-certs"),
                chain });
        const int count = int(SubordinateCa::pemCertificates(TextFile::readAll(m_session.path(chain))).size());
        description.summary += QStringLiteral("\nAbove it: %1 certificate(s) up to the root (cachain.pem)\n"
                                              "Chain valid until: %2 UTC")
                                   .arg(count)
                                   .arg(caCertificateEnd().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        description.dump += QStringLiteral("\n\nThe certificates above it, up to the root (cachain.pem):\n\n")
            + QString::fromUtf8(above.output);
    }
    return description;
}
