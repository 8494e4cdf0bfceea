// new: a key pair and a certificate in one step, under a common name of the caller's.
#include "Command.h"
#include "terminal/PasswordInput.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"

#include <QDir>
#include <QFileInfo>

namespace Cli {

namespace {

// Filled by `parse`; the paths are made absolute there. The PKCS#12 fields are set only with
// `--p12`.
struct NewCertificate {
    QString certificateType;
    QString commonName;
    std::optional<int> days;
    QString outputFolder; // absolute; "" for the working folder's temporary/
    std::optional<KeyType> keyType;
    bool writeChain = false;
    QString pkcs12File; // absolute; "" for none
    QString exportPasswordFile; // absolute
    bool pkcs12Legacy = false;
    QString alternativeNames;
    bool ignoreClientRules = false;
};

ExitStatus issueNew(Context& context, NewCertificate request)
{
    // The default folder is the `temporary` folder of the session's working folder.
    const QString outputFolder = request.outputFolder.isEmpty()
        ? context.session.path(QString::fromLatin1(WorkFiles::temporaryFolder))
        : request.outputFolder;
    // Checked before the password is asked for; the core checks again when it starts.
    if (!QFileInfo(outputFolder).isDir() || !QFileInfo(outputFolder).isWritable())
        return stop(
            Refused, QStringLiteral("Cannot write in the folder %1.").arg(QDir::toNativeSeparators(outputFolder)));

    if (!request.pkcs12File.isEmpty()) {
        // For the PKCS#12 file it is the folder that must exist and be writable, since the file
        // itself may not exist yet.
        const QFileInfo folder(QFileInfo(request.pkcs12File).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return stop(Refused,
                QStringLiteral("Cannot write in the folder %1.").arg(QDir::toNativeSeparators(folder.filePath())));
    }
    // The export password is read before anything changes, like the CA key password.
    QString exportPassword;
    if (!request.pkcs12File.isEmpty()) {
        // As for the CA key password: a file that cannot be read is refused, an empty one is a usage error.
        const PasswordInput::Reading reading = PasswordInput::fromFile(request.exportPasswordFile);
        if (!reading.problem.isEmpty())
            return stop(Refused, reading.problem);
        // A readable file with no password ends as a usage error that names the file.
        if (!reading.password)
            return stop(UsageError,
                QStringLiteral("No export password: %1 is empty.")
                    .arg(QDir::toNativeSeparators(request.exportPasswordFile)));
        exportPassword = *reading.password;
    }

    // `days` is dereferenced in the request below only after `prepareIssuance` has returned
    // `Done`.
    const ExitStatus prepared = prepareIssuance(context, request.certificateType, request.days);
    if (prepared != Done)
        return prepared;
    // The CA key password is asked for after the export password has been read, so every input is
    // in hand before the core call changes anything.
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    // `--p12-legacy` selects `Pkcs12Format::Compatible`, otherwise `Current`.
    // `--ignore-client-rules` selects `Ignore`, otherwise `Refuse`.
    const Outcome outcome = context.ca.issueNewCertificate({ request.certificateType, request.commonName,
        *request.days, outputFolder, request.keyType, request.writeChain, request.pkcs12File, exportPassword,
        request.pkcs12Legacy ? Pkcs12Format::Compatible : Pkcs12Format::Current, request.alternativeNames,
        request.ignoreClientRules ? CertificateAuthority::ClientRulesCheck::Ignore
                                  : CertificateAuthority::ClientRulesCheck::Refuse });
    const ExitStatus status = reportIssuance(outcome);
    // The serial is printed only when the issuance succeeded.
    if (status == Done)
        printResult(outcome.serial);
    return status;
}

} // namespace

Command newCommand()
{
    Command command;
    command.name = QStringLiteral("new");
    command.synopsis = QStringLiteral("--type TYPE --cn NAME [--days N] [--out-dir DIR] [--san LIST] "
                                      "[--ignore-client-rules] [--key-type KIND] [--chain] "
                                      "[--p12 FILE --export-password-file FILE [--p12-legacy]]");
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
        keyTypeOption(QStringLiteral("configurations/openssl_base.conf")),
        { QStringLiteral("chain"),
            QStringLiteral("Also write NAME.chain.pem: the certificate, then the CA certificate.") },
        { QStringLiteral("p12"),
            QStringLiteral("Also write a PKCS#12 file of the certificate, its key and the CA certificate."),
            QStringLiteral("FILE") },
        { QStringLiteral("export-password-file"),
            QStringLiteral("Read the password that protects the PKCS#12 file from the first line of FILE."),
            QStringLiteral("FILE") },
        { QStringLiteral("p12-legacy"),
            QStringLiteral("Protect the PKCS#12 file with PBE-SHA1-3DES and a SHA-1 MAC, so that older systems "
                           "(Windows Server 2016, older Android, macOS keychain, Java 8) open it.") },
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
        // A Sub-CA's key belongs to the other CA: only its request is certified.
        if (request.certificateType == QLatin1String("Sub-CA"))
            return Parsed::wrong(QStringLiteral("A Sub-CA is issued for its own CA's request: use issue --type subca."));
        request.commonName = parser.value(QStringLiteral("cn"));
        if (request.commonName.isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --cn: the common name of the new certificate."));
        request.days = validity(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        // A given but empty `--out-dir` is refused; an absent one leaves the folder empty, which
        // means the default folder.
        if (parser.isSet(QStringLiteral("out-dir"))) {
            const QString folder = parser.value(QStringLiteral("out-dir"));
            if (folder.isEmpty())
                return Parsed::wrong(QStringLiteral("Missing --out-dir: the folder for the key and certificate."));
            request.outputFolder = absolutePath(folder);
        }
        request.keyType = keyType(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        request.writeChain = parser.isSet(QStringLiteral("chain"));
        request.pkcs12Legacy = parser.isSet(QStringLiteral("p12-legacy"));
        const bool pkcs12 = parser.isSet(QStringLiteral("p12"));
        const bool passwordFile = parser.isSet(QStringLiteral("export-password-file"));
        // `--p12` needs a non-empty value and a non-empty `--export-password-file`. The password
        // file and `--p12-legacy` are refused without `--p12`.
        if (pkcs12 && parser.value(QStringLiteral("p12")).isEmpty())
            return Parsed::wrong(QStringLiteral("Missing --p12: the PKCS#12 file to write."));
        if (pkcs12 && (!passwordFile || parser.value(QStringLiteral("export-password-file")).isEmpty()))
            return Parsed::wrong(QStringLiteral(
                "Missing --export-password-file: the file whose first line is the PKCS#12 file's password."));
        if (!pkcs12 && (passwordFile || request.pkcs12Legacy))
            return Parsed::wrong(QStringLiteral("--export-password-file and --p12-legacy go with --p12 FILE."));
        if (pkcs12) {
            // Both paths are made absolute only when `--p12` is given, so both stay empty
            // otherwise.
            request.pkcs12File = absolutePath(parser.value(QStringLiteral("p12")));
            request.exportPasswordFile = absolutePath(parser.value(QStringLiteral("export-password-file")));
        }
        if (std::optional<Parsed> refused = alternativeNamesRefused(parser))
            return *refused;
        request.alternativeNames = parser.value(QStringLiteral("san"));
        request.ignoreClientRules = parser.isSet(QStringLiteral("ignore-client-rules"));
        return Parsed::run([request](Context& context) { return issueNew(context, request); });
    };
    return command;
}

} // namespace Cli
