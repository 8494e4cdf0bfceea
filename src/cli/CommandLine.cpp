#include "CommandLine.h"

#include "Command.h"
#include "terminal/PasswordInput.h"
#include "core/AppInfo.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolderSetup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Cli {

namespace {

const QString programName = QStringLiteral("tessaro-cli");

// How long a command waits in all for another program's operation on the same folder to end, unless
// --wait says; at most an hour.
constexpr std::chrono::seconds defaultLockPatience { 30 };
constexpr int longestWait = 3600;

// The program's own options, given before the command or after it.
struct ProgramOptions {
    QString workdir;
    QString passwordFile;
    bool passwordFromStandardInput = false;
    std::chrono::seconds lockPatience = defaultLockPatience;
};

// The parser's help with a usage line of our own in place of its first line, which names the
// program by the path it was started with.
QString helpText(const QCommandLineParser& parser, const QString& usage, const QString& more = {})
{
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    text = QStringLiteral("Usage: ") + usage + (firstLineEnd < 0 ? QString() : text.mid(firstLineEnd));
    return text + more;
}

QCommandLineOption helpOption()
{
    return { { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Print this help and exit.") };
}

ExitStatus usageError(const QString& message, const QString& helpCommand)
{
    printMessage(message);
    printMessage(QStringLiteral("Run '%1' for the usage.").arg(helpCommand));
    return UsageError;
}

// Where the CA key password comes from; read here, before the working folder is touched, unless it
// is to be asked on the terminal when the command needs it.
struct PasswordSource {
    std::optional<QString> password;
    std::optional<ExitStatus> stop; // set when the command line ends here
};

PasswordSource readPassword(const QString& passwordFile, bool fromStandardInput)
{
    const auto ended = [](ExitStatus status, const QString& message) {
        printMessage(message);
        return PasswordSource { std::nullopt, status };
    };
    if (!passwordFile.isEmpty() && fromStandardInput)
        return ended(UsageError, QStringLiteral("Give --password-file or --password-stdin, not both."));
    if (passwordFile.isEmpty() && !fromStandardInput) {
        if (PasswordInput::canAsk())
            return {};
        return ended(UsageError,
            QStringLiteral("No CA key password: give --password-file FILE or --password-stdin, or run the command "
                           "on a terminal to be asked for it."));
    }
    const PasswordInput::Reading reading = fromStandardInput
        ? PasswordInput::fromStandardInput()
        : PasswordInput::fromFile(QDir::toNativeSeparators(absolutePath(passwordFile)));
    if (!reading.problem.isEmpty())
        return ended(Refused, reading.problem);
    if (!reading.password)
        return ended(UsageError,
            fromStandardInput ? QStringLiteral("No CA key password: standard input is empty.")
                              : QStringLiteral("No CA key password: %1 is empty.")
                                    .arg(QDir::toNativeSeparators(absolutePath(passwordFile))));
    return { reading.password, std::nullopt };
}

// The working folder, as the window would choose it when started the same way.
WorkFolderSetup::Choice chosenFolder(const QString& workdirOption)
{
    return WorkFolderSetup::choose(WorkFolderSetup::survey(workdirOption, {}, QCoreApplication::applicationDirPath(),
        QStringLiteral(TESSARO_DATA_FROM_PROGRAM), QDir::homePath()));
}

// Only a command that makes a CA (init, import-ca) lays a folder out: any other works on a folder that
// holds a CA, and refuses one that does not (a typo in --workdir, a new machine) without touching it.
std::optional<ExitStatus> noCaRefusal(const Command& command, const WorkFolderSetup::Choice& choice)
{
    if (command.makesFolder || command.makesCa || WorkFolderSetup::holdsCa(choice.workFolder))
        return std::nullopt;
    return stop(Refused,
        QStringLiteral("%1 holds no Tessaro CA: make one with '%2 init', or name the CA's folder with --workdir.")
            .arg(QDir::toNativeSeparators(choice.workFolder), programName));
}

// The chosen folder laid out from the installed files where they are missing. nullopt after a message
// when it cannot be used.
std::optional<QString> laidOut(const WorkFolderSetup::Choice& choice)
{
    if (!choice.layOutFrom.isEmpty()) {
        try {
            WorkFolderSetup::layOut(choice.layOutFrom, choice.workFolder);
        } catch (const Failure& failure) {
            printMessage(failure.description());
            return std::nullopt;
        }
    }
    if (!QFileInfo(choice.workFolder).isDir()) {
        printMessage(
            QStringLiteral("The working folder %1 does not exist.").arg(QDir::toNativeSeparators(choice.workFolder)));
        return std::nullopt;
    }
    return choice.workFolder;
}

// The program's own options given after the command ("crl --password-file F" as "--password-file F
// crl") moved before it, where the program's parser reads them; "--" ends the options.
QStringList programOptionsFirst(const QStringList& arguments)
{
    static const QStringList withValue { QStringLiteral("--workdir"), QStringLiteral("--password-file"),
        QStringLiteral("--wait") };
    static const QStringList alone { QStringLiteral("--password-stdin") };
    QStringList program { arguments.value(0) };
    QStringList rest;
    bool commandSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            rest << arguments.mid(i);
            break;
        }
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const bool programOption = withValue.contains(name) || (alone.contains(argument));
        if (!commandSeen && !argument.startsWith(QLatin1Char('-'))) {
            commandSeen = true;
            rest << argument;
        } else if (commandSeen && programOption) {
            program << argument;
            if (withValue.contains(argument) && i + 1 < arguments.size())
                program << arguments.at(++i);
        } else if (!commandSeen) {
            program << argument;
            // The value of a program option before the command is not the command.
            if (withValue.contains(argument) && i + 1 < arguments.size())
                program << arguments.at(++i);
        } else {
            rest << argument;
        }
    }
    return program + rest;
}

QString globalHelp(const QCommandLineParser& parser, const QList<Command>& all)
{
    qsizetype width = 0;
    for (const Command& command : all)
        width = std::max(width, command.name.size());
    QString list = QStringLiteral("\nCommands:\n");
    for (const Command& command : all)
        list += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(width), command.summary);
    list += QStringLiteral("\nRun '%1 COMMAND --help' for a command's options.\n"
                           "Exit status: 0 done, 1 failed (the CA's files as before), 2 usage error, 3 refused, 4 nothing "
                           "could show the notice (notify-expiring).\n")
                .arg(programName);
    return helpText(parser, programName + QStringLiteral(" [options] COMMAND [ARGUMENTS]"), list);
}

// The journal names tessaro-cli's operations so; OpenSSL's files reach the disk once it has reported.
void commandLineFace(Session& session)
{
    session.face = QStringLiteral("command line");
    session.lateFlush = Session::LateFlush::AfterExit;
}

ExitStatus runCommand(const Command& command, const QStringList& commandArguments, const ProgramOptions& options)
{
    const QString& workdirOption = options.workdir;
    const QString name = programName + QLatin1Char(' ') + command.name;
    QCommandLineParser parser;
    parser.setApplicationDescription(command.summary);
    const QCommandLineOption help = helpOption();
    parser.addOption(help);
    parser.addOptions(command.options);
    for (const Argument& argument : command.arguments)
        parser.addPositionalArgument(argument.name, argument.description);
    if (!parser.parse(QStringList { name } + commandArguments))
        return usageError(parser.errorText(), name + QStringLiteral(" --help"));
    if (parser.isSet(help)) {
        printResult(helpText(parser,
            programName + QStringLiteral(" [--workdir DIR] [--password-file FILE | --password-stdin] [--wait SECONDS] ")
                + (command.synopsis.isEmpty() ? command.name : command.name + QLatin1Char(' ') + command.synopsis)));
        return Done;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < command.arguments.size() - command.optionalArguments)
        return usageError(QStringLiteral("Missing %1.").arg(command.arguments.at(positional.size()).name),
            name + QStringLiteral(" --help"));
    if (positional.size() > command.arguments.size())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(positional.at(command.arguments.size())),
            name + QStringLiteral(" --help"));
    const Parsed parsed = command.parse(parser);
    if (!parsed.usageError.isEmpty())
        return usageError(parsed.usageError, name + QStringLiteral(" --help"));

    const WorkFolderSetup::Choice choice = chosenFolder(workdirOption);
    if (const std::optional<ExitStatus> refused = noCaRefusal(command, choice))
        return *refused;

    PasswordSource password;
    if (command.usesCaKey) {
        password = readPassword(options.passwordFile, options.passwordFromStandardInput);
        if (password.stop)
            return *password.stop;
    }

    if (command.makesFolder) {
        Session session(workdirOption.isEmpty() ? QString() : absolutePath(workdirOption));
        commandLineFace(session);
        CertificateAuthority ca(session);
        Context context(session, ca, password.password);
        return parsed.job(context);
    }
    const std::optional<QString> folder = laidOut(choice);
    if (!folder)
        return Refused;
    Session session(*folder);
    commandLineFace(session);
    CertificateAuthority ca(session);
    try {
        ca.loadOpenSslProgram();
        if (command.changesCa) {
            // The repair and the operation share one wait for another program's operation, so that a
            // busy folder is given up after the patience asked for, not after twice as long.
            const QDeadlineTimer deadline(options.lockPatience);
            ca.setLockPatience(options.lockPatience);
            for (const QString& repair : ca.repairInterrupted())
                printMessage(repair);
            ca.setLockPatience(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        }
        Context context(session, ca, password.password);
        context.checksPassword = command.usesCaKey && !command.makesCa;
        return parsed.job(context);
    } catch (const Failure& failure) {
        // The calls that read the working folder say so when they cannot.
        printMessage(failure.description());
        return Refused;
    }
}

} // namespace

int run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Works the Tessaro certificate authority of a working folder from the command line: results on standard "
        "output, messages on standard error."));
    // Everything after the command belongs to the command.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption workdir(QStringLiteral("workdir"),
        QStringLiteral("The working folder of the CA (default: the one the window would use)."), QStringLiteral("DIR"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
        QStringLiteral("Read the CA key password from the first line of FILE."), QStringLiteral("FILE"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
        QStringLiteral("Read the CA key password from the first line of standard input."));
    const QCommandLineOption wait(QStringLiteral("wait"),
        QStringLiteral("Wait up to SECONDS (0 to 3600, default 30) for another Tessaro operation on the folder to "
                       "end before refusing as busy."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption version(
        QStringLiteral("version"), QStringLiteral("Print the version of Tessaro and exit."));
    parser.addOptions({ workdir, passwordFile, passwordStdin, wait, help, version });
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to run, see below."),
        QStringLiteral("COMMAND [ARGUMENTS]"));

    const QString helpCommand = programName + QStringLiteral(" --help");
    if (!parser.parse(programOptionsFirst(arguments)))
        return usageError(parser.errorText(), helpCommand);
    const QList<Command> all = commands();
    if (parser.isSet(help)) {
        printResult(globalHelp(parser, all));
        return Done;
    }
    if (parser.isSet(version)) {
        printResult(programName + QLatin1Char(' ') + AppInfo::version());
        return Done;
    }
    if (parser.isSet(workdir) && parser.value(workdir).isEmpty())
        return usageError(QStringLiteral("Missing --workdir: the working folder."), helpCommand);
    if (parser.isSet(passwordFile) && parser.value(passwordFile).isEmpty())
        return usageError(QStringLiteral("Missing --password-file: the file that holds the password."), helpCommand);

    ProgramOptions options { parser.value(workdir), parser.value(passwordFile), parser.isSet(passwordStdin) };
    if (parser.isSet(wait)) {
        bool number = false;
        const int seconds = parser.value(wait).toInt(&number);
        if (!number || seconds < 0 || seconds > longestWait)
            return usageError(QStringLiteral("--wait takes a number of seconds from 0 to %1.").arg(longestWait),
                helpCommand);
        options.lockPatience = std::chrono::seconds(seconds);
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("No command given."), helpCommand);
    const QString name = positional.takeFirst();
    const auto command
        = std::find_if(all.cbegin(), all.cend(), [&name](const Command& each) { return each.name == name; });
    if (command == all.cend())
        return usageError(QStringLiteral("Unknown command '%1'.").arg(name), helpCommand);
    return runCommand(*command, positional, options);
}

} // namespace Cli
