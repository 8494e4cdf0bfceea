// --out FILE [--chain] of issue and renew.
#include "Command.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/operations/CertificateChain.h"

#include <QDir>

namespace Cli
{

QList<QCommandLineOption> certificateOutputOptions()
{
    return {
        { QStringLiteral("out"),
          QStringLiteral("Also write the certificate to FILE (besides certificates/SERIAL.pem)."),
          QStringLiteral("FILE") },
        { QStringLiteral("chain"),
          QStringLiteral("With --out: write the certificate, then the CA chain, as web servers take it.") },
    };
}

// Reads --out and --chain. Any problem goes into usageError while the output is still returned as
// far as it was filled, so callers must check usageError. For example, --chain without --out
// returns chain true, an empty file and an error.
CertificateOutput certificateOutput(const QCommandLineParser& parser, QString& usageError)
{
    CertificateOutput output;
    output.chain = parser.isSet(QStringLiteral("chain"));
    if (parser.isSet(QStringLiteral("out"))) {
        const QString file = parser.value(QStringLiteral("out"));
        if (file.isEmpty())
            usageError = QStringLiteral("Missing --out: the file for the certificate.");
        else
            output.file = absolutePath(file);
    } else if (output.chain) {
        usageError = QStringLiteral("--chain goes with --out FILE.");
    }
    return output;
}

ExitStatus completeCertificateOutput(Context& context, const QString& serial, const CertificateOutput& output)
{
    // Only --out together with --chain needs work here; every other case returns Done without
    // touching any file.
    if (output.file.isEmpty() || !output.chain)
        return Done;
    try {
        // Writes the issued certificate from the work folder, followed by the CA certificate, into
        // the --out file.
        CertificateChain::write(context.session.path(WorkFiles::issuedCertificate(serial)),
                                context.session.path(QString::fromLatin1(WorkFiles::caCert)), output.file);
    } catch (const Failure& failure) {
        // By this point the certificate already exists, so the message says that it was issued and
        // that the file lacks the CA chain.
        return stop(Failed,
                    QStringLiteral("The certificate (serial n. %1) was issued, but %2 holds it without the CA chain.")
                        .arg(serial, QDir::toNativeSeparators(output.file)),
                    failure.description());
    }
    return Done;
}

} // namespace Cli
