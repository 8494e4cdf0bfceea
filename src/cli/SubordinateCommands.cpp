// Tessaro as a CA under another root: init --subordinate, install-ca, and renew-ca's request to the
// parent CA.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"

#include <QDir>
#include <QFileInfo>

namespace Cli
{

namespace
{

ExitStatus createSubordinate(Context& context, const QString& requestOut, bool replace,
                             const std::optional<KeyType>& keyType)
{
    if (context.ca.hasCa() && !replace)
        return stop(
            Refused,
            QStringLiteral("A CA already exists in %1: use --replace to replace it and delete every certificate it "
                           "issued.")
                .arg(QDir::toNativeSeparators(context.session.folder.root())));
    if (!context.providePassword())
        return UsageError;
    const Outcome outcome = context.ca.createSubordinateCa(requestOut, keyType);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(requestOut);
    return status;
}

ExitStatus installCa(Context& context, const QString& certificate, const QString& chain)
{
    if (!context.providePassword())
        return UsageError;
    const Outcome outcome = context.ca.installCaCertificate(certificate, chain);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(outcome.value);
    return status;
}

ExitStatus renewSubordinate(Context& context, const QString& requestOut)
{
    if (!context.providePassword())
        return UsageError;
    const Outcome outcome = context.ca.renewSubordinateCa(requestOut);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(requestOut);
    return status;
}

QCommandLineOption requestOutOption()
{
    return { QStringLiteral("request-out"), QStringLiteral("Where the CA request for the parent CA is written (PEM)."),
             QStringLiteral("FILE") };
}

} // namespace

QList<QCommandLineOption> subordinateInitOptions()
{
    return { { QStringLiteral("subordinate"),
               QStringLiteral("Create the CA under another root: its key pair and a CA request for the parent CA, "
                              "whose certificate install-ca then installs.") },
             requestOutOption() };
}

Parsed parseSubordinateInit(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("subordinate")))
        return Parsed::wrong(QStringLiteral("--request-out goes with --subordinate."));
    if (parser.isSet(QStringLiteral("days")))
        return Parsed::wrong(
            QStringLiteral("--days does not go with --subordinate: the parent CA sets the CA certificate's validity."));
    const QString requestOut = parser.value(QStringLiteral("request-out"));
    if (requestOut.isEmpty())
        return Parsed::wrong(QStringLiteral("Missing --request-out: where the CA request is written."));
    QString usageError;
    const std::optional<KeyType> kind = keyType(parser, usageError);
    if (!usageError.isEmpty())
        return Parsed::wrong(usageError);
    const bool replace = parser.isSet(QStringLiteral("replace"));
    return Parsed::run([requestOut = absolutePath(requestOut), replace, kind](Context& context) {
        return createSubordinate(context, requestOut, replace, kind);
    });
}

Command installCaCommand()
{
    Command command;
    command.name = QStringLiteral("install-ca");
    command.synopsis = QStringLiteral("--cert FILE --chain FILE");
    command.summary = QStringLiteral(
        "Install the CA certificate the parent CA issued, with the certificates above it; prints its path.");
    command.options = {
        { QStringLiteral("cert"), QStringLiteral("The CA certificate the parent CA issued (PEM)."),
          QStringLiteral("FILE") },
        { QStringLiteral("chain"),
          QStringLiteral("The certificates above it up to the self-signed root, in any order (PEM)."),
          QStringLiteral("FILE") },
    };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        const QString certificate = parser.value(QStringLiteral("cert"));
        const QString chain = parser.value(QStringLiteral("chain"));
        if (certificate.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --cert: the CA certificate the parent CA issued."));
        if (chain.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --chain: the certificates above it up to the root."));
        return Parsed::run([certificate = absolutePath(certificate), chain = absolutePath(chain)](Context& context) {
            return installCa(context, certificate, chain);
        });
    };
    return command;
}

Command renewCaRequestCommand()
{
    Command command;
    command.name = QStringLiteral("renew-ca");
    command.synopsis = QStringLiteral("--request-out FILE");
    command.summary = QStringLiteral("Under another root: a new CA request for the parent CA (same key); install-ca "
                                     "takes the answer. Prints the request's path.");
    command.options = { requestOutOption() };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        const QString requestOut = parser.value(QStringLiteral("request-out"));
        if (requestOut.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --request-out: where the new CA request is written."));
        return Parsed::run([requestOut = absolutePath(requestOut)](Context& context) {
            return renewSubordinate(context, requestOut);
        });
    };
    return command;
}

} // namespace Cli
