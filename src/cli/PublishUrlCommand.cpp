// publish-url: the address the CA is published at over plain HTTP, seen, set or cleared.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"

namespace Cli
{

namespace
{

// Both the option list and the parser look the options up by these texts, so they are kept in one
// place.
const QString noneOption = QStringLiteral("none");
const QString noOcspOption = QStringLiteral("no-ocsp");

// Only reads the setting: no password is asked and nothing changes.
ExitStatus showPublication(Context& context)
{
    try {
        // publication() may throw Failure; the catch below turns it into Failed with its
        // description on standard error.
        const std::optional<PublicationAddress::Setting> setting = context.ca.publication();
        if (!setting) {
            printMessage(QStringLiteral("No publication URL is set: certificates name no revocation list."));
            return Done;
        }
        // The URL alone goes to standard output so a script can read it; the OCSP note goes to
        // standard error.
        printResult(setting->url);
        if (!setting->ocsp)
            printMessage(QStringLiteral("Certificates name no OCSP responder (--no-ocsp)."));
    } catch (const Failure& failure) {
        return stop(Failed, failure.description());
    }
    return Done;
}

} // namespace

// init --publish-url takes the same address.
QCommandLineOption publishUrlOption()
{
    // init --publish-url uses this same option, so both commands share its name, help text and
    // value name.
    return { QStringLiteral("publish-url"),
        QStringLiteral("The http:// address the CA is published at (the server's --publish listener): certificates issued "
                       "from then on name its revocation list, its certificate and its OCSP responder there."),
        QStringLiteral("URL") };
}

Command publishUrlCommand()
{
    Command command;
    command.name = QStringLiteral("publish-url");
    command.synopsis = QStringLiteral("[URL [--no-ocsp] | --none]");
    command.summary = QStringLiteral("See, set or clear the http:// address the CA is published at; prints it.");
    command.options = {
        { noneOption, QStringLiteral("Clear the address: certificates issued from then on name none.") },
        { noOcspOption, QStringLiteral("Certificates name the revocation list and the CA certificate, but no OCSP "
                                       "responder.") },
    };
    command.arguments = { { QStringLiteral("URL"),
        QStringLiteral("The base address, e.g. http://ca.lan:8080; the files lie under it as /crl/NAME.crl, "
                       "/ca/NAME.crt and /ocsp.") } };
    // The URL may be left out: with neither a URL nor --none the command only shows the current
    // address.
    command.optionalArguments = 1;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        const QStringList positional = parser.positionalArguments();
        const bool none = parser.isSet(noneOption);
        // The order matters: a URL with --none is refused, then --no-ocsp without a URL, then no
        // arguments means show. For example, `publish-url --none --no-ocsp` fails the second
        // check, since there is no positional argument.
        if (none && !positional.isEmpty())
            return Parsed::wrong(QStringLiteral("Give a URL or --none, not both."));
        if (parser.isSet(noOcspOption) && positional.isEmpty())
            return Parsed::wrong(QStringLiteral("--no-ocsp goes with a URL."));
        if (!none && positional.isEmpty())
            return Parsed::run(showPublication);
        std::optional<PublicationAddress::Setting> setting;
        if (!none) {
            QString problem;
            // The address is checked while parsing, so a malformed URL is a usage error and the CA
            // is never touched; checked() fills `problem` with the reason.
            const std::optional<QString> url = PublicationAddress::checked(positional.constFirst(), &problem);
            if (!url)
                return Parsed::wrong(problem);
            // OCSP stays named unless --no-ocsp is given.
            setting = PublicationAddress::Setting { *url, !parser.isSet(noOcspOption) };
        }
        // An empty setting, from --none, clears the address; on success only a set address is
        // printed, so clearing writes nothing to standard output.
        return Parsed::run([setting](Context& context) {
            const Outcome outcome = context.ca.setPublication(setting);
            const ExitStatus status = report(outcome);
            if (status == Done && setting)
                printResult(setting->url);
            return status;
        });
    };
    return command;
}

} // namespace Cli
