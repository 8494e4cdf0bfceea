#pragma once

#include "core/Outcome.h"

#include <QString>

struct Session;

// The export of the pending request's files: temporary/key.pem and temporary/req.pem copied to
// temporary/private_key_NAME.pem (owner-only) and temporary/request_NAME.pem.
namespace KeyAndRequestExport
{

// A copy that fails does not keep the other one from being made.
Outcome copy(const Session& session, const QString& name);

} // namespace KeyAndRequestExport
