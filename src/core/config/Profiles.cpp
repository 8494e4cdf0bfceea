/*
 * Supplies the nsCertType, keyUsage and extendedKeyUsage values for each certificate type and for
 * the CA, or reads them from a configuration file through SettingsFile.
 */
#include "core/config/Profiles.h"

#include "core/config/KeyUsages.h"
#include "core/config/SettingsFile.h"

namespace Profiles {

Profile forType(const QString& certificateType)
{
    // Matching is exact and case-sensitive, so "server" or "Server " falls through to the empty
    // profile.
    if (certificateType == QLatin1String("Server"))
        return { QStringLiteral("server"), QStringLiteral("digitalSignature,dataEncipherment,nonRepudiation,keyEncipherment"),
            QStringLiteral("serverAuth") };
    if (certificateType == QLatin1String("E-mail"))
        return { QStringLiteral("client, email"),
            QStringLiteral("digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment"),
            QStringLiteral("clientAuth, emailProtection, 1.3.6.1.4.1.311.20.2.2") };
    if (certificateType == QLatin1String("Application"))
        return { QStringLiteral("client, objsign"), QStringLiteral("keyEncipherment, dataEncipherment"),
            QStringLiteral("codeSigning") };
    // With this empty profile, ConfWrite writes each nsCertType, keyUsage and extendedKeyUsage
    // line the file holds as its key and " = " with nothing after.
    return {};
}

Profile inFile(const QString& path)
{
    return { SettingsFile::value(path, QStringLiteral("nsCertType")), SettingsFile::value(path, QStringLiteral("keyUsage")),
        SettingsFile::value(path, QStringLiteral("extendedKeyUsage")) };
}

Profile certificateAuthority()
{
    // 1.3.6.1.4.1.311.20.2.2 is the smart-card logon purpose of the E-mail profile.
    return { QStringLiteral("sslCA,emailCA,objCA"), KeyUsages::certificateAuthority(false),
        QStringLiteral("serverAuth, clientAuth, emailProtection, codeSigning, 1.3.6.1.4.1.311.20.2.2") };
}

} // namespace Profiles
