#pragma once

#include "core/Outcome.h"

#include <optional>

struct Session;

// The issue of a new revocation list: revocationslist.crl signed anew from the database, the list it
// replaces archived in revocations/ under the time of its replacement, in one CaTransaction. A refusal
// or a failure leaves the configuration and OpenSSL's seed file as they were.
namespace RevocationListIssue
{

// The caller holds the operation lock. `path` is the path of the new list. Fails (Failure), nothing
// changed, when the files cannot be backed up.
// `days` is the list's life (-crldays); none: the configuration's default_crl_days.
Outcome issue(const Session& session, std::optional<int> days = std::nullopt);

} // namespace RevocationListIssue
