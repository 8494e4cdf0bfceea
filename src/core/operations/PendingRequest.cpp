/*
 * Builds the window's pending request in two ways. create() checks the saved subject, builds
 * OpenSSL's req arguments (through a work copy of the configuration when alternative names are
 * saved), clears the old request and runs OpenSSL. saveCustomer() has OpenSSL inspect the pasted
 * text in a work file before req.pem is replaced. A Failure thrown while preparing becomes a
 * failure Outcome, and a check that does not pass becomes a refusal. customerRefusal() is the one
 * check that needs no OpenSSL run.
 */
#include "core/operations/PendingRequest.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/ConfLine.h"
#include "core/config/KeyTypes.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "core/issuance/AlternativeNames.h"
#include "core/issuance/NamesConfiguration.h"
#include "core/issuance/RequestSummary.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/RequestFiles.h"
#include "core/operations/ScratchFiles.h"

#include <QFileInfo>

namespace PendingRequest
{

namespace
{

// The alternative names saved with the certificate data. Fails (Failure) when they do not read.
QList<AlternativeName> savedAlternativeNames(const Session& session)
{
    // The names come from the form value subjectAltName_default of openssl_base.conf. A non-empty
    // refusal from the parser becomes a Failure, which create() catches and reports as its failure
    // in the parser's words.
    const AlternativeNames::Parsed saved = AlternativeNames::parse(SettingsFile::formValue(
        session.path(QString::fromLatin1(WorkFiles::baseConf)), QStringLiteral("subjectAltName_default")));
    if (!saved.refusal.isEmpty())
        throw Failure(QStringLiteral("The alternative names saved in configurations/openssl_base.conf cannot be used. ")
            + saved.refusal);
    return saved.names;
}

} // namespace

Outcome create(const Session& session)
{
    const QString success = QStringLiteral("A new request has been created.");
    const QString failure = QStringLiteral("An error has occurred, key pair not created .");
    const QString baseConf = session.path(QString::fromLatin1(WorkFiles::baseConf));
    // `work` is declared outside the try block so that the work configuration it makes is still
    // held when OpenSSL runs after the block.
    ScratchFiles work(session);
    QStringList arguments;
    try {
        // OpenSSL would make no request of a subject without a name.
        if (ConfLine::trimBlanks(SettingsFile::formValue(baseConf, QStringLiteral("commonName_default"))).isEmpty())
            return Outcome::refusal(QStringLiteral("The certificate data have no common name: type one in the "
                                                   "certificate data window (\"Configure certificate data >>\") "
                                                   "and save it."),
                Outcome::Tone::Error);
        // Without a stored key type the arguments carry no key options, and OpenSSL makes the RSA
        // key of the configuration's default_bits.
        const std::optional<KeyType> keyType = KeyTypes::stored(baseConf);
        // These are the plain arguments on openssl_base.conf; they are rebuilt below when
        // alternative names must travel in the request.
        arguments = RequestFiles::requestArguments(QString::fromLatin1(WorkFiles::baseConf),
            QString::fromLatin1(WorkFiles::requestKey), QString::fromLatin1(WorkFiles::request), keyType);
        // The saved alternative names travel in the request, with the saved subject, through a work
        // copy of the configuration.
        if (const QList<AlternativeName> names = savedAlternativeNames(session); !names.isEmpty()) {
            // The names are appended under the section that req_extensions names, as
            // NamesConfiguration picks it, and -reqexts points OpenSSL at that section in the work
            // copy.
            const QString section
                = NamesConfiguration::extensionSection(SettingsFile::value(baseConf, QStringLiteral("req_extensions")));
            const QString configuration
                = work.make(TextFile::readAll(baseConf) + NamesConfiguration::appendedLines(section, names));
            arguments = RequestFiles::requestArguments(configuration, QString::fromLatin1(WorkFiles::requestKey),
                            QString::fromLatin1(WorkFiles::request), keyType)
                << QStringLiteral("-reqexts") << section;
        }
        // Removing the old request here is what lets the existence test after the run tell a new
        // request from a leftover one. If the removal fails, the Failure ends the call as a
        // failure Outcome.
        RequestFiles::prepareRequestRun(session);
    } catch (const Failure& problem) {
        return Outcome::failure(failure, problem.description());
    }
    const ProcessResult result = OpenSsl::run(session, arguments);
    // The key is protected whatever the run's result, so a key the run left behind is owner-only
    // too.
    RequestFiles::protectRequestKey(session);
    // The old request is gone, so a request found now was written by this run.
    if (OperationFailure::endedByItself(result) && QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::request))))
        return Outcome::success(success);
    return OperationFailure::failed(failure, result);
}

std::optional<Outcome> customerRefusal(const QString& text)
{
    // Only a text of nothing but spaces, the empty text included, is refused here; anything else
    // waits for OpenSSL's reading in saveCustomer().
    if (RequestFiles::isBlank(text))
        return Outcome::refusal(RequestFiles::helpText());
    return std::nullopt;
}

Outcome saveCustomer(const Session& session, const QString& text)
{
    const QString title = QStringLiteral("Request");
    ScratchFiles work(session);
    RequestSummary summary;
    try {
        // OpenSSL reads the request from a work file; req.pem is replaced only by a request accepted.
        const QByteArray content = RequestFiles::customerRequestContent(text);
        const QString candidate = work.make(content);
        summary = RequestSummary::read(OpenSsl::run(session, RequestSummary::inspectionArguments(candidate)), content);
        // The refusal carries the summary as details only when OpenSSL could read the request; an
        // unreadable text gets none.
        if (const QString refusal = summary.customerRefusal(content); !refusal.isEmpty())
            return Outcome::refusal(refusal + QStringLiteral(" Nothing was saved."), Outcome::Tone::Error, title,
                summary.readable ? summary.text() : QString());
        RequestFiles::saveCustomerRequest(session, text);
    } catch (const Failure& failure) {
        // A Failure from the work file, the inspection or the save ends here with its own
        // description, in the plain tone.
        return Outcome::failure(failure.description()).withTone(Outcome::Tone::Plain);
    }
    Outcome saved = Outcome::success(QStringLiteral("Your request has been saved, now you can issue the certificate."));
    saved.title = title;
    saved.details = summary.text();
    return saved;
}

} // namespace PendingRequest
