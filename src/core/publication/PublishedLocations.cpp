/*
 * Builds the addresses a certificate names from two files of the working folder: the settings file
 * gives the base address, and the CA certificate gives the short name under which the published
 * files are named. forIssuance reads the setting first, so the CA certificate is read only when an
 * address is set.
 */
#include "core/publication/PublishedLocations.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/trust/CaShortName.h"

namespace PublishedLocations
{

QString caShortName(const Session& session)
{
    const QString name = CaShortName::ofFile(session.path(QString::fromLatin1(WorkFiles::caCert)));
    // With an empty name the published files would have no name of their own, so the issuance
    // stops here instead.
    if (name.isEmpty())
        throw Failure(QStringLiteral("The CA certificate (cacert.pem) could not be read: its revocation list cannot be "
                                     "named."));
    return name;
}

std::optional<PublicationAddress::Setting> setting(const Session& session)
{
    return PublicationAddress::fromContent(TextFile::readAll(session.path(QString::fromLatin1(WorkFiles::settings))));
}

std::optional<PublicationAddress::Locations> forIssuance(const Session& session)
{
    const std::optional<PublicationAddress::Setting> published = setting(session);
    if (!published)
        return std::nullopt;
    return PublicationAddress::locations(*published, caShortName(session));
}

} // namespace PublishedLocations
