/*
 * Checks and stores the CA's publication address in the settings file. refusal() runs the URL
 * check without keeping anything. save() keeps the form of the URL that the check returns,
 * rewrites the settings text with it (or without any address when cleared), and says what later
 * certificates will name.
 */
#include "core/operations/PublicationSetting.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"

namespace PublicationSetting
{

std::optional<Outcome> refusal(const std::optional<PublicationAddress::Setting>& setting)
{
    QString problem;
    // A cleared setting (nullopt) is never refused; only a URL that PublicationAddress::checked
    // rejects is refused, with its reason.
    if (setting && !PublicationAddress::checked(setting->url, &problem))
        return Outcome::refusal(problem, Outcome::Tone::Error);
    return std::nullopt;
}

Outcome save(const Session& session, const std::optional<PublicationAddress::Setting>& setting)
{
    std::optional<PublicationAddress::Setting> kept = setting;
    if (kept)
        kept->url = *PublicationAddress::checked(kept->url, nullptr);
    const QString settings = session.path(QString::fromLatin1(WorkFiles::settings));
    TextFile::replaceContent(settings, PublicationAddress::withSetting(TextFile::readAll(settings), kept));
    if (!kept)
        return Outcome::success(QStringLiteral("The CA is no longer published: certificates issued from now on name "
                                               "no publication address."));
    return Outcome::success(
        QStringLiteral("Certificates issued from now on name the CA's revocation list%1 under %2.")
            .arg(kept->ocsp ? QStringLiteral(", certificate and OCSP responder") : QStringLiteral(" and certificate"),
                kept->url));
}

} // namespace PublicationSetting
