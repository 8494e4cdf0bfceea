// renew: a new certificate from the request kept beside an issued one.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/operations/RevocationReasons.h"

namespace Cli {

namespace {

// Everything parse reads from the command line, copied whole into the job.
struct Renewal {
    QString serial;
    // Empty when --days is absent; renew dereferences it only after settleValidity has returned
    // Done.
    std::optional<int> days;
    bool revokeOld = false;
    bool ignoreClientRules = false;
    CertificateOutput output;
};

ExitStatus renew(Context& context, Renewal renewal)
{
    // Refused before the password is asked for: a certificate that cannot be renewed, no CA.
    const ExitStatus prepared = settleValidity(
        context.ca.prepareRenewal(renewal.serial, CertificateAuthority::ProfileWrite::AtIssuance), renewal.days);
    // Any status other than Done from preparation ends the run before the password prompt.
    if (prepared != Done)
        return prepared;
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    // Client rules are ignored only with --ignore-client-rules and refused otherwise; the output
    // file is handed to the issuance itself.
    const Outcome renewed = context.ca.renewCertificate(renewal.serial, *renewal.days,
        renewal.ignoreClientRules ? CertificateAuthority::ClientRulesCheck::Ignore
                                  : CertificateAuthority::ClientRulesCheck::Refuse,
        renewal.output.file);
    const ExitStatus status = reportIssuance(renewed);
    if (status != Done)
        return status;
    // The new serial is printed before the output file is completed, so it is on standard output
    // even when writing the file then fails.
    printResult(renewed.serial);
    if (const ExitStatus written = completeCertificateOutput(context, renewed.serial, renewal.output); written != Done)
        return written;
    // The old certificate is revoked only after the new one was issued and written, so a failed
    // renewal never leaves it revoked.
    if (!renewal.revokeOld)
        return Done;
    // An old certificate that is no longer revocable is not an error: the renewal stands and the
    // run ends with Done.
    if (!context.ca.isRevocable(renewal.serial)) {
        printMessage(QStringLiteral("Certificate n. %1 is not valid: it was not revoked.").arg(renewal.serial));
        return Done;
    }
    // The run's exit status is that of the revocation, so a revocation that fails after a
    // successful renewal still ends in a non-zero status.
    return report(context.ca.revoke(renewal.serial, RevocationReasons::superseded()));
}

} // namespace

Command renewCommand()
{
    Command command;
    command.name = QStringLiteral("renew");
    command.synopsis
        = QStringLiteral("SERIAL [--days N] [--revoke-old] [--ignore-client-rules] [--out FILE [--chain]]");
    command.summary = QStringLiteral("Issue a new certificate from the request kept for SERIAL; prints its serial.");
    command.options = {
        validityOption(),
        { QStringLiteral("revoke-old"),
            QStringLiteral("Then revoke the old certificate with the reason superseded.") },
        ignoreClientRulesOption(),
    };
    command.options += certificateOutputOptions();
    command.arguments = { { QStringLiteral("SERIAL"),
        QStringLiteral("The serial number of the certificate to renew, as `list` shows it, e.g. 01.") } };
    command.usesCaKey = true;
    command.changesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        QString usageError;
        Renewal renewal;
        renewal.serial = serialArgument(parser.positionalArguments().constFirst());
        renewal.days = validity(parser, usageError);
        // usageError is checked after each helper, so the first problem found is the one reported.
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        renewal.revokeOld = parser.isSet(QStringLiteral("revoke-old"));
        renewal.ignoreClientRules = parser.isSet(QStringLiteral("ignore-client-rules"));
        renewal.output = certificateOutput(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        return Parsed::run([renewal](Context& context) { return renew(context, renewal); });
    };
    return command;
}

} // namespace Cli
