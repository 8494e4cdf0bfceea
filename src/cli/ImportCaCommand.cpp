// import-ca: a CA made elsewhere becomes the working folder's CA.
#include "Command.h"
#include "terminal/PasswordInput.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/operations/CaImport.h"

#include <QDir>

namespace Cli
{

namespace
{

// Runs after the folder is laid out and any interrupted operation repaired; the refusal comes
// before providePassword, so a folder that already holds a CA is refused without prompting at the
// terminal.
ExitStatus importCa(Context& context, const CaImportRequest& request)
{
    if (context.ca.hasCa() && !request.replace)
        return caAlreadyThere(context);
    // Because import-ca makes a CA, runCommand leaves checksPassword false, so the password is put
    // into the session without being tried on the CA key that is there.
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    const Outcome outcome = context.ca.importCa(request);
    const ExitStatus status = report(outcome);
    // report has already printed any message; only a finished import prints the certificate's path
    // on standard output.
    if (status == Done)
        printResult(outcome.path);
    return status;
}

// The first line of a password file, as OpenSSL's file: source reads it; "" for an empty file.
std::optional<QString> passwordIn(const QString& file, QString& usageError)
{
    // A problem reading the file becomes a usage error (exit 2), where runCommand's own password
    // reading refuses (exit 3).
    const PasswordInput::Reading reading = PasswordInput::fromFile(file);
    if (!reading.problem.isEmpty()) {
        usageError = reading.problem;
        return std::nullopt;
    }
    // An empty file gives "" rather than nullopt, so a key without a password can be imported with
    // an empty password file.
    return reading.password.value_or(QString());
}

} // namespace

Command importCaCommand()
{
    Command command;
    command.name = QStringLiteral("import-ca");
    command.synopsis = QStringLiteral("(--key FILE --cert FILE [--key-password-file FILE] | --p12 FILE "
                                      "--p12-password-file FILE | --from DIR [--key-password-file FILE]) "
                                      "[--chain FILE] [--replace]");
    command.summary = QStringLiteral("Import an existing CA; prints the path of its certificate.");
    command.options = {
        { QStringLiteral("key"), QStringLiteral("The CA's private key (PEM), encrypted or not."),
          QStringLiteral("FILE") },
        { QStringLiteral("cert"), QStringLiteral("The CA's certificate (PEM)."), QStringLiteral("FILE") },
        { QStringLiteral("key-password-file"),
          QStringLiteral("Read the password the key is encrypted with from the first line of FILE."),
          QStringLiteral("FILE") },
        { QStringLiteral("p12"), QStringLiteral("A PKCS#12 file holding the CA's key and certificate."),
          QStringLiteral("FILE") },
        { QStringLiteral("p12-password-file"),
          QStringLiteral("Read the PKCS#12 file's password from the first line of FILE."), QStringLiteral("FILE") },
        { QStringLiteral("from"),
          QStringLiteral("An OpenSSL ca folder or an easy-rsa PKI: its key, certificate, database, certificates, "
                         "revocations, serial and CRL number."),
          QStringLiteral("DIR") },
        { QStringLiteral("chain"),
          QStringLiteral("For an intermediate CA: the certificates above it up to the root (PEM)."),
          QStringLiteral("FILE") },
        { QStringLiteral("replace"),
          QStringLiteral("Replace the CA that is there, deleting every certificate it issued and its revocation "
                         "lists.") },
    };
    // usesCaKey makes runCommand read --password-file or --password-stdin before the folder is
    // touched; makesCa skips the no-CA refusal and lets the folder be laid out from the installed
    // files.
    command.usesCaKey = true;
    command.changesCa = true;
    command.makesCa = true;
    command.parse = [](const QCommandLineParser& parser) {
        auto given = [&parser](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
        auto file = [&parser](const char* name) { return absolutePath(parser.value(QString::fromLatin1(name))); };
        // --key and --cert together count as one way, so "--key k --p12 p" gives 2 and is refused,
        // while "--cert c" alone gives 1 and is caught below.
        const int ways = int(given("key") || given("cert")) + int(given("p12")) + int(given("from"));
        if (ways != 1)
            return Parsed::wrong(QStringLiteral("Give exactly one source: --key and --cert, --p12, or --from DIR."));
        CaImportRequest request;
        QString usageError;
        if (given("from")) {
            request.source = CaImportRequest::Source::Folder;
            request.folder = file("from");
        } else if (given("p12")) {
            request.source = CaImportRequest::Source::Pkcs12;
            request.pkcs12File = file("p12");
            // A PKCS#12 file needs its password file, and its password goes into keyPassword, the
            // same field --key-password-file fills for the other sources.
            if (!given("p12-password-file"))
                return Parsed::wrong(QStringLiteral("Missing --p12-password-file: the PKCS#12 file's password."));
            if (given("key-password-file"))
                return Parsed::wrong(QStringLiteral("--key-password-file goes with --key or --from, not with --p12."));
            const std::optional<QString> password = passwordIn(file("p12-password-file"), usageError);
            if (!password)
                return Parsed::wrong(usageError);
            request.keyPassword = *password;
        } else {
            if (!given("key") || !given("cert"))
                return Parsed::wrong(QStringLiteral("--key and --cert go together: give both."));
            request.keyFile = file("key");
            request.certificateFile = file("cert");
        }
        // Key and folder sources share this check, so --p12-password-file without --p12 is refused
        // whichever of them was given.
        if (request.source != CaImportRequest::Source::Pkcs12) {
            if (given("p12-password-file"))
                return Parsed::wrong(QStringLiteral("--p12-password-file goes with --p12."));
            if (given("key-password-file")) {
                // Read while parsing, before runCommand chooses the folder, so an unreadable
                // password file stops the command before anything is touched.
                const std::optional<QString> password = passwordIn(file("key-password-file"), usageError);
                if (!password)
                    return Parsed::wrong(usageError);
                request.keyPassword = *password;
            }
        }
        if (given("chain"))
            request.chainFile = file("chain");
        // Without --replace, importCa refuses a folder that already holds a CA.
        request.replace = given("replace");
        // The request is copied into the job, so it outlives the parser.
        return Parsed::run([request](Context& context) { return importCa(context, request); });
    };
    return command;
}

} // namespace Cli
