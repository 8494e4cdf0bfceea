#pragma once

#include "core/Outcome.h"
#include "core/config/CaData.h"
#include "core/config/ConfWrite.h"
#include "core/config/KeyTypes.h"
#include "core/config/SubjectFields.h"

#include <QString>

struct Session;

// The saves of the two data windows' configuration: the CA data (openssl_ca.conf, the revocation
// addresses into openssl_base.conf too) and the certificate data (openssl_base.conf), each the table
// session.confTable holds as the window loaded it (ConfLoad::load), written back with what was typed.
// The caller holds the operation lock.
namespace ConfigurationSave
{

// What the certificate data window saves.
struct CertificateData {
    QString certificateType; // "Server", "E-mail", "Application" or "Sub-CA": the profile written
    SubjectFields fields; // the subject, with the alternative names
    KeyType keyType;
};

// The CA data but the revocation addresses (CaDataFile::saveAllButAddresses: the addresses, when
// given, are checked) ...
Outcome saveCaData(Session& session, const CaData& data);
// ... then the revocation addresses, into both configuration files (CaDataFile::saveAddresses). The
// window writes them also when the CA data were refused for a missing CA name, as it always did.
Outcome saveRevocationAddresses(Session& session, const QStringList& addresses);
// The certificate data with the profile of their certificate type (a Sub-CA keeps the profile the file
// has); the key type too once they are saved.
Outcome saveCertificateData(Session& session, const CertificateData& data);

// A save's result as the windows show it: "Configuration saved !" (title "Save Configuration",
// information), "Please insert all the required fields !" or the refusal's text (title "Input Data",
// error).
Outcome outcomeOf(const SaveResult& result);
// Whether a save was refused for its missing common name (RequiredFieldMissing).
bool lacksRequiredField(const Outcome& outcome);

} // namespace ConfigurationSave
