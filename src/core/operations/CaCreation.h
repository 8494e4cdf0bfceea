#pragma once

#include "core/Outcome.h"
#include "core/config/KeyTypes.h"

#include <QString>

#include <optional>

struct Session;

// A new CA from the saved CA data (openssl_ca.conf), its key encrypted with the session's CA key
// password. The old CA, its certificates and lists are set aside in one CaTransaction and deleted only
// once the new key and certificate are made and checked.
namespace CaCreation
{

// Why no CA can be made now, if none can: no CA key password, or CA data without a usable name.
std::optional<Outcome> refusal(const Session& session);

// Makes the CA valid for `days` days (passed to OpenSSL as given), its key of `keyType`. The caller
// holds the operation lock. `path` is the path of the CA certificate.
Outcome create(const Session& session, const QString& days, const KeyType& keyType);

} // namespace CaCreation
