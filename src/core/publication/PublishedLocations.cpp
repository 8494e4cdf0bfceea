#include "core/publication/PublishedLocations.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/openssl/OpenSsl.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace PublishedLocations
{

namespace
{

constexpr int shortNameDigits = 16;

ProcessResult certificateOutput(const Session& session, const QStringList& options)
{
    const ProcessResult result = OpenSsl::run(session,
        QStringList { QStringLiteral("x509"), QStringLiteral("-in"), QString::fromLatin1(WorkFiles::caCert),
            QStringLiteral("-noout") }
            + options);
    if (!result.succeeded())
        throw Failure(QStringLiteral("The CA certificate could not be read: %1").arg(result.failureDetail()));
    return result;
}

} // namespace

QString caShortName(const Session& session)
{
    const ProcessResult identifier = certificateOutput(session, { QStringLiteral("-ext"), QStringLiteral("subjectKeyIdentifier") });
    const QRegularExpressionMatch hex
        = QRegularExpression(QStringLiteral("Subject Key Identifier:\\s*\\n\\s*([0-9A-Fa-f:]+)"))
              .match(QString::fromLatin1(identifier.output));
    QString digits = hex.hasMatch() ? hex.captured(1).remove(QLatin1Char(':')) : QString();
    if (digits.size() < shortNameDigits) {
        // Without an identifier: the hash of the public key, as `subjectKeyIdentifier = hash` would be
        // near to, and as stable across a renewal of the CA certificate.
        const QByteArray publicKey = certificateOutput(session, { QStringLiteral("-pubkey") }).output;
        QByteArray base64;
        for (const QByteArray& line : publicKey.split('\n'))
            if (!line.startsWith("-----"))
                base64 += line.trimmed();
        digits = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha1).toHex());
    }
    return digits.left(shortNameDigits).toLower();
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
