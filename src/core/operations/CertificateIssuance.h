#pragma once

#include "core/Outcome.h"
#include "core/database/DatabaseEdit.h"

#include <QList>
#include <QString>

#include <optional>

struct Session;
class RequestInspection;

// The issuance of one certificate: a request certified with the CA key under the profile of its type,
// in one CaTransaction whose journal entry holds the new database line; the request is kept beside
// the certificate for its renewal. A refusal or a failure leaves the configuration and OpenSSL's seed
// file as they were.
namespace CertificateIssuance
{

// Whether issuance checks the rules of today's clients (ClientRules) and refuses a certificate that
// breaks one, or issues it all the same (the user was asked, or said so on the command line).
enum class ClientRulesCheck { Refuse, Ignore };

// The certificate gets the alternative names of its request, the names given here, for a Server
// certificate its common name when that is a host name or an address, for an E-mail certificate
// the subject's e-mail address; no other extension of the request.
struct Request {
    QString certificateType; // "Server", "E-mail" or "Application"
    int days = 0;
    // The PEM request to certify, and where a copy of the certificate goes besides
    // certificates/SERIAL.pem; absolute paths. No request: the window's pending request, and the
    // certificate goes to temporary/cert.cer. A request from a file goes through work files, so the
    // window's files stay as they are; without a certificate file then, no copy is made.
    QString requestFile = {};
    QString certificateFile = {};
    QString alternativeNames = {}; // typed as in the certificate data window
    // A request from a customer is held to the rules of saveCustomerRequest.
    bool fromCustomer = false;
    ClientRulesCheck clientRules = ClientRulesCheck::Refuse;
    // A "Sub-CA" certificate: its path length and the name constraints it adds to the CA's (typed
    // as SubCaIssuance takes them). Its request is always held to the key rules of customers'.
    int pathLength = 0;
    QString permittedNames = {};
    QString excludedNames = {};
    // When given, the certificate's subject in OpenSSL's "/CN=name" form in place of the request's,
    // under the CA's policy that asks for a common name alone: requests made by ACME clients carry
    // no subject of their own, or a bare common name. Built by the caller from checked names only.
    QString subject = {};
};

// The refusal when there is no CA, or one that cannot issue.
Outcome notConfigured();

// Why a certificate cannot be issued for `days` days now, if it cannot.
std::optional<Outcome> refusal(const Session& session, int days);

// The message of an issuance refused for the rules of today's clients; the rules are its details.
QString clientRulesRefusal();

// Certifies the request; `serial` is the new serial as index.txt stores it. The caller holds the
// operation lock. `renewedSerial` is the certificate a renewal renews ("" for none): the journal
// entry then names the renewal and both serials. A checked change of index.txt is added to `edits`.
// Fails (Failure), nothing changed, when the files cannot be read or backed up.
Outcome issue(Session& session, const Request& request, const QString& renewedSerial, RequestInspection& inspection,
    QList<DatabaseEdit>& edits);

} // namespace CertificateIssuance
