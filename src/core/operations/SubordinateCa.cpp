/*
 * Runs a CA under another root through its steps. create() makes a new key and a CA request in one
 * CaTransaction, replacing the old CA's files and resetting its database. install() checks the
 * certificate the parent returned against the CA key and the given chain, then writes the
 * certificate and the chain in path order and removes the request. renewRequest() makes a fresh
 * request from the certificate in place. awaitingCertificate() marks the state between create()
 * and install(): a request present and no certificate. Each step refuses without the CA key
 * password.
 */
#include "core/operations/SubordinateCa.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/CaData.h"
#include "core/config/KeyUsages.h"
#include "core/config/TextFile.h"
#include "core/issuance/RequestSummary.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaCertificateArchive.h"
#include "core/operations/CaReset.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/ScratchFiles.h"
#include "core/operations/SharedSubjects.h"
#include "core/safety/CaChecks.h"
#include "core/safety/CaTransaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace SubordinateCa
{

namespace
{

QString file(const char* relative)
{
    return QString::fromLatin1(relative);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Owner read and write, read for group and others: the certificate and the chain are for everyone,
// unlike the key, which create() sets owner-only.
constexpr QFile::Permissions readableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Throws a Failure naming the file and the error; install() turns it into a refusal or a failure.
QByteArray readFile(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(shown(path), source.errorString()));
    return source.readAll();
}

// req: a CA request of the new key (password from standard input) with the saved CA data's subject,
// asking for the extensions of a CA with a key of `keyType`.
QStringList requestArguments(const KeyType& keyType)
{
    // Blanks are removed from the key usage, as the value travels inside a single -addext
    // argument.
    const QString keyUsage = KeyUsages::certificateAuthority(KeyUsages::signsOnly(keyType)).remove(QLatin1Char(' '));
    return { QStringLiteral("req"),     QStringLiteral("-batch"),
             QStringLiteral("-utf8"),   QStringLiteral("-new"),
             QStringLiteral("-key"),    file(NewCaFiles::newKey),
             QStringLiteral("-passin"), QStringLiteral("stdin"),
             QStringLiteral("-config"), file(WorkFiles::caConf),
             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
             QStringLiteral("-addext"), QStringLiteral("keyUsage=") + keyUsage,
             QStringLiteral("-out"),    file(newRequest) };
}

// Why the request `relative` is no whole request with a verified signature; "" when it is one.
QString requestProblem(const Session& session, const QString& relative)
{
    // RequestSummary judges the request from OpenSSL's inspection and its PEM; a request that does
    // not read, or whose signature does not verify, is refused.
    const QByteArray pem = CaChecks::contentOf(session, relative);
    const RequestSummary summary
        = RequestSummary::read(OpenSsl::run(session, RequestSummary::inspectionArguments(relative)), pem);
    if (!summary.readable || !summary.signatureVerified)
        return QStringLiteral("%1 is no whole certificate request.").arg(relative);
    return {};
}

// Renames the file `from` over `to`, both relative to the working folder. Fails (Failure) when it cannot.
void putInPlace(const Session& session, const char* from, const char* to)
{
    // The target is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(session.path(file(to)));
    if (!QFile::rename(session.path(file(from)), session.path(file(to))))
        throw Failure(QStringLiteral("Cannot rename %1 to %2.").arg(file(from), file(to)));
}

// The subject and issuer of a PEM certificate, as OpenSSL writes them in RFC 2253 form.
struct Names {
    QString subject;
    QString issuer;
};
// The PEM is passed as the run's input and the arguments hold no -in, so OpenSSL reads the
// certificate from there.
Names namesOf(const Session& session, const QByteArray& pem)
{
    const ProcessResult result
        = OpenSsl::run(session,
                       { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject"),
                         QStringLiteral("-issuer"), QStringLiteral("-nameopt"), QStringLiteral("RFC2253") },
                       pem);
    Names names;
    // The prefixes "subject=" (8 characters) and "issuer=" (7) are cut off the lines that carry
    // them.
    for (const QString& line : QString::fromUtf8(result.output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("subject=")))
            names.subject = line.mid(8);
        else if (line.startsWith(QLatin1String("issuer=")))
            names.issuer = line.mid(7);
    }
    // An empty subject counts as a failure even when OpenSSL's run succeeded.
    if (!result.succeeded() || names.subject.isEmpty())
        throw Failure(QStringLiteral("A certificate of the chain does not read: %1").arg(result.failureDetail()));
    return names;
}

// simplified() collapses the double blank before a one-digit day, so the single "d" format reads
// both "Dec 13" and "Dec  3"; the C locale keeps the month names in English.
QDateTime openSslTime(const QString& text)
{
    // "Dec 13 11:00:00 2026 GMT", a day under 10 padded with a blank.
    return QLocale::c().toDateTime(text.simplified(), QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'")).toUTC();
}

QString day(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Why the certificate `certificate` (relative path) cannot be Tessaro's CA certificate, before its
// chain is looked at; "" when it can.
QString certificateProblem(const Session& session, const QString& certificate, const QString& shownName)
{
    // Both public keys are printed in PEM and compared byte for byte: the certificate must certify
    // the CA key.
    const QStringList read { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout") };
    const ProcessResult publicKey = OpenSsl::run(session, read + QStringList { QStringLiteral("-pubkey") });
    const ProcessResult caKey
        = OpenSsl::run(session,
                       { QStringLiteral("pkey"), QStringLiteral("-in"), file(WorkFiles::caKey),
                         QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-pubout") },
                       OpenSsl::passwordInput(session.caPassword));
    // Both runs go first; the results are then judged in order, so an unreadable certificate is
    // reported before a wrong password.
    if (!publicKey.succeeded())
        return QStringLiteral("%1 holds no certificate that OpenSSL reads.").arg(shownName);
    if (!caKey.succeeded())
        return QStringLiteral("The CA key does not open with the CA key password.");
    if (publicKey.output != caKey.output)
        return QStringLiteral("The certificate in %1 is not for the CA key: it certifies another key.").arg(shownName);
    const ProcessResult extensions = OpenSsl::run(
        session, read + QStringList { QStringLiteral("-ext"), QStringLiteral("basicConstraints,keyUsage") });
    const QString text = QString::fromUtf8(extensions.output);
    // A plain text search in OpenSSL's printout of the extensions: both "CA:TRUE" and the
    // "Certificate Sign" usage must appear.
    if (!text.contains(QLatin1String("CA:TRUE")) || !text.contains(QLatin1String("Certificate Sign")))
        return QStringLiteral("The certificate in %1 is no CA certificate: it must say CA:TRUE and allow signing "
                              "certificates (keyCertSign).")
            .arg(shownName);
    const ProcessResult dates
        = OpenSsl::run(session, read + QStringList { QStringLiteral("-startdate"), QStringLiteral("-enddate") });
    QDateTime notBefore;
    QDateTime notAfter;
    for (const QString& line : QString::fromUtf8(dates.output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("notBefore=")))
            notBefore = openSslTime(line.mid(10));
        else if (line.startsWith(QLatin1String("notAfter=")))
            notAfter = openSslTime(line.mid(9));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Dates that failed to parse count as not valid now, as does a notBefore still ahead or a
    // notAfter already passed.
    if (!notBefore.isValid() || !notAfter.isValid() || now < notBefore || now > notAfter)
        return QStringLiteral("The certificate in %1 is not valid now: it is valid from %2 to %3 (UTC).")
            .arg(shownName, day(notBefore), day(notAfter));
    return {};
}

} // namespace

// A request with no certificate: create() has run and install() has not yet.
bool awaitingCertificate(const Session& session)
{
    return QFileInfo::exists(session.path(file(WorkFiles::caRequest)))
        && !QFileInfo::exists(session.path(file(WorkFiles::caCert)));
}

Outcome awaitedRefusal()
{
    return Outcome::refusal(QStringLiteral("The CA certificate is awaited: have the CA request (carequest.pem) "
                                           "certified by the parent CA and install the certificate first."),
                            Outcome::Tone::Information);
}

// Each BEGIN to END block is copied with CRLF turned into LF and one newline appended; text
// outside blocks is dropped, and a last block with no END is ignored.
QList<QByteArray> pemCertificates(const QByteArray& text)
{
    const QByteArray begin("-----BEGIN CERTIFICATE-----");
    const QByteArray end("-----END CERTIFICATE-----");
    QList<QByteArray> blocks;
    qsizetype from = text.indexOf(begin);
    while (from >= 0) {
        const qsizetype to = text.indexOf(end, from);
        if (to < 0)
            break;
        QByteArray block = text.mid(from, to + end.size() - from);
        block.replace("\r\n", "\n");
        blocks << block + '\n';
        // The search for the next block starts at the END marker just found.
        from = text.indexOf(begin, to);
    }
    return blocks;
}

Outcome create(const Session& session, const QString& requestTarget, const KeyType& keyType)
{
    const QString failureText = QStringLiteral("An error has occurred, CA key pair not created .");
    if (session.caPassword.isEmpty())
        return Outcome::refusal(QStringLiteral("Please, set the CA key password before issuing CA certificate."),
                                Outcome::Tone::Information);
    if (const QString refusal = CaDataFile::nameRefusal(session); !refusal.isEmpty())
        return Outcome::refusal(refusal, Outcome::Tone::Error);
    const QByteArray password = OpenSsl::passwordInput(session.caPassword);
    // Leftovers of an earlier run are removed before the transaction starts, so the checks below
    // judge only this run's files.
    NewCaFiles::removeNewFiles(session);
    QFile::remove(session.path(file(newRequest)));
    ProcessResult result;
    QString problem;
    bool created = false;
    try {
        // The old CA is set aside, not deleted, until the new key and request are in place.
        CaTransaction::Files files = CaReset::destructionFiles(session);
        // The new key, the new request and the kept request join the transaction's files, so a
        // rollback covers them too.
        files.copied << file(NewCaFiles::newKey) << file(newRequest) << file(WorkFiles::caRequest);
        CaTransaction transaction(session, QStringLiteral("creation of a subordinate CA"), files);
        // The key is made first; the request is made only when the key run succeeded and left a
        // file with content.
        result = OpenSsl::run(session, NewCaFiles::keyArguments(keyType), password);
        bool made = result.succeeded() && NewCaFiles::madeWithContent(session, NewCaFiles::newKey);
        if (made) {
            result = OpenSsl::run(session, requestArguments(keyType), password);
            made = result.succeeded() && NewCaFiles::madeWithContent(session, newRequest);
        }
        if (made) {
            // The new key is reopened with the password and the request's signature checked before
            // anything of the old CA is touched.
            problem
                = CaChecks::readable(session, CaChecks::Kind::PrivateKey, file(NewCaFiles::newKey), session.caPassword);
            if (problem.isEmpty())
                problem = requestProblem(session, file(newRequest));
        }
        // The old CA files go, the database is reset and unique_subject set to no, and only then
        // are the new key and request renamed into place; a Failure thrown on the way skips the
        // commit.
        if (made && problem.isEmpty()) {
            CaReset::deleteCaFiles(session, transaction);
            CaReset::resetDatabase(session);
            SharedSubjects::allow(session);
            putInPlace(session, NewCaFiles::newKey, WorkFiles::caKey);
            // The key is made owner-only once it holds its final name.
            QFile::setPermissions(session.path(file(WorkFiles::caKey)), QFile::ReadOwner | QFile::WriteOwner);
            putInPlace(session, newRequest, WorkFiles::caRequest);
            // A copy that cannot be written to requestTarget throws before the commit, so nothing
            // of this step is committed without the exported request.
            if (!ExportFiles::copyReplacing(session.path(file(WorkFiles::caRequest)), requestTarget,
                                            ExportFiles::Access::AsSource))
                throw Failure(QStringLiteral("Cannot write %1.").arg(shown(requestTarget)));
            transaction.commit();
            created = true;
        }
        if (!created)
            problem = OperationFailure::withRollbackNote(problem, transaction.rollback());
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    // The work files are cleared whether the creation succeeded or not.
    NewCaFiles::removeNewFiles(session);
    QFile::remove(session.path(file(newRequest)));
    if (created)
        return Outcome::success(QStringLiteral("A new key pair and request for the CA have been created: have the "
                                               "request certified by the parent CA, then install the CA certificate."))
            .withPath(requestTarget);
    return OperationFailure::failed(failureText, result, problem);
}

Outcome renewRequest(const Session& session, const QString& requestTarget)
{
    if (awaitingCertificate(session))
        return awaitedRefusal();
    // A chain file marks a CA under another root; without one this CA is a root and has no parent
    // to ask.
    if (!QFileInfo::exists(session.path(file(WorkFiles::caChain))))
        return Outcome::refusal(QStringLiteral("This CA is a root, not a CA under another root: it has no parent to "
                                               "ask for a new certificate."),
                                Outcome::Tone::Information);
    if (session.caPassword.isEmpty())
        return Outcome::refusal(QStringLiteral("Please, set the CA key password before issuing CA certificate."),
                                Outcome::Tone::Information);
    QFile::remove(session.path(file(newRequest)));
    ProcessResult result;
    QString problem;
    try {
        // The transaction covers the new request and the request it replaces.
        CaTransaction transaction(session, QStringLiteral("new CA request"),
                                  { { file(newRequest), file(WorkFiles::caRequest) }, {} });
        // The same key and subject: the request of the CA certificate in place.
        result = OpenSsl::run(session,
                              { QStringLiteral("x509"), QStringLiteral("-x509toreq"), QStringLiteral("-in"),
                                file(WorkFiles::caCert), QStringLiteral("-signkey"), file(WorkFiles::caKey),
                                QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-out"),
                                file(newRequest) },
                              OpenSsl::passwordInput(session.caPassword));
        // A failed run or an empty file is reported as no request; otherwise the request's
        // signature is checked.
        if (result.succeeded() && NewCaFiles::madeWithContent(session, newRequest))
            problem = requestProblem(session, file(newRequest));
        else
            problem = QStringLiteral("OpenSSL wrote no request.");
        // The request is put in place and exported before the commit; a failed export throws, and
        // the transaction is never committed.
        if (problem.isEmpty()) {
            putInPlace(session, newRequest, WorkFiles::caRequest);
            if (!ExportFiles::copyReplacing(session.path(file(WorkFiles::caRequest)), requestTarget,
                                            ExportFiles::Access::AsSource))
                throw Failure(QStringLiteral("Cannot write %1.").arg(shown(requestTarget)));
            transaction.commit();
            return Outcome::success(QStringLiteral("A new request for the CA certificate has been created: have it "
                                                   "certified by the parent CA, then install the new CA certificate."))
                .withPath(requestTarget);
        }
        // Reached only when the request was refused; the rollback's note is added to the reason.
        problem = OperationFailure::withRollbackNote(problem, transaction.rollback());
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    // The new request is removed on every failing way out.
    QFile::remove(session.path(file(newRequest)));
    return OperationFailure::failed(QStringLiteral("An error has occurred, the CA request was not created."), result,
                                    problem);
}

Outcome install(const Session& session, const QString& certificateFile, const QString& chainFile)
{
    const QString nothing = QStringLiteral(" Nothing was installed.");
    const auto refused = [&nothing](const QString& why) {
        return Outcome::refusal(why + nothing, Outcome::Tone::Error, QStringLiteral("Install the CA certificate"));
    };
    if (session.caPassword.isEmpty())
        return Outcome::refusal(QStringLiteral("Please, set the CA key password before installing the CA certificate."),
            Outcome::Tone::Information);
    // Both the key and the request must exist: a certificate is installed only for a CA that
    // create() or renewRequest() prepared.
    if (!QFileInfo::exists(session.path(file(WorkFiles::caKey))))
        return refused(QStringLiteral("There is no CA key: create the CA under another root first."));
    if (!QFileInfo::exists(session.path(file(WorkFiles::caRequest))))
        return refused(QStringLiteral("No CA request is waiting for its certificate: create the CA under another "
                                      "root, or ask the parent CA again (renew-ca), first."));
    // Work copies of the certificate and of the chain's pieces are removed when install() returns.
    ScratchFiles work(session);
    QByteArray certificate;
    QList<QByteArray> above;
    try {
        const QList<QByteArray> given = pemCertificates(readFile(certificateFile));
        if (given.isEmpty())
            return refused(QStringLiteral("%1 holds no PEM certificate.").arg(shown(certificateFile)));
        // Only the first certificate of certificateFile is used; any others in it are ignored.
        certificate = given.constFirst();
        const QList<QByteArray> chain = pemCertificates(readFile(chainFile));
        if (chain.isEmpty())
            return refused(QStringLiteral("%1 holds no PEM certificate.").arg(shown(chainFile)));
        // Written to a work file, whose relative path certificateProblem hands to OpenSSL as -in.
        const QString certificateWork = work.holding(certificate);
        if (const QString problem = certificateProblem(session, certificateWork, shown(certificateFile));
            !problem.isEmpty())
            return refused(problem);

        // The certificates above, in order: each one's issuer next, up to one that issued itself.
        QList<Names> names;
        // Names are matched as RFC 2253 text. Example: a certificate issued by Intermediate with
        // chain [Root, Intermediate] finds Intermediate first, then Root, whose issuer equals its
        // subject; above becomes [Intermediate, Root]. Chain certificates off this path are left
        // out.
        for (const QByteArray& pem : chain)
            names << namesOf(session, pem);
        QString issuer = namesOf(session, certificate).issuer;
        QList<bool> taken(chain.size(), false);
        bool root = false;
        while (!root) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < chain.size() && next < 0; ++i) {
                // Each chain certificate is taken at most once, so a loop of names cannot make the
                // walk repeat forever.
                if (!taken[i] && names[i].subject == issuer)
                    next = i;
            }
            // The walk ends in a refusal when no certificate still untaken has the awaited issuer
            // as its subject.
            if (next < 0)
                return refused(QStringLiteral("The chain in %1 does not lead up to a self-signed root: it holds no "
                                              "certificate of %2.")
                                   .arg(shown(chainFile), issuer));
            taken[next] = true;
            above << chain[next];
            root = names[next].issuer == names[next].subject;
            issuer = names[next].issuer;
        }
        // OpenSSL proves the signatures, dates and constraints of the whole path, the root alone trusted,
        // as clients check it.
        QStringList verify { QStringLiteral("verify"), QStringLiteral("-CAfile"), work.holding(above.constLast()) };
        if (above.size() > 1)
            verify << QStringLiteral("-untrusted") << work.holding(above.mid(0, above.size() - 1).join());
        // The certificate's work file comes last, as the one to verify.
        const ProcessResult verified = OpenSsl::run(session, verify << certificateWork);
        // The refusal carries OpenSSL's output and errors as its details.
        if (!verified.succeeded())
            return Outcome::refusal(QStringLiteral("The certificate in %1 does not verify through the chain up to its "
                                                   "root.")
                                            .arg(shown(certificateFile))
                                        + nothing,
                                    Outcome::Tone::Error, QStringLiteral("Install the CA certificate"),
                                    (QString::fromUtf8(verified.output) + verified.errorOutput).trimmed());
    } catch (const Failure& failure) {
        // Any Failure while reading the files, writing work copies or reading names becomes a
        // refusal; nothing has been changed yet.
        return refused(failure.description());
    }

    try {
        // The certificate a renewal replaces is archived as a root's renewal archives its own.
        const QString caCert = session.path(file(WorkFiles::caCert));
        // A certificate already in place is archived under the name CaCertificateArchive gives it;
        // with none, no archive is written.
        const QByteArray replaced = QFileInfo::exists(caCert) ? readFile(caCert) : QByteArray();
        const QString archive = replaced.isEmpty() ? QString() : CaCertificateArchive::fileFor(replaced);
        QStringList changed { file(WorkFiles::caCert), file(WorkFiles::caChain), file(WorkFiles::caRequest) };
        if (!archive.isEmpty())
            changed << archive;
        // The archive joins the transaction's files, so a rollback also removes it.
        CaTransaction transaction(session, QStringLiteral("installation of the CA certificate"), { changed, {} });
        if (!archive.isEmpty())
            TextFile::replaceContent(session.path(archive), replaced);
        // The certificate and the chain, the chain in path order from the issuer up to the root.
        for (const auto& [target, content] : { std::pair { caCert, certificate },
                                               std::pair { session.path(file(WorkFiles::caChain)), above.join() } }) {
            TextFile::replaceContent(target, content);
            QFile::setPermissions(target, readableByAll);
        }
        // With the request removed, awaitingCertificate() turns false, and a second install is
        // refused until renewRequest() makes a new request.
        QFile::remove(session.path(file(WorkFiles::caRequest)));
        transaction.commit();
    } catch (const Failure& failure) {
        // Any Failure here, from the archive to the commit, reports the certificate as not
        // installed.
        return Outcome::failure(QStringLiteral("An error has occurred, the CA certificate was not installed."),
                                failure.description());
    }
    return Outcome::success(QStringLiteral("The CA certificate has been installed: the CA can issue certificates now."))
        .withPath(session.path(file(WorkFiles::caCert)));
}

} // namespace SubordinateCa
