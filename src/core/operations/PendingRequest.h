#pragma once

#include "core/Outcome.h"

#include <QString>

#include <optional>

struct Session;

// The window's pending request (temporary/key.pem, temporary/req.pem): only the window's own files
// change, so no other program waits for them.
namespace PendingRequest
{

// A new key pair (of the saved key type) and request from the saved certificate data
// (openssl_base.conf), with the saved alternative names. Refused when the data have no common name.
Outcome create(const Session& session);

// Why a customer's text cannot be saved before it is read, if it cannot: a blank text.
std::optional<Outcome> customerRefusal(const QString& text);
// A customer's request, pasted as text, becomes the pending request once it is one PEM request whose
// signature verifies, with a key clients accept and names Tessaro issues (RequestSummary); refused
// otherwise, nothing saved. The saved message's details are the request's summary.
Outcome saveCustomer(const Session& session, const QString& text);

} // namespace PendingRequest
