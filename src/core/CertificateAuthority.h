#pragma once

#include "Outcome.h"
#include "Result.h"
#include "core/config/KeyTypes.h"
#include "core/database/CertificateFile.h"
#include "core/database/CertificateRecords.h"
#include "core/database/DatabaseEdit.h"
#include "core/operations/CertificateIssuance.h"
#include "core/operations/ConfigurationSave.h"
#include "core/operations/NewCertificateIssuance.h"
#include "core/operations/OperationRunner.h"
#include "core/operations/Pkcs12Export.h"
#include "core/operations/RequestInspection.h"
#include "core/operations/RevocationListDue.h"
#include "core/operations/TrustStores.h"
#include "core/issuance/AlternativeNames.h"
#include "core/openssl/Process.h"
#include "core/publication/PublicationAddress.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

struct Session;
struct CaImportRequest;

// The certificate authority of one working folder: every operation that makes, changes or reads the
// CA, each carried out whole. An operation that changes the CA backs its files up first, runs OpenSSL,
// checks what OpenSSL wrote and commits, or puts every file back; it holds the folder's operation lock
// meanwhile, so the window and the command line never change one CA at the same time. Nothing here
// asks the user anything: the window asks first and passes the answers in; every operation returns an
// Outcome to show. The operations themselves live in core/operations, each in the files named after
// it; each runs through one OperationRunner, which takes the lock and writes the journal entry.
class CertificateAuthority : public QObject {
    Q_OBJECT
public:
    explicit CertificateAuthority(Session& session, QObject* parent = nullptr);
    ~CertificateAuthority() override;

    Session& session() const { return m_session; }

    // How long an operation waits for another program's operation on the same folder to end.
    void setLockPatience(std::chrono::milliseconds patience) { m_runner.setLockPatience(patience); }

    // Whether the CA key (private/cakey.pem) exists.
    bool hasCa() const;
    // True while an operation or an OpenSSL run is pending.
    bool isBusy() const;

    // Reads the OpenSSL program of configurations/openssl.conf into the session. Fails (Failure) when
    // the settings file cannot be read.
    void loadOpenSslProgram();
    // Stores a new OpenSSL installation folder in configurations/openssl.conf ("" stores nothing).
    Outcome setOpenSslRoot(const QString& root);

    // Puts back the files of an operation that a crash or a power cut interrupted, before anything
    // reads them; one sentence for each repair (empty when nothing needed repair). Waits for the
    // operation lock; when another program holds it, that program is alive and nothing is repaired.
    QStringList repairInterrupted();

    // --- The configuration the data windows (and `init --subject`) save, under the operation lock
    // (ConfigurationSave): the CA data but the revocation addresses, as loaded into
    // session().confTable and changed; then the revocation addresses.
    Outcome saveCaData(const CaData& data);
    Outcome saveRevocationAddresses(const QStringList& addresses);
    // The certificate data (openssl_base.conf), as loaded into session().confTable and changed.
    using CertificateData = ConfigurationSave::CertificateData;
    Outcome saveCertificateData(const CertificateData& data);

    // --- The CA itself
    // A new CA from the saved CA data (openssl_ca.conf), its key encrypted with the session's CA key
    // password, valid for `days` days (passed to OpenSSL as given). The old CA, its certificates and
    // lists are deleted only once the new key and certificate are made and checked. The key is of
    // `keyType`, or else of the kind the CA data keep.
    Outcome createCa(const QString& days, const std::optional<KeyType>& keyType = std::nullopt);
    // Deletes the CA's files and empties the database.
    Outcome destroyCa();
    // A CA made elsewhere becomes the CA of the working folder (see CaImport): its key encrypted with
    // the session's CA key password, its certificate checked, from a folder its certificates, database,
    // revocations, serial and CRL number. Refused with nothing written when a check fails.
    Outcome importCa(const CaImportRequest& request);
    // The CA certificate issued again by the CA key for `days` days (see CaRenewal): same subject, key
    // identifier and extensions, a new serial; the old one is archived, its path in `path`. Refused
    // for a CA certificate that another CA issued.
    Outcome renewCaCertificate(int days);

    // --- A CA under another root (SubordinateCa)
    // Whether the CA certificate is awaited from the parent CA: until it is installed, every operation
    // that issues, revokes or signs a list is refused.
    bool awaitingCaCertificate() const;
    // Whether the CA certificate was installed under a parent CA (the chain above it is kept), so that the
    // parent renews it.
    bool hasParentCa() const;
    // The CA key pair (encrypted with the session's CA key password, of `keyType` or the kind the CA
    // data keep) and a CA request from the saved CA data, copied to `requestTarget` (absolute). The old
    // CA goes as with createCa.
    Outcome createSubordinateCa(const QString& requestTarget, const std::optional<KeyType>& keyType = std::nullopt);
    // Installs the CA certificate the parent issued, with the certificates above it (absolute paths).
    Outcome installCaCertificate(const QString& certificateFile, const QString& chainFile);
    // A new request for the CA certificate of a CA under another root (same key and subject), copied to
    // `requestTarget`; installCaCertificate takes the answer.
    Outcome renewSubordinateCa(const QString& requestTarget);

    // --- The window's pending request (temporary/key.pem, temporary/req.pem)
    // A new key pair (of the saved key type) and request from the saved certificate data
    // (openssl_base.conf).
    Outcome createRequest();
    // A customer's request, pasted as text, becomes the pending request once it is one PEM request
    // whose signature verifies, with a key clients accept and names Tessaro issues (RequestSummary);
    // refused otherwise, nothing saved. The saved message's details are the request's summary.
    Outcome saveCustomerRequest(const QString& text);

    // --- Issuance
    // Writes the profile of `certificateType` ("Server", "E-mail", "Application") into openssl_base.conf
    // and proposes the validity in `days`: the last default_days of openssl_base.conf, for a Server
    // certificate at most the 825 days clients accept, and at most the whole days left to the CA
    // certificate (ClientRules::proposedValidity). Refused when there is no CA. A "Sub-CA" writes no
    // profile. With ProfileWrite::AtIssuance nothing is written: the issuance writes the profile, and
    // puts the file back as it was when it is refused.
    enum class ProfileWrite { Now, AtIssuance };
    Outcome prepareIssuance(const QString& certificateType, ProfileWrite profileWrite = ProfileWrite::Now);

    // Whether issuance checks the rules of today's clients and refuses a certificate that breaks one
    // (CertificateIssuance::ClientRulesCheck).
    using ClientRulesCheck = CertificateIssuance::ClientRulesCheck;
    // What to certify, and how (CertificateIssuance::Request).
    using IssueRequest = CertificateIssuance::Request;
    // Certifies a request with the CA key; `serial` is the new serial as index.txt stores it.
    Outcome issueCertificate(const IssueRequest& request);

    // The rules of today's clients that the certificate `request` would make breaks, one sentence
    // each (empty when none), or the refusal when it cannot be issued at all. Changes nothing.
    Result<QStringList, Outcome> checkClientRules(const IssueRequest& request);
    // The message of an issuance refused for the rules of today's clients; the rules are its details.
    static QString clientRulesRefusal();

    // The warning the CA data window shows when the CA certificate ends 90 days away or less ("" when
    // not; see caCertificateEnd).
    QString caExpiryWarning();

    // A new certificate's common name, validity, folder and extra files (NewCertificateIssuance::Request).
    using NewCertificate = NewCertificateIssuance::Request;
    // A new key pair and request from the saved certificate data with another common name, issued at
    // once. `serial` is the new serial; the key and certificate files are named after the common name.
    Outcome issueNewCertificate(const NewCertificate& request);
    // The file name a common name gives ("www example" -> "www_example"), as the exports make it.
    static QString safeFileName(const QString& commonName, const QString& suffix);

    // --- Renewal: a new certificate from the request kept beside an issued one (same subject, key and
    // requested names), under the profile of the type the old one was issued as.
    // Checks that `serial` can be renewed (listed, not revoked, its request kept) and prepares the
    // issuance as prepareIssuance() does for that type; `days` is the proposed validity.
    Outcome prepareRenewal(const QString& serial, ProfileWrite profileWrite = ProfileWrite::Now);
    // Issues the new certificate for `days` days as issueCertificate() does; `serial` is the new serial.
    // The old certificate stays as it is: revoking it is the caller's choice.
    // `certificateFile` (absolute) gets a copy of the new certificate, as for issueCertificate.
    Outcome renewCertificate(const QString& serial, int days, ClientRulesCheck clientRules = ClientRulesCheck::Refuse,
        const QString& certificateFile = {});
    // The issuance a renewal of `serial` makes, for checkClientRules; nothing when it cannot be renewed.
    std::optional<IssueRequest> renewalRequest(const QString& serial, int days) const;

    // --- Revocation
    // Whether `serial` is in the database as a valid or suspended certificate that has not expired.
    bool isRevocable(const QString& serial) const;
    // Revokes the certificate with the reason word (e.g. "keyCompromise"). The message says whether
    // the database now holds the certificate as revoked.
    Outcome revoke(const QString& serial, const QString& reasonWord);
    // A new revocationslist.crl; the list it replaces is archived in revocations/.
    // `days`: the list's life; none: default_crl_days of openssl_ca.conf.
    Outcome issueRevocationList(std::optional<int> days = std::nullopt);
    // Whether the list should be signed again: none yet, half its life passed, or the database changed
    // since. Fails (Failure) when the list cannot be read.
    RevocationListDue::Check revocationListDue() const;

    // --- Publication over plain HTTP (PublicationAddress): the address certificates issued from now
    // on name for the CA's list, certificate and OCSP responder; nullopt clears it.
    std::optional<PublicationAddress::Setting> publication() const;
    Outcome setPublication(const std::optional<PublicationAddress::Setting>& setting);

    // --- Exports of the pending request's files, named after the saved common name
    // The name exports take, or the refusal to show when openssl_base.conf cannot be read.
    Result<QString, Outcome> exportName() const;
    // Copies temporary/key.pem and temporary/req.pem to temporary/private_key_NAME.pem and
    // temporary/request_NAME.pem.
    Outcome exportKeyAndRequest(const QString& name);
    // temporary/email_keys_NAME.p12 from the last certificate issued, its key and the CA certificate,
    // under `password`.
    Outcome exportPkcs12(const QString& name, const QString& password, Pkcs12Format format = Pkcs12Format::Current);
    // temporary/chain_NAME.pem, readable by all: the last certificate issued, then the CA certificate.
    Outcome exportChain(const QString& name);

    // --- Backup and restore (core/backup/CaBackup.h)
    // The whole working folder in one archive (`archiveFile`, absolute), taken under the operation
    // lock so that it is one moment of the CA; `path` is the archive's.
    Outcome backUp(const QString& archiveFile);
    // The CA of an archive that backUp() wrote, into an empty or new folder (not this CA's), every file
    // checked first.
    Outcome restoreBackup(const QString& archiveFile, const QString& folder);

    // --- The CA trusted on this computer (TrustStores): the window shows itself busy meanwhile; the CA's
    // files are only read.
    TrustStores::Survey trustSurvey(const TrustStores::Request& request);
    TrustStores::Report changeTrust(TrustStores::Action action, const TrustStores::Request& request);

    // --- The register
    // Every certificate of index.txt in database order. Fails (Failure) when it cannot be read.
    QList<CertificateRecord> certificates() const;
    // The end date of the CA certificate (cacert.pem), read without OpenSSL; invalid when there is none.
    // Under another root, the earliest end of the CA certificate and those above it (cachain.pem).
    QDateTime caCertificateEnd() const;
    // What the viewer shows of a certificate or list file of the working folder.
    CertificateFile::Description describe(const QString& relativePath, CertificateFile::Kind kind);
    // The changes to index.txt that issuances and revocations made and checked since the last call,
    // oldest first: the list shows them without reading the database again.
    QList<DatabaseEdit> takeDatabaseEdits() { return std::exchange(m_databaseEdits, {}); }

signals:
    // An operation started (true) or ended (false).
    void busyChanged(bool busy);

private:
    Session& m_session;
    RequestInspection m_requestInspection;
    QList<DatabaseEdit> m_databaseEdits;
    OperationRunner m_runner;
};
