/*
 * Validates the OpenSSL installation folder and stores it as the openssl_root value in the
 * settings file.
 */
#include "core/operations/OpenSslRootSetting.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/SettingsFile.h"

#include <algorithm>

namespace OpenSslRootSetting
{

// Returns a refusal as soon as any character is of category Other_Control, such as a tab or
// newline. Any other text passes, including an empty one.
std::optional<Outcome> refusal(const QString& root)
{
    // A line break would add a line to the settings file; no directory name holds a control character.
    if (std::any_of(root.begin(), root.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return Outcome::refusal(QStringLiteral("The OpenSSL installation directory cannot hold a line break, a tab or "
                                               "another control character: please type it again without one. Nothing "
                                               "was saved."),
            Outcome::Tone::Error, QStringLiteral("Openssl Dir"));
    return std::nullopt;
}

// A Failure while writing becomes a plain-toned failure with the Failure's description. A success
// carries no message.
Outcome save(const Session& session, const QString& root)
{
    try {
        SettingsFile::setValue(
            session.path(QString::fromLatin1(WorkFiles::settings)), QStringLiteral("openssl_root"), root);
    } catch (const Failure& failure) {
        return Outcome::failure(failure.description()).withTone(Outcome::Tone::Plain);
    }
    return Outcome::success({});
}

} // namespace OpenSslRootSetting
