// revoke: revokes a certificate of the CA database.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/operations/RevocationReasons.h"

namespace Cli {

namespace {

// OpenSSL's words for the reasons a certificate is revoked for, as the window's list offers them.
const QStringList& reasonWords()
{
    static const QStringList words = RevocationReasons::openSslWords();
    return words;
}

ExitStatus revoke(Context& context, const QString& serial, const QString& reason)
{
    // A certificate that cannot be revoked is refused by the core before the password matters, so
    // nobody is asked for it in vain.
    if (context.ca.isRevocable(serial))
        if (const std::optional<ExitStatus> stopped = context.providePassword())
            return *stopped;
    return report(context.ca.revoke(serial, reason));
}

} // namespace

Command revokeCommand()
{
    Command command;
    command.name = QStringLiteral("revoke");
    command.synopsis = QStringLiteral("SERIAL [--reason REASON]");
    command.summary = QStringLiteral("Revoke a valid or suspended certificate.");
    command.options = {
        { QStringLiteral("reason"),
            QStringLiteral("Why the certificate is revoked: %1 (default: unspecified).")
                .arg(reasonWords().join(QStringLiteral(", "))),
            QStringLiteral("REASON") },
    };
    command.arguments = { { QStringLiteral("SERIAL"),
        QStringLiteral("The certificate's serial number as the CA database and `list` show it, e.g. 01.") } };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        const QString serial = serialArgument(parser.positionalArguments().constFirst());
        QString reason = QStringLiteral("unspecified");
        if (parser.isSet(QStringLiteral("reason"))) {
            reason = parser.value(QStringLiteral("reason"));
            if (!reasonWords().contains(reason))
                return Parsed::wrong(QStringLiteral("Unknown reason '%1': use one of %2.")
                                         .arg(reason, reasonWords().join(QStringLiteral(", "))));
        }
        return Parsed::run([serial, reason](Context& context) { return revoke(context, serial, reason); });
    };
    return command;
}

} // namespace Cli
