// crl: a new revocation list from the CA database.
#include "Command.h"
#include "core/CertificateAuthority.h"

namespace Cli {

namespace {

ExitStatus issueRevocationList(Context& context)
{
    // Without a CA key there is nothing to sign the list with: OpenSSL need not be asked.
    if (!context.ca.hasCa())
        return stop(Refused, QStringLiteral("An error has occurred, CA is not configured properly."));
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    const Outcome outcome = context.ca.issueRevocationList();
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(outcome.path);
    return status;
}

} // namespace

Command crlCommand()
{
    Command command;
    command.name = QStringLiteral("crl");
    command.summary = QStringLiteral("Issue a new revocation list; prints its path.");
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser&) { return Parsed::run(issueRevocationList); };
    return command;
}

} // namespace Cli
