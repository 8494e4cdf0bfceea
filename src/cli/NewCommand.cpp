// new: a key pair and a certificate in one step, under a common name of the caller's.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"

#include <QDir>
#include <QFileInfo>

namespace Cli {

namespace {

struct NewCertificate {
    QString certificateType;
    QString commonName;
    std::optional<int> days;
    QString outputFolder; // absolute; "" for the working folder's temporary/
    QString alternativeNames;
    bool ignoreClientRules = false;
};

ExitStatus issueNew(Context& context, NewCertificate request)
{
    const QString outputFolder
        = request.outputFolder.isEmpty() ? context.session.path(QStringLiteral("temporary")) : request.outputFolder;
    // Checked before the password is asked for; the core checks again when it starts.
    if (!QFileInfo(outputFolder).isDir() || !QFileInfo(outputFolder).isWritable())
        return stop(
            Refused, QStringLiteral("Cannot write in the folder %1.").arg(QDir::toNativeSeparators(outputFolder)));

    const ExitStatus prepared = prepareIssuance(context, request.certificateType, request.days);
    if (prepared != Done)
        return prepared;
    if (!context.providePassword())
        return UsageError;
    const Outcome outcome = context.ca.issueNewCertificate({ request.certificateType, request.commonName,
        *request.days, outputFolder, request.alternativeNames,
        request.ignoreClientRules ? CertificateAuthority::ClientRulesCheck::Ignore
                                  : CertificateAuthority::ClientRulesCheck::Refuse });
    const ExitStatus status = reportIssuance(outcome);
    if (status == Done)
        printResult(outcome.value);
    return status;
}

} // namespace

Command newCommand()
{
    Command command;
    command.name = QStringLiteral("new");
    command.synopsis
        = QStringLiteral("--type TYPE --cn NAME [--days N] [--out-dir DIR] [--san LIST] [--ignore-client-rules]");
    command.summary = QStringLiteral("Make a key pair and its certificate for a common name; prints its serial.");
    command.options = {
        typeOption(),
        { QStringLiteral("cn"),
            QStringLiteral("The common name, in place of the one of the saved certificate data; it also names the "
                           "files."),
            QStringLiteral("NAME") },
        validityOption(),
        { QStringLiteral("out-dir"),
            QStringLiteral("The folder for NAME.key and NAME.pem (default: temporary/ of the working folder)."),
            QStringLiteral("DIR") },
        alternativeNamesOption(),
        ignoreClientRulesOption(),
    };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        QString usageError;
        NewCertificate request;
        if (const std::optional<QString> type = certificateType(parser, usageError))
            request.certificateType = *type;
        else
            return Parsed::wrong(usageError);
        request.commonName = parser.value(QStringLiteral("cn"));
        if (request.commonName.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --cn: the common name of the new certificate."));
        request.days = validity(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        if (parser.isSet(QStringLiteral("out-dir"))) {
            const QString folder = parser.value(QStringLiteral("out-dir"));
            if (folder.isEmpty())
                return Parsed::wrong(QStringLiteral("Missing --out-dir: the folder for the key and certificate."));
            request.outputFolder = absolutePath(folder);
        }
        QString namesRefusal;
        request.alternativeNames = alternativeNames(parser, namesRefusal);
        request.ignoreClientRules = parser.isSet(QStringLiteral("ignore-client-rules"));
        if (!namesRefusal.isEmpty())
            return Parsed::run([namesRefusal](Context&) {
                return stop(Refused, namesRefusal + QStringLiteral(" No certificate was issued."));
            });
        return Parsed::run([request](Context& context) { return issueNew(context, request); });
    };
    return command;
}

} // namespace Cli
