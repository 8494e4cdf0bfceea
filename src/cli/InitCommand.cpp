// init: a new CA from the saved CA data.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"

#include <QDir>

namespace Cli {

namespace {

ExitStatus createCa(Context& context, int days, bool replace, const std::optional<KeyType>& keyType)
{
    if (context.ca.hasCa() && !replace)
        return stop(Refused,
            QStringLiteral("A CA already exists in %1: use --replace to replace it and delete every certificate it "
                           "issued.")
                .arg(QDir::toNativeSeparators(context.session.folder.root())));
    if (!context.providePassword())
        return UsageError;
    const Outcome outcome = context.ca.createCa(QString::number(days), keyType);
    const ExitStatus status = report(outcome);
    if (status == Done)
        printResult(context.session.path(QString::fromLatin1(WorkFiles::caCert)));
    return status;
}

} // namespace

Command initCommand()
{
    Command command;
    command.name = QStringLiteral("init");
    command.synopsis = QStringLiteral("--days N [--key-type KIND] [--replace] | --subordinate --request-out FILE "
                                      "[--key-type KIND] [--replace]");
    command.summary = QStringLiteral("Create the CA from the saved CA data; prints the path of its certificate.");
    command.options = {
        { QStringLiteral("days"), QStringLiteral("The validity of the CA certificate in days, 1 to 99999."),
            QStringLiteral("N") },
        keyTypeOption(QStringLiteral("configurations/openssl_ca.conf")),
        { QStringLiteral("replace"),
            QStringLiteral("Replace the CA that is there, deleting every certificate it issued and its revocation "
                           "lists.") },
    };
    command.options += subordinateInitOptions();
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        if (parser.isSet(QStringLiteral("subordinate")) || parser.isSet(QStringLiteral("request-out")))
            return parseSubordinateInit(parser);
        if (!parser.isSet(QStringLiteral("days")))
            return Parsed::wrong(QStringLiteral("Missing --days: the validity of the CA certificate in days."));
        const QString text = parser.value(QStringLiteral("days"));
        // The window's box for the CA's validity takes five digits.
        const std::optional<int> days = wholeNumber(text, 1, 99999);
        if (!days)
            return Parsed::wrong(
                QStringLiteral("Invalid --days '%1': give a whole number of days from 1 to 99999.").arg(text));
        const bool replace = parser.isSet(QStringLiteral("replace"));
        QString usageError;
        const std::optional<KeyType> kind = keyType(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        return Parsed::run(
            [days = *days, replace, kind](Context& context) { return createCa(context, days, replace, kind); });
    };
    return command;
}

} // namespace Cli
