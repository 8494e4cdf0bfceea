// renew-ca: the CA certificate issued again by the CA key.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/operations/CaRenewal.h"

namespace Cli
{

Command renewCaCommand()
{
    Command command;
    command.name = QStringLiteral("renew-ca");
    // --days and --request-out exclude each other: the first issues the CA certificate again here,
    // the second writes a request for the parent CA.
    command.synopsis = QStringLiteral("[--days N] | --request-out FILE");
    command.summary = QStringLiteral(
        "Issue the CA certificate again with the CA key (same subject and extensions); prints the old one's archive. "
        "Under another root: a new CA request for the parent CA instead, for install-ca.");
    command.options = {
        { QStringLiteral("days"),
          QStringLiteral("The validity of the new CA certificate in days, 1 to %1 (default: %2).")
              .arg(CaRenewal::longestValidity)
              .arg(CaRenewal::usualValidity),
          QStringLiteral("N") },
        caRequestOutOption(),
    };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        // With --request-out the job is renewSubordinateJob, and the path is made absolute while
        // parsing, before any password is asked.
        if (parser.isSet(QStringLiteral("request-out"))) {
            if (parser.isSet(QStringLiteral("days")))
                return Parsed::wrong(QStringLiteral(
                    "--days does not go with --request-out: the parent CA sets the CA certificate's validity."));
            const QString requestOut = parser.value(QStringLiteral("request-out"));
            // An empty value, such as --request-out "", is refused as missing.
            if (requestOut.isEmpty())
                return Parsed::wrong(QStringLiteral("Missing --request-out: where the new CA request is written."));
            return Parsed::run(renewSubordinateJob(absolutePath(requestOut)));
        }
        // The default validity is CaRenewal::usualValidity; a given --days must lie between 1 and
        // CaRenewal::longestValidity.
        int days = CaRenewal::usualValidity;
        if (parser.isSet(QStringLiteral("days"))) {
            const QString text = parser.value(QStringLiteral("days"));
            const std::optional<int> given = wholeNumber(text, 1, CaRenewal::longestValidity);
            if (!given)
                return Parsed::wrong(QStringLiteral("Invalid --days '%1': give a whole number of days from 1 to %2.")
                                         .arg(text)
                                         .arg(CaRenewal::longestValidity));
            days = *given;
        }
        return Parsed::run([days](Context& context) {
            // Checked before the password, so a folder without a CA is refused with Refused and
            // nobody is prompted.
            if (!context.ca.hasCa())
                return stop(Refused, QStringLiteral("There is no CA certificate to renew: create the CA first."));
            // providePassword yields a status only when it stops the run; an empty optional means
            // the key can be used.
            if (const std::optional<ExitStatus> stopped = context.providePassword())
                return *stopped;
            const Outcome outcome = context.ca.renewCaCertificate(days);
            const ExitStatus status = report(outcome);
            // Only on success does outcome.path go to standard output; the summary calls it the
            // old certificate's archive.
            if (status == Done)
                printResult(outcome.path);
            return status;
        });
    };
    return command;
}

} // namespace Cli
