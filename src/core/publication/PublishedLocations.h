#pragma once

#include "core/publication/PublicationAddress.h"

#include <QString>

#include <optional>

struct Session;

// What the CA's published files are called, and the addresses a certificate issued now names.
namespace PublishedLocations
{

// The CA's short name (CaShortName) of the folder's CA certificate. Fails (Failure) when the CA
// certificate cannot be read.
QString caShortName(const Session& session);

// The publication setting of the folder; nullopt when none is set. Fails (Failure) when the settings
// file cannot be read.
std::optional<PublicationAddress::Setting> setting(const Session& session);

// The addresses a certificate issued now names; nullopt while no publication URL is set.
std::optional<PublicationAddress::Locations> forIssuance(const Session& session);

} // namespace PublishedLocations
