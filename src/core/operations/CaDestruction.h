#pragma once

#include "core/Outcome.h"

struct Session;

// The destruction of the CA data: the CA's files go (CaReset) and the database starts again empty, in
// one CaTransaction.
namespace CaDestruction
{

// The caller holds the operation lock. A database that cannot be emptied is said in the warning; the
// CA's files are gone all the same. Fails (Failure), nothing changed, when the files cannot be set
// aside.
Outcome destroy(const Session& session);

} // namespace CaDestruction
