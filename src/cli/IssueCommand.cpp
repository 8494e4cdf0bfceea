// issue: certifies a request made elsewhere.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/operations/SubCaIssuance.h"

#include <QDir>
#include <QFile>

namespace Cli {

namespace {

// Filled by `parse` and copied into the run lambda. `requestFile` is already absolute, and the
// three Sub-CA fields are meaningful only with `--type subca`.
struct Issue {
    QString certificateType;
    QString requestFile; // absolute
    // Empty when `--days` is not given. `issue` dereferences it only after `prepareIssuance` has
    // returned `Done`.
    std::optional<int> days;
    QString alternativeNames;
    bool ignoreClientRules = false;
    CertificateOutput output;
    // Stays 0 unless `--path-length` is given, which `parse` allows only for a Sub-CA.
    int pathLength = 0;
    QString permittedNames;
    QString excludedNames;
};

// Steps in order: check the request file is readable, prepare the issuance, check the client
// rules, get the CA key password, issue, report. A request that fails before the password step
// never asks for it.
ExitStatus issue(Context& context, Issue request)
{
    QFile requestFile(request.requestFile);
    // The file is opened only to prove it can be read and closed at once; the core is given its
    // path, not its contents.
    if (!requestFile.open(QIODevice::ReadOnly))
        return stop(Refused,
            QStringLiteral("Cannot read %1: %2")
                .arg(QDir::toNativeSeparators(request.requestFile), requestFile.errorString()));
    requestFile.close();

    // The certificate type and days go through `prepareIssuance`; any status other than `Done`
    // ends the command as it is.
    const ExitStatus prepared = prepareIssuance(context, request.certificateType, request.days);
    if (prepared != Done)
        return prepared;
    CertificateAuthority::IssueRequest issue { request.certificateType, *request.days, request.requestFile,
        request.output.file, request.alternativeNames, true };
    issue.pathLength = request.pathLength;
    issue.permittedNames = request.permittedNames;
    issue.excludedNames = request.excludedNames;
    // A request that fails the customer checks, or a certificate that breaks a client rule, is refused
    // before the password is asked for.
    const Result<QStringList, Outcome> rules = context.ca.checkClientRules(issue);
    // A failure of the check itself is reported as its own outcome, separate from a list of broken
    // rules.
    if (!rules)
        return report(rules.error());
    // A non-empty list means rules were broken. Without `--ignore-client-rules` the issuance is
    // refused, with the rules joined one per line as the details.
    if (!rules->isEmpty() && !request.ignoreClientRules)
        return reportIssuance(Outcome::refusal(
            CertificateAuthority::clientRulesRefusal(), Outcome::Tone::Error, {}, rules->join(QLatin1Char('\n'))));
    // With `--ignore-client-rules` the request says so, so that issuing does not refuse on the
    // same rules found above.
    if (request.ignoreClientRules)
        issue.clientRules = CertificateAuthority::ClientRulesCheck::Ignore;
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;

    const Outcome outcome = context.ca.issueCertificate(issue);
    const ExitStatus status = reportIssuance(outcome);
    if (status != Done)
        return status;
    // The serial is printed first; the outcome of writing the requested output files then decides
    // the exit status.
    printResult(outcome.serial);
    return completeCertificateOutput(context, outcome.serial, request.output);
}

} // namespace

Command issueCommand()
{
    Command command;
    command.name = QStringLiteral("issue");
    command.synopsis = QStringLiteral("--type TYPE --csr FILE [--days N] [--san LIST] [--ignore-client-rules] "
                                      "[--out FILE [--chain]] [--path-length N] [--permit LIST] [--exclude LIST]");
    command.summary = QStringLiteral("Issue a certificate for a PEM request; prints its serial.");
    command.options = {
        typeOption(),
        { QStringLiteral("csr"), QStringLiteral("The PEM certificate request to issue."), QStringLiteral("FILE") },
        validityOption(),
        alternativeNamesOption(),
        ignoreClientRulesOption(),
        { QStringLiteral("path-length"),
            QStringLiteral("With --type subca: how many CAs may stand below the Sub-CA, 0 to %1 (default 0).")
                .arg(SubCaIssuance::longestPathLength),
            QStringLiteral("N") },
        { QStringLiteral("permit"),
            QStringLiteral("With --type subca: the names the Sub-CA may vouch for, besides the CA's constraints: "
                           "domains (example.org and every name below it), IP ranges (192.168.0.0/16), e-mail domains "
                           "(@example.org) or addresses."),
            QStringLiteral("LIST") },
        { QStringLiteral("exclude"),
            QStringLiteral("With --type subca: names the Sub-CA may not vouch for, written as for --permit."),
            QStringLiteral("LIST") },
    };
    command.options += certificateOutputOptions();
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        QString usageError;
        Issue request;
        if (const std::optional<QString> type = certificateType(parser, usageError))
            request.certificateType = *type;
        else
            return Parsed::wrong(usageError);
        // `--csr` is required; it is made absolute before the lambda captures it.
        const QString csr = parser.value(QStringLiteral("csr"));
        if (csr.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --csr: the PEM certificate request to issue."));
        request.requestFile = absolutePath(csr);
        // `validity` reports a bad `--days` through `usageError`; an absent one leaves `days`
        // empty.
        request.days = validity(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        if (std::optional<Parsed> refused = alternativeNamesRefused(parser))
            return *refused;
        request.alternativeNames = parser.value(QStringLiteral("san"));
        request.ignoreClientRules = parser.isSet(QStringLiteral("ignore-client-rules"));
        request.output = certificateOutput(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        // Each of the three Sub-CA options is refused for any other type, naming the first one
        // found.
        const bool subCa = SubCaIssuance::isSubCa(request.certificateType);
        for (const char* option : { "path-length", "permit", "exclude" }) {
            if (parser.isSet(QString::fromLatin1(option)) && !subCa)
                return Parsed::wrong(QStringLiteral("--%1 goes with --type subca.").arg(QString::fromLatin1(option)));
        }
        if (parser.isSet(QStringLiteral("path-length"))) {
            const QString text = parser.value(QStringLiteral("path-length"));
            // Accepts 0 to `SubCaIssuance::longestPathLength`, both ends included.
            const std::optional<int> pathLength = wholeNumber(text, 0, SubCaIssuance::longestPathLength);
            if (!pathLength)
                return Parsed::wrong(QStringLiteral("Invalid --path-length '%1': give a whole number from 0 to %2.")
                                         .arg(text)
                                         .arg(SubCaIssuance::longestPathLength));
            request.pathLength = *pathLength;
        }
        // Both lists are empty when not given. They are passed on as typed; unlike in `init`, they
        // are not parsed here.
        request.permittedNames = parser.value(QStringLiteral("permit"));
        request.excludedNames = parser.value(QStringLiteral("exclude"));
        return Parsed::run([request](Context& context) { return issue(context, request); });
    };
    return command;
}

} // namespace Cli
