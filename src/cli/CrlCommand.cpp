// crl: a new revocation list from the CA database.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"

namespace Cli {

namespace {

// A list lives a week unless --days says otherwise: signed again at half its life (crl --if-due, the
// server), it never goes stale at its clients.
constexpr int usualListDays = 7;

struct Crl {
    int days = usualListDays;
    bool ifDue = false;
};

ExitStatus issueRevocationList(Context& context, const Crl& crl)
{
    // Without a CA key there is nothing to sign the list with: OpenSSL need not be asked.
    if (!context.ca.hasCa())
        return stop(Refused, QStringLiteral("An error has occurred, CA is not configured properly."));
    if (crl.ifDue) {
        try {
            const RevocationListDue::Check due = context.ca.revocationListDue();
            printMessage(due.why);
            if (!due.due)
                return Done;
        } catch (const Failure& failure) {
            printMessage(failure.description());
        }
    }
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    const Outcome outcome = context.ca.issueRevocationList(crl.days);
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
    command.synopsis = QStringLiteral("[--days N] [--if-due]");
    command.summary = QStringLiteral("Issue a new revocation list; prints its path.");
    command.options = {
        { QStringLiteral("days"),
          QStringLiteral("The life of the list in days, 1 to 3650 (default %1).").arg(usualListDays), QStringLiteral("N") },
        { QStringLiteral("if-due"),
          QStringLiteral("Only when the list is due: there is none, half its life has passed, or the CA database "
                         "changed since it was signed; otherwise print why not and change nothing.") },
    };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        Crl crl;
        crl.ifDue = parser.isSet(QStringLiteral("if-due"));
        if (parser.isSet(QStringLiteral("days"))) {
            const QString text = parser.value(QStringLiteral("days"));
            const std::optional<int> days = wholeNumber(text, 1, 3650);
            if (!days)
                return Parsed::wrong(
                    QStringLiteral("Invalid --days '%1': give a whole number of days from 1 to 3650.").arg(text));
            crl.days = *days;
        }
        return Parsed::run([crl](Context& context) { return issueRevocationList(context, crl); });
    };
    return command;
}

} // namespace Cli
