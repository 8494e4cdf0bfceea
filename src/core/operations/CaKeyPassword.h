#pragma once

#include "core/Outcome.h"

#include <optional>

struct Session;

// The CA key password is checked once, before any operation that signs with the CA key runs OpenSSL
// with it: a wrong password is said as such, and nothing is changed.
namespace CaKeyPassword {

// The text every face shows for a password that does not open the CA key.
QString wrongMessage();

// The refusal when session.caPassword does not open the CA key; nothing when it does, and when there
// is no CA key to open or OpenSSL cannot tell (the operation then runs and fails as it would).
std::optional<Outcome> refusal(const Session& session);

} // namespace CaKeyPassword
