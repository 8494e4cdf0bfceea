#pragma once

#include <QString>

// The three extension values that give a certificate its purpose.
struct Profile {
    QString nsCertType;
    QString keyUsage;
    QString extendedKeyUsage;
};

namespace Profiles {

// The profile of a certificate type, chosen by the exact text of the main window's type box:
// "Server", "E-mail" or "Application". Any other text gives three empty values.
Profile forType(const QString& certificateType);

// The profile a configuration file holds now (its nsCertType, keyUsage and extendedKeyUsage lines):
// saving the certificate data for a type without a profile of its own ("Sub-CA") keeps it.
Profile inFile(const QString& path);

// The profile of the CA certificate. Its key may sign certificates and revocation lists, and it
// allows every purpose of the three certificate profiles, so that each of them verifies. The key usage
// is an RSA key's; a CA key that only signs gets KeyUsages::certificateAuthority(true) when the CA
// certificate is made.
Profile certificateAuthority();

} // namespace Profiles
