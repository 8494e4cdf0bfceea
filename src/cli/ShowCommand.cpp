// show: what the viewer window shows of a certificate, the CA certificate or the revocation list.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"

#include <QDir>

#include <algorithm>

namespace Cli {

namespace {

// `what` is matched against ca and crl exactly before anything else is taken as a serial.
ExitStatus show(Context& context, const QString& what)
{
    QString relativePath;
    CertificateFile::Kind kind = CertificateFile::Kind::Certificate;
    if (what == QLatin1String("ca")) {
        // `kind` stays Certificate for the CA certificate; only crl switches it.
        relativePath = QString::fromLatin1(WorkFiles::caCert);
    } else if (what == QLatin1String("crl")) {
        relativePath = QString::fromLatin1(WorkFiles::crl);
        kind = CertificateFile::Kind::RevocationList;
    } else {
        // Only a serial of the database names a file: nothing typed here can reach another path.
        const QString serial = serialArgument(what);
        const QList<CertificateRecord> records = context.ca.certificates();
        // The serial as serialArgument returns it is compared with each record of the database;
        // only a match builds a path.
        const bool known = std::any_of(records.cbegin(), records.cend(),
            [&serial](const CertificateRecord& record) { return record.serial == serial; });
        if (!known)
            return stop(
                Refused, QStringLiteral("There is no certificate with the serial %1 in the CA database.").arg(what));
        relativePath = WorkFiles::issuedCertificate(serial);
    }

    const CertificateFile::Description description = context.ca.describe(relativePath, kind);
    // A missing file is Refused, while a file that exists but cannot be described is Failed.
    if (description.missing)
        return stop(Refused, QStringLiteral("File not found: %1").arg(QDir::toNativeSeparators(description.path)));
    if (!description.problem.isEmpty()) {
        // What happened on the message's line, OpenSSL's words below it.
        const qsizetype lineEnd = description.problem.indexOf(QLatin1Char('\n'));
        return stop(
            Failed, description.problem.left(lineEnd), lineEnd < 0 ? QString() : description.problem.mid(lineEnd + 1));
    }
    QString summary = description.summary;
    // Trailing line ends are cut so that exactly one blank line separates the summary from the
    // dump.
    while (summary.endsWith(QLatin1Char('\n')))
        summary.chop(1);
    printResult(summary + QStringLiteral("\n\n") + description.dump);
    return Done;
}

} // namespace

Command showCommand()
{
    Command command;
    command.name = QStringLiteral("show");
    command.synopsis = QStringLiteral("SERIAL|ca|crl");
    command.summary = QStringLiteral("Print a certificate, the CA certificate or the revocation list.");
    command.arguments = { { QStringLiteral("SERIAL|ca|crl"),
        QStringLiteral("A certificate's serial number, ca for the CA certificate or crl for the revocation list.") } };
    command.parse = [](const QCommandLineParser& parser) {
        // The argument is not checked here: ca, crl and serials are told apart when the job runs,
        // against the database.
        const QString what = parser.positionalArguments().constFirst();
        return Parsed::run([what](Context& context) { return show(context, what); });
    };
    return command;
}

} // namespace Cli
