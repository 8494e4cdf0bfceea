#pragma once

#include <QByteArray>
#include <QString>

// OpenSSL's policy_match wants each certificate's country to match the CA certificate's; a CA whose
// certificate names no country has none to match, and OpenSSL would refuse every request. Such a CA
// issues under a copy of its policy in which the country is optional; a CA with a country keeps the
// rule.
namespace CountryPolicy
{

// The section of the copy, appended to a work copy of the configuration and named with -policy.
inline constexpr char section[] = "tessaro_policy_without_country";

// Whether the PEM certificate reads and its subject holds no countryName.
bool lacksCountry(const QByteArray& certificatePem);

// The copy of the policy that `configuration` (a configuration file's text) gives OpenSSL's ca command,
// its section's lines in order with countryName optional, under `section`; "" when that policy does
// not ask for a matching country or cannot be told.
QByteArray withoutCountry(const QByteArray& configuration);

} // namespace CountryPolicy
