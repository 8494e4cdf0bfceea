/*
 * Builds the arguments of OpenSSL's pkcs12 export, with the password read from standard input. The
 * Compatible format appends the older PBE and MAC algorithm options after the common ones.
 */
#include "core/operations/Pkcs12Export.h"

namespace Pkcs12Export {

QStringList arguments(const QString& out, const QString& certificate, const QString& key,
    const QString& caCertificate, Pkcs12Format format)
{
    QStringList arguments { QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-passout"),
        QStringLiteral("stdin"), QStringLiteral("-out"), out, QStringLiteral("-in"), certificate,
        QStringLiteral("-inkey"), key, QStringLiteral("-certfile"), caCertificate };
    // Current appends nothing, leaving the protection to OpenSSL's own defaults.
    if (format == Pkcs12Format::Compatible)
        arguments << QStringLiteral("-keypbe") << QStringLiteral("PBE-SHA1-3DES") << QStringLiteral("-certpbe")
                  << QStringLiteral("PBE-SHA1-3DES") << QStringLiteral("-macalg") << QStringLiteral("sha1");
    return arguments;
}

} // namespace Pkcs12Export
