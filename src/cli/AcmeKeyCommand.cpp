// acme-key: the external account binding keys of tessaro-acme.
#include "Command.h"
#include "core/AcmeBindingKeys.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"

namespace Cli
{

Command acmeKeyCommand()
{
    Command command;
    command.name = QStringLiteral("acme-key");
    command.synopsis = QStringLiteral("new");
    command.summary
        = QStringLiteral("Make an external account binding key for tessaro-acme; prints its key id and HMAC key.");
    command.arguments = { { QStringLiteral("ACTION"), QStringLiteral("new: make a key.") } };
    command.parse = [](const QCommandLineParser& parser) {
        // Only the word new is accepted; any other action is a usage error reported at parsing,
        // before anything runs.
        if (parser.positionalArguments().constFirst() != QLatin1String("new"))
            return Parsed::wrong(QStringLiteral("Unknown action '%1': acme-key takes new.")
                                     .arg(parser.positionalArguments().constFirst()));
        return Parsed::run([](Context& context) {
            try {
                // The key is made under the working folder's root. A Failure there becomes a
                // Failed exit with its description, rather than escaping the command.
                const AcmeBindingKeys::Key key = AcmeBindingKeys::create(context.session.folder.root());
                // Two lines are printed, the key id first and the HMAC key second, so a script can
                // read them by position.
                printResult(key.id + QLatin1Char('\n') + key.hmacKey + QLatin1Char('\n'));
                return Done;
            } catch (const Failure& failure) {
                return stop(Failed, failure.description());
            }
        });
    };
    return command;
}

} // namespace Cli
