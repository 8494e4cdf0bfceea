/*
 * Provides the shared pieces of the command-line commands: the run context with its CA password,
 * asked for only once, the full list of commands, option builders with their parsers, and helpers
 * that turn parsed values and outcomes into exit statuses. Parsers report problems through a
 * usageError out parameter, or through a Parsed that stops when run, and leave the caller to act
 * on them. Issuance preparation runs before the password is asked for, so a missing CA is refused
 * first.
 */
#include "Command.h"

#include "terminal/PasswordInput.h"
#include "core/CertificateAuthority.h"
#include "core/issuance/AlternativeNames.h"
#include "core/issuance/ClientRules.h"
#include "core/Session.h"
#include "core/database/CaDatabase.h"
#include "core/operations/CaKeyPassword.h"

#include <QDir>
#include <QFileInfo>

namespace Cli {

Context::Context(Session& workSession, CertificateAuthority& authority, std::optional<QString> password)
    : session(workSession)
    , ca(authority)
    , m_password(std::move(password))
{
}

// Settles the password at most once per context. A password given at construction is used as it
// is; otherwise the terminal is asked on the first call. Later calls reuse that result, including
// a refusal to give one, which yields UsageError every time. The CA-key check runs only on the
// first call and only when checksPassword is set. Its refusal becomes the exit status, and nullopt
// means the command may go on.
std::optional<ExitStatus> Context::providePassword()
{
    const bool firstTime = !m_provided;
    if (!m_provided && !m_password)
        m_password = PasswordInput::ask(QStringLiteral("CA key password: "));
    m_provided = true;
    if (!m_password) {
        printMessage(QStringLiteral("No CA key password was given."));
        return UsageError;
    }
    // Like the password window, the password counts without blanks around it.
    session.caPassword = m_password->trimmed();
    if (checksPassword && firstTime)
        if (const std::optional<Outcome> wrong = CaKeyPassword::refusal(session))
            return report(*wrong);
    return std::nullopt;
}

// Each call builds all nineteen commands anew, in this order.
QList<Command> commands()
{
    return { initCommand(), issueCommand(), newCommand(), revokeCommand(), renewCommand(), crlCommand(), publishUrlCommand(), listCommand(),
        showCommand(), importCaCommand(), renewCaCommand(), installCaCommand(), backupCommand(), restoreCommand(),
        notifyExpiringCommand(), logCommand(), acmeKeyCommand(), trustCommand(), exportCaCommand() };
}

QCommandLineOption typeOption()
{
    return { QStringLiteral("type"),
        QStringLiteral("The certificate's type and profile: server, email or application (issue: also subca, a "
                       "CA's request certified as a Sub-CA)."),
        QStringLiteral("TYPE") };
}

QCommandLineOption validityOption()
{
    return { QStringLiteral("days"),
        QStringLiteral("The validity in days, %1 to %2 (default: the default_days of "
                       "configurations/openssl_base.conf, for a server certificate at most %3, and never past the "
                       "CA certificate's end).")
            .arg(shortestValidity)
            .arg(longestValidity)
            .arg(ClientRules::longestServerValidity),
        QStringLiteral("N") };
}

QCommandLineOption keyTypeOption(const QString& defaultSource)
{
    return { QStringLiteral("key-type"),
        QStringLiteral("The kind of the new key pair: %1 (default: the key type saved in %2).")
            .arg(KeyTypes::names().join(QStringLiteral(", ")), defaultSource),
        QStringLiteral("KIND") };
}

// An absent --key-type gives nullopt with no error. An unknown word gives nullopt and sets
// usageError, so callers tell the two cases apart by usageError.
std::optional<KeyType> keyType(const QCommandLineParser& parser, QString& usageError)
{
    if (!parser.isSet(QStringLiteral("key-type")))
        return std::nullopt;
    const QString word = parser.value(QStringLiteral("key-type"));
    const std::optional<KeyType> kind = KeyTypes::fromName(word);
    if (!kind)
        usageError = QStringLiteral("Unknown key type '%1': use %2.")
                         .arg(word, KeyTypes::names().join(QStringLiteral(", ")));
    return kind;
}

QCommandLineOption alternativeNamesOption()
{
    return { QStringLiteral("san"),
        QStringLiteral("Alternative names added to the certificate's: host names (*.example.org too), IP addresses, "
                       "e-mail addresses and URIs, separated by commas or blanks."),
        QStringLiteral("LIST") };
}

QCommandLineOption ignoreClientRulesOption()
{
    return { QStringLiteral("ignore-client-rules"),
        QStringLiteral("Issue a certificate that breaks a rule of today's clients (a server certificate without a "
                       "host name, valid over %1 days, an RSA key under %2 bits, an end after the CA's).")
            .arg(ClientRules::longestServerValidity)
            .arg(ClientRules::shortestRsaKey) };
}

// Only the refusal from parsing the --san list matters here. It is turned into a Parsed that stops
// with Refused when run, so it is reported at run time like the other refusals.
std::optional<Parsed> alternativeNamesRefused(const QCommandLineParser& parser)
{
    const QString refusal = AlternativeNames::parse(parser.value(QStringLiteral("san"))).refusal;
    if (refusal.isEmpty())
        return std::nullopt;
    return Parsed::run(
        [refusal](Context&) { return stop(Refused, refusal + QStringLiteral(" No certificate was issued.")); });
}

ExitStatus reportIssuance(const Outcome& outcome)
{
    const ExitStatus status = report(outcome);
    // The hint is added only when the outcome's message equals the client-rules refusal exactly.
    if (outcome.message == CertificateAuthority::clientRulesRefusal())
        printMessage(QStringLiteral("Give --ignore-client-rules to issue it all the same."));
    return status;
}

// Maps command-line words to the type names used elsewhere; for example, email gives E-mail. subca
// is mapped too, though the messages of the parser overload below list only the first three words.
std::optional<QString> certificateType(const QString& word)
{
    if (word == QLatin1String("server"))
        return QStringLiteral("Server");
    if (word == QLatin1String("email"))
        return QStringLiteral("E-mail");
    if (word == QLatin1String("application"))
        return QStringLiteral("Application");
    if (word == QLatin1String("subca"))
        return QStringLiteral("Sub-CA");
    return std::nullopt;
}

// --type is required: an absent option and an unknown word both give nullopt with usageError set.
std::optional<QString> certificateType(const QCommandLineParser& parser, QString& usageError)
{
    if (!parser.isSet(QStringLiteral("type"))) {
        usageError = QStringLiteral("Missing --type: server, email or application.");
        return std::nullopt;
    }
    const QString word = parser.value(QStringLiteral("type"));
    const std::optional<QString> type = certificateType(word);
    if (!type)
        usageError = QStringLiteral("Unknown certificate type '%1': use server, email or application.").arg(word);
    return type;
}

// Accepts only ASCII digits, at most nine of them, so toInt cannot overflow an int; the range is
// checked afterwards. For example "0365" gives 365, while "+5", "-1", " 5" and an empty text are
// refused.
std::optional<int> wholeNumber(const QString& text, int lowest, int highest)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int number = text.toInt();
    if (number < lowest || number > highest)
        return std::nullopt;
    return number;
}

// Like keyType: nullopt with no error when --days is absent, and nullopt with usageError when the
// text is not a whole number in range.
std::optional<int> validity(const QCommandLineParser& parser, QString& usageError)
{
    if (!parser.isSet(QStringLiteral("days")))
        return std::nullopt;
    const QString text = parser.value(QStringLiteral("days"));
    const std::optional<int> days = wholeNumber(text, shortestValidity, longestValidity);
    if (!days)
        usageError = QStringLiteral("Invalid --days '%1': give a whole number of days from %2 to %3.")
                         .arg(text)
                         .arg(shortestValidity)
                         .arg(longestValidity);
    return days;
}

ExitStatus caAlreadyThere(const Context& context)
{
    return stop(Refused,
        QStringLiteral("A CA already exists in %1: use --replace to replace it and delete every certificate it issued.")
            .arg(QDir::toNativeSeparators(context.session.folder.root())));
}

// Uses the database's canonical form of a typed serial when there is one. If canonicalization
// yields nothing, or the text is longer than 64 characters, the text is kept exactly as typed.
QString serialArgument(const QString& typed)
{
    const QByteArray canonical = CaDatabase::canonicalSerial(typed.toLatin1());
    return canonical.isEmpty() || typed.size() > 64 ? typed : QString::fromLatin1(canonical);
}

// A relative path is resolved against the current directory, and its . and .. parts are cleaned
// away.
QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

ExitStatus prepareIssuance(Context& context, const QString& certificateType, std::optional<int>& days)
{
    // Run also when the validity is given: it refuses without a CA before the password is asked for.
    // The type's profile is written by the issuance, so that a refusal leaves the file as it was.
    return settleValidity(
        context.ca.prepareIssuance(certificateType, CertificateAuthority::ProfileWrite::AtIssuance), days);
}

// A failed preparation is reported as it stands. A given --days wins. Otherwise the proposed days
// must lie in range, and a missing proposal counts as 0, so it is refused. For example, a proposed
// 365 within range sets days to 365.
ExitStatus settleValidity(const Outcome& prepared, std::optional<int>& days)
{
    if (!prepared.done())
        return report(prepared);
    if (days)
        return Done;
    const int proposed = prepared.days.value_or(0);
    if (proposed < shortestValidity || proposed > longestValidity)
        return stop(Refused,
            QStringLiteral("The validity proposed by configurations/openssl_base.conf, '%1', is not a number of "
                           "days from %2 to %3: give one with --days.")
                .arg(proposed)
                .arg(shortestValidity)
                .arg(longestValidity));
    days = proposed;
    return Done;
}

} // namespace Cli
