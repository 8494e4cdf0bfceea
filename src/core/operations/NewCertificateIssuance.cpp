/*
 * Makes a certificate for a new key in one go. A copy of openssl_base.conf with another common
 * name drives an OpenSSL request run, and the injected issueCertificate signs that request. The
 * key, the certificate and the optional chain and PKCS#12 files are then written to the user's
 * folder. refusal tests the input without touching any file. Files in the working folder stay
 * guarded by UntouchedFiles until the issuance is done. From then on, write errors no longer undo
 * anything but return a failure that still carries the serial.
 */
#include "core/operations/NewCertificateIssuance.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/ConfValue.h"
#include "core/config/FieldRules.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "core/issuance/AlternativeNames.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CertificateChain.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/Pkcs12File.h"
#include "core/operations/RequestFiles.h"
#include "core/operations/ScratchFiles.h"
#include "core/safety/UntouchedFiles.h"

#include <QDir>
#include <QFileInfo>

namespace NewCertificateIssuance
{

QString fileName(const QString& commonName, const QString& suffix)
{
    // No prefix is used, so a name is the exported common name plus the suffix, e.g.
    // "www_example.key".
    return ExportFiles::fileName({}, ExportFiles::exportName(commonName), suffix);
}

std::optional<Outcome> refusal(const Session& session, const Request& request)
{
    // The checks run from the text rules to the folder and then the CA state, and the first one
    // that fails is returned.
    if (QString refusal = FieldRules::controlCharacters(request.commonName); !refusal.isEmpty())
        return Outcome::refusal(refusal, Outcome::Tone::Error);
    // The limit is on encoded bytes, not characters: 64 ASCII letters pass, but 22 three-byte
    // characters (66 bytes) are refused. A name made only of spaces is refused as empty.
    if (request.commonName.trimmed().isEmpty() || request.commonName.toUtf8().size() > 64)
        return Outcome::refusal(
            QStringLiteral("The common name must hold 1 to 64 bytes of UTF-8."), Outcome::Tone::Error);
    if (const QString refusal = AlternativeNames::parse(request.alternativeNames).refusal; !refusal.isEmpty())
        return Outcome::refusal(refusal + QStringLiteral(" No certificate was issued."), Outcome::Tone::Error);
    // The folder is tested before any key is made, so an unwritable folder is caught up front.
    if (!QFileInfo(request.outputFolder).isDir() || !QFileInfo(request.outputFolder).isWritable())
        return Outcome::refusal(QStringLiteral("Cannot write in the folder %1.")
                                    .arg(QDir::toNativeSeparators(request.outputFolder)));
    return CertificateIssuance::refusal(session, request.days);
}

Outcome issue(const Session& session, const Request& request, const IssueCertificate& issueCertificate)
{
    const QString failureText = QStringLiteral("An error has occurred, key pair not created .");
    const QString keyTarget = QDir(request.outputFolder).filePath(fileName(request.commonName, QStringLiteral(".key")));
    const QString certificateTarget
        = QDir(request.outputFolder).filePath(fileName(request.commonName, QStringLiteral(".pem")));
    const QString chainTarget
        = QDir(request.outputFolder).filePath(fileName(request.commonName, QStringLiteral(".chain.pem")));
    // A refusal or a failure leaves the configuration and OpenSSL's seed file as they were.
    UntouchedFiles untouched(session, UntouchedFiles::ofIssuance());
    ScratchFiles work(session);
    // The saved certificate data with the other common name, in a copy of openssl_base.conf.
    const QString configuration = work.make();
    // The copy holds the full configuration with commonName_default replaced by the escaped new
    // name, so the saved file keeps its own common name.
    ScratchFiles::write(
        session.path(configuration), TextFile::readAll(session.path(QString::fromLatin1(WorkFiles::baseConf))));
    SettingsFile::setValue(
        session.path(configuration), QStringLiteral("commonName_default"), ConfValue::escape(request.commonName));
    const QString key = work.make();
    const QString requestFile = work.make();
    const QString certificateFile = work.make();
    // An explicit key type wins; otherwise the type stored in the configuration copy is used,
    // which may also be none.
    const std::optional<KeyType> keyType
        = request.keyType ? request.keyType : KeyTypes::stored(session.path(configuration));
    const ProcessResult result
        = OpenSsl::run(session, RequestFiles::requestArguments(configuration, key, requestFile, keyType));
    // The exit code is not looked at. A run that ended by itself and wrote a non-empty request
    // counts as success.
    if (!OperationFailure::endedByItself(result) || QFileInfo(session.path(requestFile)).size() == 0)
        return OperationFailure::failed(failureText, result);

    Outcome issued = issueCertificate({ request.certificateType, request.days, session.path(requestFile),
        session.path(certificateFile), request.alternativeNames, false, request.clientRules });
    // Returning before keep() is what lets the guard leave the configuration and OpenSSL's seed
    // file as they were after a refused or failed issuance.
    if (!issued.done())
        return issued;
    // From here on the issuance is done, so the guarded files are kept even if writing the outputs
    // fails.
    untouched.keep();
    bool certificateWritten = true;
    try {
        CertificateChain::writeCertificate(session.path(certificateFile), certificateTarget);
    } catch (const Failure&) {
        certificateWritten = false;
    }
    // The key copy is tried first; when it fails, the certificate result is not consulted. Either
    // way the failure carries the serial, so the issued certificate can still be found.
    if (!ExportFiles::copyReplacing(session.path(key), keyTarget, ExportFiles::Access::OwnerOnly)
        || !certificateWritten) {
        Outcome partial = Outcome::failure(
            QStringLiteral("The certificate (serial n. %1) was issued, but its files could not be written in %2.")
                .arg(issued.serial, QDir::toNativeSeparators(request.outputFolder)));
        partial.serial = issued.serial;
        return partial;
    }
    // The extra files of an issued certificate: one that cannot be made is said, the others stay.
    QStringList problems;
    // Chain and PKCS#12 failures are collected rather than returned at once, so one failed extra
    // does not stop the other from being made.
    if (request.writeChain) {
        try {
            CertificateChain::write(
                session.path(certificateFile), session.path(QString::fromLatin1(WorkFiles::caCert)), chainTarget);
        } catch (const Failure& failure) {
            problems << failure.description();
        }
    }
    if (!request.pkcs12File.isEmpty()) {
        const Result<void> made = Pkcs12File::make(session, certificateFile, key, request.pkcs12File,
            request.pkcs12Password, request.pkcs12Format);
        if (!made)
            problems << QStringLiteral("Cannot make %1.").arg(QDir::toNativeSeparators(request.pkcs12File))
                     << made.error().message << made.error().details;
    }
    // The PKCS#12 fault's message or details may be empty. Removing empty entries keeps blank
    // lines out of the joined text.
    problems.removeAll(QString());
    if (!problems.isEmpty()) {
        Outcome partial = Outcome::failure(
            QStringLiteral("The certificate (serial n. %1) was issued, but its files could not be written in %2.")
                .arg(issued.serial, QDir::toNativeSeparators(request.outputFolder)),
            problems.join(QLatin1Char('\n')));
        partial.serial = issued.serial;
        return partial;
    }
    // On full success, the issuance's own outcome is returned unchanged, with its serial.
    return issued;
}

} // namespace NewCertificateIssuance
