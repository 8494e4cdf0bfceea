#pragma once

#include "core/config/KeyTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Session;

// The pending certificate request, temporary/req.pem: made by OpenSSL with a new key pair from the
// subject saved in openssl_base.conf, or pasted from a customer.
namespace RequestFiles {

// req: a new key pair, its private key unencrypted in temporary/key.pem, and the request in
// temporary/req.pem, with the subject of openssl_base.conf taken as UTF-8.
QStringList requestArguments();
// The same with another configuration file, key file and request file, relative to the working folder.
// With a key type, the new key pair is of that kind; without one, OpenSSL makes the RSA key of the
// configuration's default_bits.
QStringList requestArguments(const QString& configuration, const QString& key, const QString& request,
    const std::optional<KeyType>& keyType = std::nullopt);

// What a request looks like, shown when a customer's text is blank.
QString helpText();

// Gets the request run ready: removes the old request, so that a request found afterwards is the new
// one, and makes an existing temporary/key.pem readable by its owner only before OpenSSL rewrites it
// (OpenSSL keeps the mode of a file it overwrites). Fails (Failure) when the old request stays.
void prepareRequestRun(const Session& session);

// After the run: temporary/key.pem readable by its owner only.
void protectRequestKey(const Session& session);

// Whether a customer's text holds nothing but spaces (line breaks and tabs count as content).
bool isBlank(const QString& text);

// The file content of a customer's request: the text exactly as the box holds it, its lines
// separated by CR LF, followed by CR LF.
QByteArray customerRequestContent(const QString& text);

// Saves a customer's request as temporary/req.pem, replacing it whole or not at all. Fails (Failure)
// when the file cannot be written.
void saveCustomerRequest(const Session& session, const QString& text);

} // namespace RequestFiles
