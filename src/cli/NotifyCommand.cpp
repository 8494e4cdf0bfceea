// notify-expiring: the desktop notification of the certificates that end soon, as the window sends it.
#include "Command.h"
#include "core/Session.h"
#include "core/database/ExpiryNotice.h"
#include "notify/DesktopNotifier.h"

#include <QDateTime>

namespace Cli
{

namespace
{

// The largest --within the parser accepts, in days; the option's help text quotes it as the upper
// bound.
constexpr int longestNotice = 3650;

ExitStatus notifyExpiring(Context& context, int days)
{
    // The notice is built for the session's folder against the current UTC time; `days` applies to
    // the issued certificates, while the CA certificate is checked against ExpiryNotice::caDays
    // whatever --within says.
    const ExpiryNotice::Notice notice = ExpiryNotice::forFolder(context.session, QDateTime::currentDateTimeUtc(), days);
    // Nothing due ends the run with Done: a message on standard error, nothing on standard output,
    // and no notifier is created.
    if (notice.isEmpty()) {
        printMessage(QStringLiteral("No certificate ends within %1, nor the CA certificate within %2 days: nothing "
                                    "to notify.")
                         .arg(ExpiryNotice::daysText(days))
                         .arg(ExpiryNotice::caDays));
        return Done;
    }
    DesktopNotifier notifier;
    // sendAndWait gives an empty text when the notification went out and a description of the
    // trouble otherwise; that text alone picks between the two endings.
    const QString problem = notifier.sendAndWait(notice.summary, notice.body);
    if (problem.isEmpty()) {
        printMessage(QStringLiteral("Notification sent: %1").arg(notice.summary));
        return Done;
    }
    // No desktop to show it: the notice on standard output, for a log or a mail from cron.
    printMessage(problem);
    printResult(notice.summary + QLatin1Char('\n') + notice.body);
    // Exit status 4 rather than Done or Failed, so a script can tell a printed notice from a sent
    // one.
    return NoDesktop;
}

} // namespace

Command notifyExpiringCommand()
{
    Command command;
    command.name = QStringLiteral("notify-expiring");
    command.synopsis = QStringLiteral("[--within DAYS]");
    command.summary = QStringLiteral("Send a desktop notification when certificates end soon (exit 4 and the notice "
                                     "on standard output when no desktop can show it).");
    command.options = {
        { QStringLiteral("within"),
          QStringLiteral("Certificates that end within DAYS days (1 to %1, default %2); the CA certificate within %3.")
              .arg(longestNotice)
              .arg(ExpiryNotice::certificateDays)
              .arg(ExpiryNotice::caDays),
          QStringLiteral("DAYS") }
    };
    command.parse = [](const QCommandLineParser& parser) {
        // Without --within the window is ExpiryNotice::certificateDays; a given value must be a
        // whole number from 1 to 3650, so --within 0 or --within 4000 is a usage error before the
        // job exists.
        int days = ExpiryNotice::certificateDays;
        if (parser.isSet(QStringLiteral("within"))) {
            const QString text = parser.value(QStringLiteral("within"));
            const std::optional<int> given = wholeNumber(text, 1, longestNotice);
            if (!given)
                return Parsed::wrong(QStringLiteral("Invalid --within '%1': give a whole number of days from 1 to %2.")
                                         .arg(text)
                                         .arg(longestNotice));
            days = *given;
        }
        // `days` is captured by value, because the job runs later with the context it is handed.
        return Parsed::run([days](Context& context) { return notifyExpiring(context, days); });
    };
    return command;
}

} // namespace Cli
