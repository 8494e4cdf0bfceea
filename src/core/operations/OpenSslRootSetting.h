#pragma once

#include "core/Outcome.h"

#include <optional>

struct Session;

// The folder OpenSSL is installed in (File > Config > OpenSSL Path), kept in the settings file.
namespace OpenSslRootSetting
{

// The refusal of a folder that cannot be kept, before anything is changed.
std::optional<Outcome> refusal(const QString& root);

// Keeps `root`; failed, nothing changed, when the settings file cannot be written.
Outcome save(const Session& session, const QString& root);

} // namespace OpenSslRootSetting
