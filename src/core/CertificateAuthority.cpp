/*
 * Gives the window and the command line one object through which every CA operation of a working
 * folder passes. Most methods hand m_runner an Operation (journal name, serials, what it holds),
 * an optional refusal step and a work step from core/operations. The hold picks what is taken: the
 * folder lock by default, only the busy state for the window's own files, or nothing. Slow
 * read-only calls hold the busy state through an OperationRunner::Held for their scope. Issuance,
 * renewal and revocation share m_requestInspection and m_databaseEdits; edits pile up until
 * takeDatabaseEdits drains them.
 */
#include "CertificateAuthority.h"

#include "Failure.h"
#include "Session.h"
#include "WorkFolder.h"
#include "core/backup/CaBackup.h"
#include "core/config/SettingsFile.h"
#include "core/issuance/ClientRules.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaCertificateEnd.h"
#include "core/operations/OpenSslRootSetting.h"
#include "core/operations/IssuancePreparation.h"
#include "core/operations/CertificateDescription.h"
#include "core/operations/ChainExport.h"
#include "core/operations/CaCreation.h"
#include "core/operations/CaDestruction.h"
#include "core/operations/CaImport.h"
#include "core/operations/CaRenewal.h"
#include "core/operations/CertificateRenewal.h"
#include "core/operations/CertificateRevocation.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/KeptRequest.h"
#include "core/operations/KeyAndRequestExport.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/PendingRequest.h"
#include "core/operations/PublicationSetting.h"
#include "core/operations/Pkcs12File.h"
#include "core/operations/RevocationListIssue.h"
#include "core/operations/SubCaIssuance.h"
#include "core/operations/SubordinateCa.h"
#include "core/publication/PublishedLocations.h"
#include "core/safety/CaRepair.h"
#include "core/safety/OperationLock.h"

#include <QFileInfo>

#include <optional>

namespace {

// Turns a Latin-1 relative name such as WorkFiles::caKey into a path inside the session's folder.
QString path(const Session& session, const char* relative) { return session.path(QString::fromLatin1(relative)); }

// An operation the journal names `name`, and what it holds while it runs.
OperationRunner::Operation journaledAs(const QString& name, const QStringList& serials = {},
    OperationRunner::Hold hold = OperationRunner::Hold::FolderLock)
{
    // The third field stays empty here; issueNewCertificate is the one caller in this file that
    // fills it, with the common name.
    return { name, serials, {}, hold };
}

} // namespace

// m_runner is declared last, so it is built after the inspection and edit list; its callback
// re-emits every busy change as busyChanged.
CertificateAuthority::CertificateAuthority(Session& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_runner(session, [this](bool busy) { emit busyChanged(busy); })
{
}

CertificateAuthority::~CertificateAuthority() = default;

// Only the key is checked: a CA under another root whose certificate is still awaited counts as a
// CA, which is why issuance also asks awaitingCaCertificate.
bool CertificateAuthority::hasCa() const { return QFileInfo::exists(path(m_session, WorkFiles::caKey)); }

// Also busy while an OpenSSL run is pending outside the runner, as during Process::runAside.
bool CertificateAuthority::isBusy() const { return m_runner.isRunning() || Process::isBusy(); }

void CertificateAuthority::loadOpenSslProgram()
{
    // Runs outside the runner, with no lock or journal entry; a Failure from the settings file
    // reaches the caller.
    m_session.openSslProgram
        = OpenSsl::programPath(SettingsFile::value(path(m_session, WorkFiles::settings), QStringLiteral("openssl_root")));
}

Outcome CertificateAuthority::setOpenSslRoot(const QString& root)
{
    // Returns before the runner, so a cancelled question takes no lock and writes no journal
    // entry; the refusal carries an empty message.
    if (root.isEmpty()) // the question was cancelled
        return Outcome::refusal({});
    return m_runner.run(journaledAs(QStringLiteral("OpenSSL folder")), [&] { return OpenSslRootSetting::refusal(root); },
        [&] { return OpenSslRootSetting::save(m_session, root); });
}

Outcome CertificateAuthority::saveCaData(const CaData& data)
{
    // All three configuration saves hold the folder lock, so a command-line operation never reads
    // half-written configuration files.
    return m_runner.run(journaledAs(QStringLiteral("save of the CA data")),
        [&] { return ConfigurationSave::saveCaData(m_session, data); });
}

Outcome CertificateAuthority::saveRevocationAddresses(const QStringList& addresses)
{
    return m_runner.run(journaledAs(QStringLiteral("save of the revocation addresses")),
        [&] { return ConfigurationSave::saveRevocationAddresses(m_session, addresses); });
}

Outcome CertificateAuthority::saveCertificateData(const CertificateData& data)
{
    return m_runner.run(journaledAs(QStringLiteral("save of the certificate data")),
        [&] { return ConfigurationSave::saveCertificateData(m_session, data); });
}

QStringList CertificateAuthority::repairInterrupted()
{
    // The folders are made before the lock is tried, so they exist even when another program holds
    // the lock.
    CaRepair::makeFolders(m_session);
    // A backup is only ever stale when no operation holds the lock: a program that holds it is alive
    // and will finish or undo its own change.
    OperationLock lock(m_session.folder.root());
    // When the lock is not had within the patience, the list is empty, the same answer as a folder
    // that needed no repair.
    if (!lock.acquire(m_runner.lockPatience()))
        return {};
    return CaRepair::repair(m_session);
}

// --- The CA itself

Outcome CertificateAuthority::createCa(const QString& days, const std::optional<KeyType>& keyType)
{
    // The key type falls back to the one the CA data keep only inside the work step, after the
    // refusal passed and under the lock.
    return m_runner.run(journaledAs(QStringLiteral("CA creation")), [this] { return CaCreation::refusal(m_session); },
        [&] { return CaCreation::create(m_session, days, keyType ? *keyType : NewCaFiles::keyType(m_session)); });
}

Outcome CertificateAuthority::destroyCa()
{
    // No refusal step: destruction starts as soon as the runner lets it.
    return m_runner.run(
        journaledAs(QStringLiteral("destruction of the CA data")), [this] { return CaDestruction::destroy(m_session); });
}

Outcome CertificateAuthority::importCa(const CaImportRequest& request)
{
    // hasCa() is asked inside the work step, so the import learns whether a CA exists as it is
    // under the lock, not as it was before.
    return m_runner.run(journaledAs(QStringLiteral("CA import")), [&] { return CaImport::run(m_session, request, hasCa()); });
}

Outcome CertificateAuthority::renewCaCertificate(int days)
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        // Without a CA key password the renewal is refused as information before the CA key is
        // ever read.
        if (m_session.caPassword.isEmpty())
            return Outcome::refusal(
                QStringLiteral("Please, set the CA key password before renewing the CA certificate."),
                Outcome::Tone::Information);
        return std::nullopt;
    };
    return m_runner.run(journaledAs(QStringLiteral("renewal of the CA certificate")), refusal,
        [&] { return CaRenewal::renew(m_session, days); });
}

// --- A CA under another root

bool CertificateAuthority::awaitingCaCertificate() const { return SubordinateCa::awaitingCertificate(m_session); }

bool CertificateAuthority::hasParentCa() const
{
    // A CA made here as a root keeps no chain file, so this answers false for it.
    return QFileInfo::exists(m_session.path(QString::fromLatin1(WorkFiles::caChain)));
}

Outcome CertificateAuthority::createSubordinateCa(const QString& requestTarget, const std::optional<KeyType>& keyType)
{
    return m_runner.run(journaledAs(QStringLiteral("CA creation under another root")), [&] {
        // Same key-type fallback as createCa, read under the lock.
        return SubordinateCa::create(m_session, requestTarget, keyType ? *keyType : NewCaFiles::keyType(m_session));
    });
}

Outcome CertificateAuthority::installCaCertificate(const QString& certificateFile, const QString& chainFile)
{
    return m_runner.run(journaledAs(QStringLiteral("installation of the CA certificate")),
        [&] { return SubordinateCa::install(m_session, certificateFile, chainFile); });
}

Outcome CertificateAuthority::renewSubordinateCa(const QString& requestTarget)
{
    return m_runner.run(journaledAs(QStringLiteral("renewal request of the CA certificate")),
        [&] { return SubordinateCa::renewRequest(m_session, requestTarget); });
}

// --- Backup and restore

Outcome CertificateAuthority::backUp(const QString& archiveFile)
{
    // An empty Operation: nothing names this run in the journal.
    return m_runner.run({}, [&] {
        // A large CA takes a while to pack: the windows go on drawing meanwhile.
        Outcome outcome;
        // The returned outcome is the one the closure sets, so runAside has to finish the write
        // before it returns.
        Process::runAside([&] { outcome = CaBackup::write(m_session, archiveFile); });
        return outcome;
    });
}

Outcome CertificateAuthority::restoreBackup(const QString& archiveFile, const QString& folder)
{
    // Another folder: this CA's lock is not needed, its busy state is.
    return m_runner.run({ {}, {}, {}, OperationRunner::Hold::BusyState }, [&] {
        Outcome outcome;
        // The restore works on the archive and the target folder only; this session's files are
        // not passed in.
        Process::runAside([&] { outcome = CaBackup::restore(archiveFile, folder); });
        return outcome;
    });
}

// --- The window's pending request

Outcome CertificateAuthority::createRequest()
{
    // Only the window's own files change: no other program waits for them.
    return m_runner.run(journaledAs(QStringLiteral("new request"), {}, OperationRunner::Hold::BusyState),
        [this] { return PendingRequest::create(m_session); });
}

Outcome CertificateAuthority::saveCustomerRequest(const QString& text)
{
    // The pasted text is checked before anything is saved, so a refused request leaves the pending
    // files as they were.
    return m_runner.run(journaledAs(QStringLiteral("customer request"), {}, OperationRunner::Hold::BusyState),
        [&] { return PendingRequest::customerRefusal(text); },
        [&] { return PendingRequest::saveCustomer(m_session, text); });
}

// --- Issuance

Outcome CertificateAuthority::prepareIssuance(const QString& certificateType, ProfileWrite profileWrite)
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        // No CA is reported before an awaited CA certificate, so a folder with neither gets the
        // plain not-configured refusal.
        if (!hasCa())
            return CertificateIssuance::notConfigured();
        if (awaitingCaCertificate())
            return SubordinateCa::awaitedRefusal();
        return std::nullopt;
    };
    return m_runner.run(
        {}, refusal, [&] { return IssuancePreparation::prepare(m_session, certificateType, profileWrite == ProfileWrite::Now); });
}

Result<QStringList, Outcome> CertificateAuthority::checkClientRules(const IssueRequest& request)
{
    // Only the busy state is held for this scope, not the folder lock; the inspection is shared
    // with the issuance that may follow.
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    return IssuancePreparation::brokenClientRules(m_session, request, m_requestInspection);
}

QString CertificateAuthority::clientRulesRefusal() { return CertificateIssuance::clientRulesRefusal(); }

QString CertificateAuthority::caExpiryWarning()
{
    // With no CA certificate there is no end date to compare, so no warning; otherwise the end is
    // compared with the current UTC time.
    if (!QFileInfo::exists(path(m_session, WorkFiles::caCert)))
        return {};
    return ClientRules::caExpiryWarning(caCertificateEnd(), QDateTime::currentDateTimeUtc());
}

Outcome CertificateAuthority::issueCertificate(const IssueRequest& request)
{
    // Refused on the validity before the CA key is used; the third argument of issue stays empty
    // here.
    return m_runner.run(journaledAs(QStringLiteral("certificate issuance")),
        [&] { return CertificateIssuance::refusal(m_session, request.days); },
        [&] { return CertificateIssuance::issue(m_session, request, {}, m_requestInspection, m_databaseEdits); });
}

QString CertificateAuthority::safeFileName(const QString& commonName, const QString& suffix)
{
    return NewCertificateIssuance::fileName(commonName, suffix);
}

Outcome CertificateAuthority::issueNewCertificate(const NewCertificate& request)
{
    // Built by hand to put the common name in the journal entry; namesMadeSerial is set, and no
    // hold is given, so the Operation's own default applies.
    OperationRunner::Operation operation { QStringLiteral("new certificate"), {}, request.commonName };
    operation.namesMadeSerial = true;
    return m_runner.run(operation, [&] { return NewCertificateIssuance::refusal(m_session, request); }, [&] {
        // The issuance goes back through issueCertificate, so it runs as a second runner operation
        // inside this one, with its own journal name and refusal step.
        return NewCertificateIssuance::issue(
            m_session, request, [this](const IssueRequest& issue) { return issueCertificate(issue); });
    });
}

// --- Renewal

Outcome CertificateAuthority::prepareRenewal(const QString& serial, ProfileWrite profileWrite)
{
    // The issued type is read without the runner, and its refusal is returned as it is;
    // prepareIssuance then refuses when there is no CA or the CA certificate is awaited.
    const Result<QString, Outcome> type = CertificateRenewal::issuedType(m_session, serial);
    if (!type)
        return type.error();
    return prepareIssuance(*type, profileWrite);
}

std::optional<CertificateAuthority::IssueRequest> CertificateAuthority::renewalRequest(
    const QString& serial, int days) const
{
    return CertificateRenewal::request(m_session, serial, days);
}

Outcome CertificateAuthority::renewCertificate(
    const QString& serial, int days, ClientRulesCheck clientRules, const QString& certificateFile)
{
    // The certificate type starts empty and the request file is the one kept beside the old
    // certificate; the refusal step below fills the type.
    IssueRequest request { {}, days, m_session.path(KeptRequest::requestFile(serial)), certificateFile };
    request.clientRules = clientRules;
    // The old serial is named in the journal; the refusal step must run before the work step,
    // because it writes request.certificateType, which renew reads.
    return m_runner.run(journaledAs(QStringLiteral("renewal"), { serial }),
        [&]() -> std::optional<Outcome> {
            const Result<QString, Outcome> type = CertificateRenewal::issuedType(m_session, serial);
            if (!type)
                return type.error();
            // The type is read again here, under the runner, not taken from a prepareRenewal call
            // made earlier.
            request.certificateType = *type;
            return CertificateIssuance::refusal(m_session, request.days);
        },
        [&] { return CertificateRenewal::renew(m_session, serial, request, m_requestInspection, m_databaseEdits); });
}

// --- Revocation

bool CertificateAuthority::isRevocable(const QString& serial) const
{
    const std::optional<CaDatabase::Line> line = CertificateRevocation::databaseLine(m_session, serial);
    // A serial missing from the database is never revocable.
    return line && CertificateRevocation::isRevocable(*line);
}

Outcome CertificateAuthority::revoke(const QString& serial, const QString& reasonWord)
{
    std::optional<CaDatabase::Line> line;
    // The refusal step looks the line up and stores it; the work step dereferences that stored
    // line, so it relies on the refusal step having run first.
    const auto refusal = [&] {
        line = CertificateRevocation::databaseLine(m_session, serial);
        return CertificateRevocation::refusal(m_session, serial, line);
    };
    return m_runner.run(journaledAs(QStringLiteral("revocation"), { serial }), refusal,
        [&] { return CertificateRevocation::revoke(m_session, *line, reasonWord, m_databaseEdits); });
}

Outcome CertificateAuthority::issueRevocationList(std::optional<int> days)
{
    const auto refusal = [this]() -> std::optional<Outcome> {
        // Only the awaited CA certificate is checked here; no hasCa test comes first.
        if (awaitingCaCertificate())
            return SubordinateCa::awaitedRefusal();
        return std::nullopt;
    };
    return m_runner.run(journaledAs(QStringLiteral("new revocation list")), refusal,
        [&] { return RevocationListIssue::issue(m_session, days); });
}

RevocationListDue::Check CertificateAuthority::revocationListDue() const { return RevocationListDue::check(m_session); }

// --- Publication

std::optional<PublicationAddress::Setting> CertificateAuthority::publication() const
{
    // Read without the runner: no lock and no busy state.
    return PublishedLocations::setting(m_session);
}

Outcome CertificateAuthority::setPublication(const std::optional<PublicationAddress::Setting>& setting)
{
    // The setting is checked before it is saved; nullopt passes through to save, which clears the
    // address.
    return m_runner.run(journaledAs(QStringLiteral("publication address")),
        [&] { return PublicationSetting::refusal(setting); }, [&] { return PublicationSetting::save(m_session, setting); });
}

// --- Exports

Result<QString, Outcome> CertificateAuthority::exportName() const
{
    // A Failure from reading openssl_base.conf becomes a refusal with its description, so the
    // caller gets a value to show instead of an exception.
    try {
        return ExportFiles::readExportName(m_session);
    } catch (const Failure& failure) {
        return Outcome::refusal(failure.description());
    }
}

Outcome CertificateAuthority::exportKeyAndRequest(const QString& name)
{
    // Journaled, but Hold::Nothing is passed: the copy goes on alongside other programs'
    // operations.
    return m_runner.run(journaledAs(QStringLiteral("export of the key and request"), {}, OperationRunner::Hold::Nothing),
        [&] { return KeyAndRequestExport::copy(m_session, name); });
}

Outcome CertificateAuthority::exportPkcs12(const QString& name, const QString& password, Pkcs12Format format)
{
    // Only the busy state is held while the PKCS#12 file is written.
    return m_runner.run(journaledAs(QStringLiteral("PKCS#12 export"), {}, OperationRunner::Hold::BusyState),
        [&] { return Pkcs12File::exportLastIssued(m_session, name, password, format); });
}

// Not through the runner: no journal entry, lock or busy state.
Outcome CertificateAuthority::exportChain(const QString& name) { return ChainExport::write(m_session, name); }

// --- The CA trusted on this computer

TrustStores::Survey CertificateAuthority::trustSurvey(const TrustStores::Request& request)
{
    // The busy state lasts until the survey returns; the folder lock is not taken.
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    return TrustStores::survey(m_session, request);
}

TrustStores::Report CertificateAuthority::changeTrust(TrustStores::Action action, const TrustStores::Request& request)
{
    // Same hold as trustSurvey: busy state only, for the length of the change.
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    return TrustStores::change(m_session, action, request);
}

// --- The register

QList<CertificateRecord> CertificateAuthority::certificates() const
{
    // Read directly without any hold; a Failure from the database reaches the caller.
    return CertificateRecords::read(path(m_session, WorkFiles::index));
}

QDateTime CertificateAuthority::caCertificateEnd() const { return CaCertificateEnd::of(m_session); }

CertificateFile::Description CertificateAuthority::describe(const QString& relativePath, CertificateFile::Kind kind)
{
    // Held as busy while the file is described, so the window shows the wait.
    const OperationRunner::Held busy(m_runner, OperationRunner::Hold::BusyState);
    return CertificateDescription::describe(m_session, relativePath, kind);
}
