// init: a new CA from the saved CA data, or from the subject and name constraints given.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/config/CaData.h"
#include "core/config/ConfLoad.h"
#include "core/config/TextFile.h"
#include "core/operations/ConfigurationSave.h"
#include "core/issuance/NameConstraints.h"
#include "terminal/LineInput.h"
#include "terminal/PasswordInput.h"

#include <QDir>

namespace Cli
{

namespace
{

// The CA's validity when --days is not given: ten years, the window's proposal.
constexpr int usualCaValidity = 3650;

// The options gathered by `parse` are copied into the run lambda. `createCa` takes its own copy,
// so `askCaName` can fill `caName` on that copy alone.
struct Init {
    // Read only on the non-subordinate path. `parse` refuses `--days` together with
    // `--subordinate`, so there this keeps its default and is never used.
    int days = usualCaValidity;
    bool replace = false;
    // Empty when `--key-type` is not given; it is passed unchanged to `createCa` or
    // `createSubordinateCa`.
    std::optional<KeyType> keyType;
    std::optional<SubjectFields> subject; // --subject
    std::optional<QString> caName; // asked on the terminal when neither --subject nor the CA data give one
    // Holds the list as typed, not a parsed form. `parse` only goes on to run `createCa` when
    // `constraintList` left no refusal for either list.
    std::optional<QString> permitted; // --permit
    std::optional<QString> excluded; // --exclude
    // --subordinate: the key pair and a CA request for the parent CA, written to requestOut.
    bool subordinate = false;
    // An absolute path, set only with `--subordinate`; it is also the path printed when the
    // subordinate request succeeds.
    QString requestOut;
    std::optional<QString> publishUrl; // --publish-url, checked
};

// Saves the subject and the constraints given into the CA data as the CA data window does; the rest
// of the CA data stays as saved. Done, or the status to end with after its message.
ExitStatus saveCaData(Context& context, const Init& init)
{
    // Each field given on the command line overrides its saved counterpart. For example, with only
    // `--permit` given, the subject comes from the saved CA data, the permitted names from
    // `--permit` and the excluded names from `CaDataFile::excludedNames`.
    Session& session = context.session;
    CaData data;
    try {
        SubjectFields saved;
        // The saved subject is loaded even when `--subject` replaces it, so any failure to read
        // the CA data stops the command before anything is written.
        ConfLoad::load(session.confTable, session.path(QString::fromLatin1(WorkFiles::caConf)), saved);
        data.subject = init.subject ? *init.subject : saved;
        if (init.caName)
            data.subject.commonName = *init.caName;
        data.permittedNames = init.permitted ? *init.permitted : CaDataFile::permittedNames(session);
        data.excludedNames = init.excluded ? *init.excluded : CaDataFile::excludedNames(session);
    } catch (const Failure& failure) {
        // A read failure ends the command with `Refused` and its description;
        // `context.ca.saveCaData` is not called.
        return stop(Refused, failure.description());
    }
    const Outcome saved = context.ca.saveCaData(data);
    if (saved.done())
        return Done;
    // A missing required field gets its own message naming both ways to give a CA name; any other
    // failure passes on the core's message.
    if (ConfigurationSave::lacksRequiredField(saved))
        return stop(Refused, QStringLiteral("The CA data have no CA name: give --subject, or fill in the CA data window."));
    return stop(Refused, saved.message);
}

// The CA's name when neither --subject nor the saved CA data give one: asked on the terminal. Done, or
// the status to end with after its message.
ExitStatus askCaName(Context& context, Init& init)
{
    // With `--subject` the name comes from the option itself, so nothing is looked up or asked.
    if (init.subject)
        return Done;
    try {
        // A non-empty saved common name means the saved CA data already name the CA.
        if (!CaDataFile::savedCommonName(context.session).isEmpty())
            return Done;
    } catch (const Failure& failure) {
        // A failure to read the saved name refuses the command before any prompt.
        return stop(Refused, failure.description());
    }
    const QString noName = QStringLiteral("No CA name: give --subject \"/CN=Home Root CA\", or run init on a "
                                          "terminal to be asked for it.");
    // `PasswordInput::canAsk` decides whether a prompt is possible. Without it, the command stops
    // as a usage error with the message that shows how to give `--subject`.
    if (!PasswordInput::canAsk())
        return stop(UsageError, noName);
    const std::optional<QString> typed = LineInput::ask(QStringLiteral("CA name: "));
    // No answer, or one made only of blanks, ends the command with the same usage error as having
    // no terminal at all.
    if (!typed || typed->trimmed().isEmpty())
        return stop(UsageError, noName);
    // Stored trimmed, so "  Home CA " becomes "Home CA" as the common name.
    init.caName = typed->trimmed();
    return Done;
}

// The order matters: refuse an existing CA without `--replace`, settle the CA name, get the CA key
// password, save the CA data, make the CA, then adjust the certificate data and publication. Each
// refusal before the CA data are saved leaves every file untouched.
ExitStatus createCa(Context& context, Init init)
{
    // With `--replace` the command goes on, and the core call below makes the new CA in place of
    // the one that is there.
    if (context.ca.hasCa() && !init.replace)
        return caAlreadyThere(context);
    if (const ExitStatus asked = askCaName(context, init); asked != Done)
        return asked;
    if (const std::optional<ExitStatus> stopped = context.providePassword())
        return *stopped;
    // The CA data as they were, put back when the CA is not made, so that a failure leaves every file as
    // it was.
    const QString caConf = context.session.path(QString::fromLatin1(WorkFiles::caConf));
    // `caName` counts because `askCaName` may just have set it; any of the four means the CA data
    // file is rewritten.
    const bool changesCaData = init.subject || init.caName || init.permitted || init.excluded;
    QByteArray caDataBefore;
    if (changesCaData) {
        try {
            // The snapshot is taken before `saveCaData` writes. If it cannot be read, the command
            // is refused while nothing has changed yet.
            caDataBefore = TextFile::readAll(caConf);
        } catch (const Failure& failure) {
            return stop(Refused, failure.description());
        }
        // If saving fails, its status is returned. The CA creation and the restore below are not
        // reached.
        if (const ExitStatus saved = saveCaData(context, init); saved != Done)
            return saved;
    }
    // A subordinate CA gets a key pair and a request written to `requestOut`. `days` is used only
    // for a CA made here.
    const Outcome outcome = init.subordinate ? context.ca.createSubordinateCa(init.requestOut, init.keyType)
                                             : context.ca.createCa(QString::number(init.days), init.keyType);
    // The restore runs only when the CA data were rewritten and the CA was not made. A failed
    // restore is printed, but the exit status still comes from `outcome`.
    if (!outcome.done() && changesCaData) {
        try {
            TextFile::replaceContent(caConf, caDataBefore);
        } catch (const Failure& failure) {
            printMessage(failure.description());
        }
    }
    // Any failure of the creation ends the command here, after the restore, with the status
    // `report` derives from `outcome`.
    const ExitStatus status = report(outcome);
    if (status != Done)
        return status;
    // OpenSSL's policy wants each certificate in the CA's country, when the CA has one: the
    // certificate data get it, so that `new` issues at once.
    try {
        // A failure here does not undo the CA: the message is printed and the command still ends
        // with `Done`.
        CaDataFile::alignCertificateCountry(context.session);
    } catch (const Failure& failure) {
        printMessage(QStringLiteral("The certificate data keep their country: %1").arg(failure.description()));
    }
    if (init.publishUrl) {
        // The URL was already checked by `PublicationAddress::checked` in `parse`. It is set only
        // once the CA exists, and failing to keep it is printed without changing the exit status.
        const Outcome published = context.ca.setPublication(PublicationAddress::Setting { *init.publishUrl });
        if (!published.done())
            printMessage(QStringLiteral("The CA was made, but its publication URL was not kept: %1")
                             .arg((published.message + QLatin1Char(' ') + published.details).trimmed()));
    }
    // The single result line is the request file for `--subordinate`, else the CA certificate's
    // path in the session folder.
    printResult(init.subordinate ? init.requestOut : context.session.path(QString::fromLatin1(WorkFiles::caCert)));
    return status;
}

// Returns `std::nullopt` when the option is absent, otherwise the text as typed, even when
// `NameConstraints::parse` refuses it. The refusal goes to `refusal`, prefixed with the option
// name, for example "--permit: …". With both lists refused, the second call's message replaces the
// first.
std::optional<QString> constraintList(const QCommandLineParser& parser, const QString& option, QString& refusal)
{
    if (!parser.isSet(option))
        return std::nullopt;
    const QString typed = parser.value(option);
    const NameConstraints::Parsed parsed = NameConstraints::parse(typed);
    if (!parsed.refusal.isEmpty())
        refusal = QStringLiteral("--%1: %2").arg(option, parsed.refusal);
    return typed;
}

} // namespace

Command initCommand()
{
    Command command;
    command.name = QStringLiteral("init");
    command.synopsis
        = QStringLiteral("[--days N | --subordinate --request-out FILE] [--subject SUBJ] [--permit LIST] [--exclude LIST] "
                         "[--key-type KIND] [--publish-url URL] [--replace]");
    command.summary = QStringLiteral("Create the CA from the saved CA data; prints the path of its certificate (with "
                                     "--subordinate, of its request).");
    command.options = {
        { QStringLiteral("days"),
          QStringLiteral("The validity of the CA certificate in days, 1 to 99999 (default: %1).").arg(usualCaValidity),
          QStringLiteral("N") },
        { QStringLiteral("subject"),
          QStringLiteral("The CA's subject, saved as its CA data: /C=GB/O=Home/CN=Home Root CA (C, O, OU, CN, "
                         "emailAddress; CN required; \\/ for a slash in a value). Without it and without a CA name "
                         "in the CA data, the name is asked on the terminal."),
          QStringLiteral("SUBJ") },
        { QStringLiteral("permit"),
          QStringLiteral("Permitted names, saved with the CA data: domains (example.org), IP ranges "
                         "(192.168.0.0/16), e-mail domains (@example.org) and addresses, separated by commas or "
                         "blanks. Without an IP range every address is excluded."),
          QStringLiteral("LIST") },
        { QStringLiteral("exclude"), QStringLiteral("Excluded names, saved with the CA data, written as for --permit."),
          QStringLiteral("LIST") },
        publishUrlOption(),
        keyTypeOption(QStringLiteral("configurations/openssl_ca.conf")),
        { QStringLiteral("replace"),
          QStringLiteral("Replace the CA that is there, deleting every certificate it issued and its revocation "
                         "lists.") },
    };
    command.options += subordinateInitOptions();
    command.usesCaKey = true;
    command.changesCa = true;
    command.makesCa = true;
    // Checks run in a fixed order, and the first problem found is the one reported as a usage
    // error; the CA is only touched from the returned run lambda.
    command.parse = [](const QCommandLineParser& parser) {
        Init init;
        // Either flag starts the subordinate checks: `--request-out` alone, `--days` with
        // `--subordinate`, and an empty or missing `--request-out` are each refused.
        if (parser.isSet(QStringLiteral("subordinate")) || parser.isSet(QStringLiteral("request-out"))) {
            if (!parser.isSet(QStringLiteral("subordinate")))
                return Parsed::wrong(QStringLiteral("--request-out goes with --subordinate."));
            if (parser.isSet(QStringLiteral("days")))
                return Parsed::wrong(QStringLiteral(
                    "--days does not go with --subordinate: the parent CA sets the CA certificate's validity."));
            if (parser.value(QStringLiteral("request-out")).isEmpty())
                return Parsed::wrong(QStringLiteral("Missing --request-out: where the CA request is written."));
            init.subordinate = true;
            // Made absolute at parse time, so the path printed and written does not depend on any
            // later change of folder.
            init.requestOut = absolutePath(parser.value(QStringLiteral("request-out")));
        }
        if (parser.isSet(QStringLiteral("days"))) {
            const QString text = parser.value(QStringLiteral("days"));
            // The window's box for the CA's validity takes five digits.
            const std::optional<int> days = wholeNumber(text, 1, 99999);
            if (!days)
                return Parsed::wrong(
                    QStringLiteral("Invalid --days '%1': give a whole number of days from 1 to 99999.").arg(text));
            init.days = *days;
        }
        init.replace = parser.isSet(QStringLiteral("replace"));
        QString usageError;
        // `keyType` reports a bad value through `usageError` and leaves the key type empty when
        // the option is absent.
        init.keyType = keyType(parser, usageError);
        if (!usageError.isEmpty())
            return Parsed::wrong(usageError);
        if (parser.isSet(QStringLiteral("subject"))) {
            // `--subject` is parsed here, so a malformed subject is a usage error before any file
            // is touched; the reader's own message is appended.
            const Result<SubjectFields> subject = CaDataFile::readSubject(parser.value(QStringLiteral("subject")));
            if (!subject)
                return Parsed::wrong(QStringLiteral("Invalid --subject: ") + subject.error().message);
            init.subject = *subject;
        }
        if (parser.isSet(QStringLiteral("publish-url"))) {
            QString problem;
            // `checked` returns no value and sets `problem` when the URL is refused.
            init.publishUrl = PublicationAddress::checked(parser.value(QStringLiteral("publish-url")), &problem);
            if (!init.publishUrl)
                return Parsed::wrong(QStringLiteral("Invalid --publish-url: ") + problem);
        }
        QString refusal;
        init.permitted = constraintList(parser, QStringLiteral("permit"), refusal);
        init.excluded = constraintList(parser, QStringLiteral("exclude"), refusal);
        // A refused constraint list does not end as a usage error: it becomes a run that stops
        // with `Refused`, adding "No CA was made." to the list's message.
        if (!refusal.isEmpty())
            return Parsed::run(
                [refusal](Context&) { return stop(Refused, refusal + QStringLiteral(" No CA was made.")); });
        // `init` is captured by value, and `createCa` receives a further copy when it runs.
        return Parsed::run([init](Context& context) { return createCa(context, init); });
    };
    return command;
}

} // namespace Cli
