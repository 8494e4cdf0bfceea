// backup and restore: the whole working folder in one archive, and back into a new folder.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"

#include <QDir>

namespace Cli
{

namespace
{

// The CA writes the archive. Only on success is the path the outcome reports printed as the
// result, in native separators.
ExitStatus backUp(Context& context, const QString& archiveFile)
{
    const Outcome outcome = context.ca.backUp(archiveFile);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(QDir::toNativeSeparators(outcome.path));
    return status;
}

ExitStatus restore(Context& context, const QString& archiveFile, const QString& folderOption)
{
    // Without --workdir the session's working folder is the target, and a given folder is made
    // absolute. An empty result means neither one was set.
    const QString folder = folderOption.isEmpty() ? context.session.folder.root() : absolutePath(folderOption);
    if (folder.isEmpty())
        return stop(UsageError, QStringLiteral("Missing --workdir: the new or empty folder to restore the CA into."));
    const Outcome outcome = context.ca.restoreBackup(archiveFile, folder);
    const ExitStatus status = report(outcome);
    // On success the hint to use --workdir goes out as a message, and the folder alone goes out as
    // the result.
    if (status == Done) {
        printMessage(QStringLiteral("Work on it with --workdir %1.").arg(QDir::toNativeSeparators(folder)));
        printResult(QDir::toNativeSeparators(folder));
    }
    return status;
}

} // namespace

Command backupCommand()
{
    Command command;
    command.name = QStringLiteral("backup");
    command.synopsis = QStringLiteral("FILE");
    command.summary = QStringLiteral("Back up the whole working folder into one archive (.tar.gz); prints its path.");
    command.arguments
        = { { QStringLiteral("FILE"),
              QStringLiteral("The archive to write; one already there is replaced once the new one is complete.") } };
    // An interrupted operation is put right first, so that the archive holds a whole CA.
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        // The archive path is made absolute at parse time, so a relative FILE is resolved against
        // the current directory as it is then.
        const QString archive = absolutePath(parser.positionalArguments().constFirst());
        return Parsed::run([archive](Context& context) { return backUp(context, archive); });
    };
    return command;
}

Command restoreCommand()
{
    Command command;
    command.name = QStringLiteral("restore");
    command.synopsis = QStringLiteral("FILE --workdir DIR");
    command.summary
        = QStringLiteral("Restore a CA from a backup archive into a new or empty folder; prints the folder.");
    command.options = { { QStringLiteral("workdir"),
                          QStringLiteral("The folder to restore into: it must not exist yet or be empty."),
                          QStringLiteral("DIR") } };
    command.arguments = { { QStringLiteral("FILE"), QStringLiteral("The archive that backup wrote.") } };
    command.makesFolder = true;
    command.parse = [](const QCommandLineParser& parser) {
        // A --workdir given with an empty value is refused at parsing. When the option is absent,
        // restore falls back on the session's folder instead.
        if (parser.isSet(QStringLiteral("workdir")) && parser.value(QStringLiteral("workdir")).isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --workdir: the new or empty folder to restore the CA into."));
        const QString archive = absolutePath(parser.positionalArguments().constFirst());
        const QString folder = parser.value(QStringLiteral("workdir"));
        // archive and folder are captured by value because the lambda runs only after parse has
        // returned.
        return Parsed::run([archive, folder](Context& context) { return restore(context, archive, folder); });
    };
    return command;
}

} // namespace Cli
