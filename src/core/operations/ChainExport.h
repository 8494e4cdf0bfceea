#pragma once

#include "core/Outcome.h"

struct Session;

// The last issued certificate and the CA certificate above it, as temporary/chain_NAME.pem.
namespace ChainExport
{

Outcome write(const Session& session, const QString& name);

} // namespace ChainExport
