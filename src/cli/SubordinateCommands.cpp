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

// Both paths were made absolute while parsing; the password is asked before installCaCertificate
// runs.
ExitStatus installCa(Context& context, const QString& certificate, const QString& chain)
{
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    const Outcome outcome = context.ca.installCaCertificate(certificate, chain);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(outcome.path);
    return status;
}

ExitStatus renewSubordinate(Context& context, const QString& requestOut)
{
    // The password comes first; renewSubordinateCa then writes the new CA request to `requestOut`.
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    const Outcome outcome = context.ca.renewSubordinateCa(requestOut);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(requestOut);
    return status;
}

} // namespace

// Shared by init --subordinate and renew-ca --request-out, so both name the request file the same
// way.
QCommandLineOption caRequestOutOption()
{
    return { QStringLiteral("request-out"), QStringLiteral("Where the CA request for the parent CA is written (PEM)."),
             QStringLiteral("FILE") };
}

QList<QCommandLineOption> subordinateInitOptions()
{
    // The --subordinate flag together with the file the CA request is written to.
    return { { QStringLiteral("subordinate"),
               QStringLiteral("Create the CA under another root: its key pair and a CA request for the parent CA, "
                              "whose certificate install-ca then installs.") },
             caRequestOutOption() };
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
        // value() is empty for an absent option, so a missing --cert and an empty --cert "" are
        // refused alike; --cert is checked before --chain.
        const QString certificate = parser.value(QStringLiteral("cert"));
        const QString chain = parser.value(QStringLiteral("chain"));
        if (certificate.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --cert: the CA certificate the parent CA issued."));
        if (chain.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --chain: the certificates above it up to the root."));
        // Both paths are resolved in the capture, while parsing, before the job runs.
        return Parsed::run([certificate = absolutePath(certificate), chain = absolutePath(chain)](Context& context) {
            return installCa(context, certificate, chain);
        });
    };
    return command;
}

Job renewSubordinateJob(const QString& requestOut)
{
    // The job renew-ca's parse returns for --request-out.
    return [requestOut](Context& context) { return renewSubordinate(context, requestOut); };
}

} // namespace Cli
