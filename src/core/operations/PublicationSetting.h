#pragma once

#include "core/Outcome.h"
#include "core/publication/PublicationAddress.h"

#include <optional>

struct Session;

// Sets or clears the address the CA is published at; certificates issued afterwards name it.
namespace PublicationSetting
{

// The refusal of an address that cannot be kept, before anything is changed.
std::optional<Outcome> refusal(const std::optional<PublicationAddress::Setting>& setting);

// Keeps `setting` in the settings file (nullopt clears it), replaced whole or not at all.
Outcome save(const Session& session, const std::optional<PublicationAddress::Setting>& setting);

} // namespace PublicationSetting
