// trust: the CA trusted on this computer (the system store, the user's NSS databases, the JDKs' stores),
// and export-ca: its certificate in a file for other computers and phones.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/trust/TrustAnchor.h"

#include <QCoreApplication>
#include <QDir>

namespace Cli
{

namespace
{

// The order here is the order the parser reads the options in; each word serves as the option name
// and as the first column of status.
const QList<QPair<QString, TrustStore::Kind>> storeOptions {
    { QStringLiteral("system"), TrustStore::Kind::System },
    { QStringLiteral("nss"), TrustStore::Kind::Nss },
    { QStringLiteral("java"), TrustStore::Kind::Java },
};

QString kindWord(TrustStore::Kind kind)
{
    // A linear search over the three entries; a kind that is not listed gives an empty word.
    for (const auto& [word, each] : storeOptions) {
        if (each == kind)
            return word;
    }
    return {};
}

// One line a store: its kind, its location and what it holds, separated by tabs.
ExitStatus printStatus(Context& context, const TrustStores::Request& request)
{
    // request.kinds may be empty when no store option was given.
    const TrustStores::Survey survey = context.ca.trustSurvey(request);
    // A refusal from the core ends status before any line is printed.
    if (survey.refusal)
        return report(*survey.refusal);
    // Finding no store is only a message: the status stays Done and standard output stays empty.
    if (survey.stores.isEmpty())
        printMessage(QStringLiteral("No trust store was found on this computer."));
    ExitStatus status = Done;
    for (const TrustStores::StoreStatus& store : survey.stores) {
        // Each line is the kind word, the location with native separators and the state word,
        // separated by tabs; a state that could not be read prints as unknown.
        printResult(QStringLiteral("%1\t%2\t%3")
                        .arg(kindWord(store.store.kind), QDir::toNativeSeparators(store.store.location),
                             store.state ? TrustStore::stateWord(*store.state) : QStringLiteral("unknown")));
        // A store whose state could not be read still gets its line. Its problem goes to standard
        // error, split like show's: the first line as the message, the rest as details. Any such
        // store makes the exit status Failed, while the other stores are still listed.
        if (!store.state) {
            const qsizetype lineEnd = store.problem.indexOf(QLatin1Char('\n'));
            printMessage(store.problem.left(lineEnd), lineEnd < 0 ? QString() : store.problem.mid(lineEnd + 1));
            status = Failed;
        }
    }
    return status;
}

ExitStatus change(Context& context, TrustStores::Action action, const TrustStores::Request& request)
{
    // changeTrust acts on the requested kinds; each store's message and details then go to
    // standard error, one message per store.
    const TrustStores::Report result = context.ca.changeTrust(action, request);
    if (result.refusal)
        return report(*result.refusal);
    for (const TrustStores::StoreResult& store : result.stores)
        printMessage(store.message, store.details);
    // A command that needs root is not run here: it is printed as the details under "Run as
    // root:", on standard error.
    if (!result.rootCommand.isEmpty())
        printMessage(QStringLiteral("Run as root:"), result.rootCommand);
    // The exit status comes from the report's own status(), mapped like any outcome's.
    return exitStatusOf(result.status());
}

} // namespace

Command trustCommand()
{
    Command command;
    command.name = QStringLiteral("trust");
    command.synopsis = QStringLiteral("install|uninstall|status [--system] [--nss] [--java]");
    command.summary = QStringLiteral(
        "Trust the CA on this computer (its root under another root): the system store, the NSS databases, the "
        "Java trust stores.");
    command.options = {
        { QStringLiteral("system"),
          QStringLiteral("The system store: /usr/local/share/ca-certificates and update-ca-certificates (root "
                         "only).") },
        { QStringLiteral("nss"),
          QStringLiteral("Your NSS databases: Chromium's ~/.pki/nssdb and each Firefox profile, trusted for TLS "
                         "servers (certutil).") },
        { QStringLiteral("java"),
          QStringLiteral("The trust store of each JDK in /usr/lib/jvm and $JAVA_HOME (keytool).") },
    };
    command.arguments = {
        { QStringLiteral("install|uninstall|status"),
          QStringLiteral("install puts the CA certificate into every store given (none given: every store found), "
                         "uninstall takes out what install put there, status prints each store and what it holds.") }
    };
    command.parse = [](const QCommandLineParser& parser) {
        const QString action = parser.positionalArguments().constFirst();
        TrustStores::Request request;
        // The request carries this executable's own path along with the chosen kinds.
        request.program = QCoreApplication::applicationFilePath();
        // Any combination of --system, --nss and --java is allowed; none leaves the kinds empty,
        // which install reads as every store found.
        for (const auto& [word, kind] : storeOptions) {
            if (parser.isSet(word))
                request.kinds << kind;
        }
        // The store options are collected before the action is matched, so they apply to all three
        // actions; the match is exact and case-sensitive.
        if (action == QLatin1String("status"))
            return Parsed::run([request](Context& context) { return printStatus(context, request); });
        if (action == QLatin1String("install"))
            return Parsed::run(
                [request](Context& context) { return change(context, TrustStores::Action::Install, request); });
        if (action == QLatin1String("uninstall"))
            return Parsed::run(
                [request](Context& context) { return change(context, TrustStores::Action::Uninstall, request); });
        // Anything else, such as "Install", is a usage error.
        return Parsed::wrong(QStringLiteral("Unknown action '%1': use install, uninstall or status.").arg(action));
    };
    return command;
}

Command exportCaCommand()
{
    Command command;
    command.name = QStringLiteral("export-ca");
    command.synopsis = QStringLiteral("[--der] --out FILE");
    command.summary = QStringLiteral(
        "Write the CA certificate (its root under another root) for other computers and phones; prints FILE.");
    command.options = {
        { QStringLiteral("out"), QStringLiteral("The file to write; one already there is replaced."),
          QStringLiteral("FILE") },
        { QStringLiteral("der"),
          QStringLiteral("DER, as Android takes a .crt file (default: PEM, as every other system takes it).") },
    };
    command.parse = [](const QCommandLineParser& parser) {
        // --out is required; an empty value counts as missing.
        if (parser.value(QStringLiteral("out")).isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --out FILE: the file to write."));
        const QString target = absolutePath(parser.value(QStringLiteral("out")));
        // PEM unless --der is given.
        const CertificateEncoding encoding
            = parser.isSet(QStringLiteral("der")) ? CertificateEncoding::Der : CertificateEncoding::Pem;
        return Parsed::run([target, encoding](Context& context) {
            // exportAnchor works on the session, not on context.ca, and no password is asked,
            // since only a certificate is written.
            const Outcome outcome = exportAnchor(context.session, target, encoding);
            const ExitStatus status = report(outcome);
            if (status == Done)
                printResult(QDir::toNativeSeparators(outcome.path));
            return status;
        });
    };
    return command;
}

} // namespace Cli
