#pragma once

#include "core/Result.h"
#include "core/config/ConfWrite.h"
#include "core/config/KeyTypes.h"
#include "core/config/SubjectFields.h"
#include "core/issuance/NameConstraints.h"

#include <QString>
#include <QStringList>
#include <optional>

struct Session;

// The CA data (openssl_ca.conf): the subject of the CA certificate, its key type, the revocation
// addresses and the name constraints, as the CA data window edits them and `init --subject` gives them.
struct CaData {
    SubjectFields subject;
    std::optional<KeyType> keyType = std::nullopt; // none: as saved
    // The CA revocation address, the revocation address and the CRL distribution point; none: as saved.
    std::optional<QStringList> addresses = std::nullopt;
    // As typed (NameConstraints::parse); saved as NameConstraints::join gives them.
    QString permittedNames = {};
    QString excludedNames = {};
};

namespace CaDataFile
{

// The keys of the revocation addresses, in the order of CaData::addresses.
QStringList addressKeys();

// The typed lists of name constraints saved with the CA data ("" when none are saved). Fail (Failure)
// when the file cannot be read.
QString permittedNames(const Session& session);
QString excludedNames(const Session& session);

// The name constraints the next CA certificate gets from the saved lists (forCaCertificate). Fails
// (Failure) when the file cannot be read or a saved list does not read.
NameConstraintSet savedConstraints(const Session& session);

// Saves the CA data as the CA data window does; session.confTable must hold openssl_ca.conf as loaded
// (ConfLoad::load). Refused with nothing written: an address or a constraint list that cannot be
// saved as typed, then the refusals of ConfWrite::save. When saved, the key type and the constraint
// lists are written too; the addresses are written to both configuration files unless refused (also
// when the common name is missing, as the window always did). Fails (Failure) when a file cannot be
// written.
SaveResult save(Session& session, const CaData& data);
// The two steps of save(), for the window, which shows the first one's outcome before the addresses
// are written: everything but the addresses (the addresses, when given, are checked) ...
SaveResult saveAllButAddresses(Session& session, const CaData& data);
// ... then the addresses, into both configuration files (RevocationAddresses: an empty one gives no
// certificate a revocation address).
void saveAddresses(const Session& session, const QStringList& addresses);

// The saved CA name (commonName_default of openssl_ca.conf, as the window shows it); "" when none was
// saved. Fails (Failure) when the file cannot be read.
QString savedCommonName(const Session& session);
// Why no CA can be made of the saved CA data: they hold no CA name. "" when they do, or when the file
// cannot be read (the OpenSSL run that reads it then says so).
QString nameRefusal(const Session& session);

// The subject fields of a subject in OpenSSL's form, "/C=GB/O=Home/CN=Home Root CA": attributes C, O,
// OU, CN and emailAddress, "\" escaping the next character ("\/" a slash), UTF-8 kept as given. The
// common name is required. Fails saying what is wrong.
Result<SubjectFields> readSubject(const QString& text);

// Gives the certificate data (openssl_base.conf) the CA data's country, which OpenSSL's policy wants
// the same in each certificate as in the CA's. Nothing when the CA data hold no country. Fails
// (Failure) when a file cannot be read or written.
void alignCertificateCountry(const Session& session);

} // namespace CaDataFile
