#pragma once

#include "core/Outcome.h"
#include "core/config/KeyTypes.h"
#include "core/operations/CertificateIssuance.h"
#include "core/operations/Pkcs12Export.h"

#include <QString>

#include <functional>
#include <optional>

struct Session;

// A new certificate at once: a new key pair and request from the saved certificate data with another
// common name, issued by the issuance, its key and certificate written in a folder of the user's,
// named after the common name.
namespace NewCertificateIssuance
{

struct Request {
    QString certificateType;
    QString commonName; // replaces the common name of the saved certificate data
    int days = 0;
    QString outputFolder; // absolute; NAME.key and NAME.pem are written there
    std::optional<KeyType> keyType = std::nullopt; // none: the saved key type
    bool writeChain = false; // also NAME.chain.pem: the certificate, then the CA certificate
    QString pkcs12File = {}; // absolute; "" for none: the certificate, its key and the CA certificate
    QString pkcs12Password = {};
    Pkcs12Format pkcs12Format = Pkcs12Format::Current;
    // Typed as in the certificate data window; the saved data's names go with the saved common
    // name and are not taken.
    QString alternativeNames = {};
    CertificateIssuance::ClientRulesCheck clientRules = CertificateIssuance::ClientRulesCheck::Refuse;
};

// The file name a common name gives ("www example" -> "www_example"), as the exports make it.
QString fileName(const QString& commonName, const QString& suffix);

// Why the certificate cannot be made, if it cannot: a common name or names that cannot be used, an
// output folder that cannot be written, or an issuance refused.
std::optional<Outcome> refusal(const Session& session, const Request& request);

// The issuance of a request, with its own journal entry.
using IssueCertificate = std::function<Outcome(const CertificateIssuance::Request&)>;

// Makes the key pair and request, has `issueCertificate` certify it and writes the files. `serial` is
// the serial; a certificate issued whose files could not all be written fails with its serial. The
// caller holds the operation lock.
Outcome issue(const Session& session, const Request& request, const IssueCertificate& issueCertificate);

} // namespace NewCertificateIssuance
