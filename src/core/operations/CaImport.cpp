/*
 * Imports an existing CA into the working folder from a key and a certificate, from a PKCS#12
 * file, or from a CA folder holding its database. run makes every path absolute, finds the sources
 * and, for a folder, checks index.txt, gathers the certificate files by serial and works out the
 * next serial and CRL number before anything is written. makeCaFiles then builds and checks the
 * new certificate and key under their temporary names through a series of OpenSSL runs. Everything
 * after that happens inside one CaTransaction, ending with the new files put in place and a
 * commit. A Refusal rolls back and tells the user nothing was imported; a Failure rolls back and
 * is reported with a rollback note.
 */
#include "core/operations/CaImport.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "core/database/CaDatabase.h"
#include "core/database/ExpiryCheck.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaReset.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/SharedSubjects.h"
#include "core/safety/CaChecks.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/PemStructure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace CaImport
{

namespace
{

const QString title = QStringLiteral("Import a CA");
// The key of a PKCS#12 file on its way to its final form: encrypted under the CA key password too.
const QString pkcs12Key = QStringLiteral("private/cakey.pem.p12");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A refusal of the import: nothing was written, or everything written was put back.
class Refusal : public std::exception
{
public:
    // details carries OpenSSL's failure text for the outcome's details; it is empty when the
    // message says it all.
    Refusal(QString message, QString details = {})
        : message(std::move(message))
        , details(std::move(details))
    {
    }
    QString message;
    QString details;
};

QString relative(const char* name)
{
    return QString::fromLatin1(name);
}

// The first of `names` that is a file in `folder`; "" when none is.
QString firstFile(const QString& folder, const QStringList& names)
{
    // Names are tried in list order, so a folder holding both ca.crt and cacert.pem gives ca.crt.
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file becomes a Refusal, so inside the import it rolls everything back, with
    // nothing imported.
    if (!file.open(QIODevice::ReadOnly))
        throw Refusal(QStringLiteral("Cannot read %1: %2").arg(native(path), file.errorString()));
    return file.readAll();
}

// The PEM public key block in OpenSSL's output; "" when there is none.
QByteArray publicKeyOf(const QByteArray& output)
{
    const QByteArray begin("-----BEGIN PUBLIC KEY-----");
    const QByteArray end("-----END PUBLIC KEY-----");
    const qsizetype from = output.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : output.indexOf(end, from);
    // The block runs from the start of the BEGIN line to the end of the END line, so two outputs
    // holding one key compare equal byte for byte; a BEGIN without an END gives an empty array.
    return to < 0 ? QByteArray() : output.mid(from, to + end.size() - from);
}

// The value lines below an extension's heading in `openssl x509 -ext` output.
QByteArray extensionValue(const QByteArray& output, const QByteArray& heading)
{
    const QList<QByteArray> lines = output.split('\n');
    // Only the line right after the heading is returned, and a heading on the last line finds
    // nothing, since i + 1 must still be a line.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).trimmed().startsWith(heading))
            return lines.at(i + 1).trimmed();
    }
    return {};
}

// The serial numbers named by certificate files of `folder` (OpenSSL's new_certs_dir, easy-rsa's
// certs_by_serial and revoked/certs_by_serial): SERIAL.pem or SERIAL.crt holding one PEM certificate.
// Keys are never read: no folder named private, or holding keys, is entered.
QHash<QByteArray, QString> certificateFiles(const QString& folder)
{
    QHash<QByteArray, QString> files;
    QDirIterator it(folder, { QStringLiteral("*.pem"), QStringLiteral("*.crt") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString inside = QDir(folder).relativeFilePath(path);
        // A path relative to folder that contains private anywhere, in a folder or in a file name,
        // is skipped.
        if (inside.contains(QStringLiteral("private")))
            continue;
        // File names that give no canonical serial are passed over; of two files with one serial,
        // the first the iterator finds is kept.
        const QByteArray serial = CaDatabase::canonicalSerial(QFileInfo(path).completeBaseName().toLatin1());
        if (serial.isEmpty() || files.contains(serial))
            continue;
        QFile file(path);
        // Files over 1 MiB are skipped unread.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
            continue;
        // Only files whose content is a well-formed PEM certificate are listed.
        if (PemStructure::signedObjectProblem(file.readAll(), "CERTIFICATE").isEmpty())
            files.insert(serial, path);
    }
    return files;
}

// One OpenSSL run of the import; a run that did not end by itself fails the import.
ProcessResult runOpenSsl(const Session& session, const QStringList& arguments, const QByteArray& input = {})
{
    const ProcessResult result = OpenSsl::run(session, arguments, input);
    // Only a problem from CaChecks::endedByItself throws; otherwise the result, succeeded or not,
    // goes back to the caller, which judges the exit.
    if (const QString problem = CaChecks::endedByItself(result); !problem.isEmpty())
        throw Failure(problem + QLatin1Char('\n') + result.failureDetail());
    return result;
}

// Adds "crlnumber = $dir/crlnumber.txt" to the CA configuration after its serial line, unless a
// crlnumber line is there already. True when the file was changed.
bool addCrlNumberLine(const Session& session)
{
    const QString conf = session.path(relative(WorkFiles::caConf));
    // A crlnumber setting that is already there leaves the file untouched.
    if (!SettingsFile::value(conf, QStringLiteral("crlnumber")).isEmpty())
        return false;
    QByteArrayList lines = TextFile::readByteLines(conf);
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype equals = line.indexOf('=');
        // The line after a serial setting wins and ends the search; lacking one, the line after
        // the last heading naming CA_default is used. Example: the heading at index 2 and serial
        // at index 6 put the new line at index 7.
        if (equals > 0 && line.left(equals).trimmed() == "serial") {
            at = i + 1;
            break;
        }
        if (line.startsWith('[') && line.contains("CA_default"))
            at = i + 1;
    }
    if (at < 0)
        throw Failure(QStringLiteral("%1 has no [ CA_default ] section.").arg(native(conf)));
    lines.insert(at, QByteArrayLiteral("crlnumber = $dir/") + crlNumberFile);
    // The whole file is written back with CR LF line ends.
    TextFile::replaceContent(conf, TextFile::joinCrLf(lines));
    return true;
}

// Where Tessaro keeps the certificate of a database line: named by the serial as the line holds it,
// as OpenSSL's ca names the certificates it issues and Tessaro's revocation finds them.
QString certificateFile(const QByteArray& storedSerial)
{
    return WorkFiles::issuedCertificate(QString::fromLatin1(storedSerial));
}

// Absolute source paths of one import; for a PKCS#12 import, key holds the PKCS#12 file, which
// supplies both the certificate and the key.
struct Sources {
    QString certificate; // a PEM file; "" for a PKCS#12 file
    QString key;
    QString index; // "" when not from a folder
    // serial and crlNumber are optional files of a folder, empty when it has none.
    QString serial;
    QString crlNumber;
};

Sources sourcesOf(const CaImportRequest& request)
{
    Sources sources;
    switch (request.source) {
    case CaImportRequest::Source::KeyAndCertificate:
        sources.certificate = request.certificateFile;
        sources.key = request.keyFile;
        break;
    case CaImportRequest::Source::Pkcs12:
        sources.key = request.pkcs12File;
        break;
    case CaImportRequest::Source::Folder: {
        const QString& folder = request.folder;
        if (!QFileInfo(folder).isDir())
            throw Refusal(QStringLiteral("%1 is not a folder.").arg(native(folder)));
        sources.certificate = firstFile(folder, certificateNames());
        if (sources.certificate.isEmpty())
            throw Refusal(QStringLiteral("No CA certificate in %1: none of %2 is there.")
                              .arg(native(folder), certificateNames().join(QStringLiteral(", "))));
        sources.key = firstFile(folder, keyNames());
        if (sources.key.isEmpty())
            throw Refusal(QStringLiteral("No CA key in %1: none of %2 is there.")
                              .arg(native(folder), keyNames().join(QStringLiteral(", "))));
        // A folder import needs its database; the serial and CRL number files may be missing.
        sources.index = firstFile(folder, { QStringLiteral("index.txt") });
        if (sources.index.isEmpty())
            throw Refusal(QStringLiteral("No database in %1: index.txt is not there.").arg(native(folder)));
        sources.serial = firstFile(folder, serialNames());
        sources.crlNumber = firstFile(folder, crlNumberNames());
        break;
    }
    }
    // The folder case found its files as files already, so this check matters for the paths the
    // request names.
    for (const QString& file : { sources.certificate, sources.key }) {
        if (!file.isEmpty() && !QFileInfo(file).isFile())
            throw Refusal(QStringLiteral("%1 is not a file.").arg(native(file)));
    }
    if (!request.chainFile.isEmpty() && !QFileInfo(request.chainFile).isFile())
        throw Refusal(QStringLiteral("%1 is not a file.").arg(native(request.chainFile)));
    return sources;
}

// The first number of a serial or crlnumber file, canonical; "" when it holds none.
QByteArray numberIn(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Only the first line is read and trimmed before canonicalSerial; an empty path returns empty
    // without reading anything.
    return CaDatabase::canonicalSerial(readFile(path).split('\n').constFirst().trimmed());
}

// The CA certificate and key of the working folder's new CA, made under their temporary names and
// checked; throws Refusal or Failure.
void makeCaFiles(Session& session, const CaImportRequest& request, const Sources& sources)
{
    const QString newCertificate = relative(NewCaFiles::newCertificate);
    const QString newKey = relative(NewCaFiles::newKey);
    const QByteArray caPassword = OpenSsl::passwordInput(session.caPassword);
    const QByteArray sourcePassword = OpenSsl::passwordInput(request.keyPassword);

    // The certificate, as one PEM certificate.
    ProcessResult result;
    // The PKCS#12 run prints only the client certificate, no keys, to standard output; a second
    // run writes it to the new certificate file.
    if (request.source == CaImportRequest::Source::Pkcs12) {
        const QStringList arguments { QStringLiteral("pkcs12"),  QStringLiteral("-in"),   sources.key,
                                      QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-nokeys"),
                                      QStringLiteral("-clcerts") };
        result = runOpenSsl(session, arguments, sourcePassword);
        // A file written by older programs is protected by ciphers OpenSSL keeps apart.
        if (!result.succeeded() && result.errorOutput.contains(QStringLiteral("unsupported")))
            result = runOpenSsl(session, arguments + QStringList { QStringLiteral("-legacy") }, sourcePassword);
        if (!result.succeeded())
            throw Refusal(QStringLiteral("The password of the PKCS#12 file is wrong, or %1 is not a PKCS#12 file.")
                              .arg(native(sources.key)),
                          result.failureDetail());
        // x509 without -in reads standard input, so the extracted certificate is never written to
        // a file of its own.
        result = runOpenSsl(session, { QStringLiteral("x509"), QStringLiteral("-out"), newCertificate }, result.output);
    } else {
        result = runOpenSsl(session,
                            { QStringLiteral("x509"), QStringLiteral("-in"), sources.certificate,
                              QStringLiteral("-out"), newCertificate });
    }
    const QString certificateName = native(sources.certificate.isEmpty() ? sources.key : sources.certificate);
    // A failed run, or a new certificate file that is missing or empty, refuses the import.
    if (!result.succeeded() || !NewCaFiles::madeWithContent(session, NewCaFiles::newCertificate))
        throw Refusal(QStringLiteral("%1 holds no certificate that OpenSSL can read.").arg(certificateName),
                      result.failureDetail());

    // A CA that may sign certificates.
    result = runOpenSsl(session,
                        { QStringLiteral("x509"), QStringLiteral("-in"), newCertificate, QStringLiteral("-noout"),
                          QStringLiteral("-ext"), QStringLiteral("basicConstraints,keyUsage"),
                          QStringLiteral("-pubkey") });
    const QByteArray publicKey = publicKeyOf(result.output);
    // No public key block in the output means the certificate could not be read at all, which
    // fails the import as a Failure, not a Refusal.
    if (!result.succeeded() || publicKey.isEmpty())
        throw Failure(QStringLiteral("Cannot read the certificate of %1.").arg(certificateName) + QLatin1Char('\n')
                      + result.failureDetail());
    // Basic constraints must begin with CA:TRUE (for example "CA:TRUE, pathlen:0" passes) and key
    // usage must list Certificate Sign.
    if (!extensionValue(result.output, "X509v3 Basic Constraints").startsWith("CA:TRUE")
        || !extensionValue(result.output, "X509v3 Key Usage").contains("Certificate Sign"))
        throw Refusal(QStringLiteral("The certificate of %1 is not a CA certificate: it must say CA:TRUE and allow "
                                     "certificate signing (keyCertSign).")
                          .arg(certificateName));

    // A root, or a CA that verifies through its chain up to one.
    const QString trusted = request.chainFile.isEmpty() ? newCertificate : request.chainFile;
    // No system path or store is consulted, so the certificate passes only by chaining to itself
    // as a root, or through the given chain file.
    result = runOpenSsl(session,
                        { QStringLiteral("verify"), QStringLiteral("-no-CApath"), QStringLiteral("-no-CAstore"),
                          QStringLiteral("-CAfile"), trusted, newCertificate });
    if (!result.succeeded()) {
        // verify writes its verdict to standard output and its errors to standard error; both go
        // to the user.
        const QString details = QString::fromUtf8(result.output).trimmed() + QLatin1Char('\n') + result.errorOutput;
        if (request.chainFile.isEmpty())
            throw Refusal(QStringLiteral("The CA certificate of %1 is not a valid self-signed root: for an "
                                         "intermediate CA, give the certificates above it up to the root as the chain "
                                         "file.")
                              .arg(certificateName),
                          details.trimmed());
        throw Refusal(QStringLiteral("The CA certificate of %1 does not verify through the chain file %2 up to a "
                                     "self-signed root.")
                          .arg(certificateName, native(request.chainFile)),
                      details.trimmed());
    }

    // The key, from its source straight into its form under the CA key password: OpenSSL decrypts it in
    // memory and writes it encrypted again, so it is never on disk in the clear.
    const QString keyName = native(sources.key);
    if (request.source == CaImportRequest::Source::Pkcs12) {
        QStringList arguments { QStringLiteral("pkcs12"),
                                QStringLiteral("-in"),
                                sources.key,
                                QStringLiteral("-passin"),
                                QStringLiteral("stdin"),
                                QStringLiteral("-passout"),
                                QStringLiteral("stdin"),
                                QStringLiteral("-nocerts"),
                                QStringLiteral("-out"),
                                pkcs12Key };
        // Standard input carries two lines: the PKCS#12 password for -passin, then the CA key
        // password for -passout.
        result = runOpenSsl(session, arguments, sourcePassword + caPassword);
        if (!result.succeeded() && result.errorOutput.contains(QStringLiteral("unsupported")))
            result = runOpenSsl(session, arguments << QStringLiteral("-legacy"), sourcePassword + caPassword);
        if (!result.succeeded())
            throw Refusal(QStringLiteral("The key of %1 cannot be read.").arg(keyName), result.failureDetail());
        // The CA password goes twice: the first line opens pkcs12Key, the second encrypts the new
        // key with AES-256-CBC.
        result = runOpenSsl(session,
                            { QStringLiteral("pkey"), QStringLiteral("-in"), pkcs12Key, QStringLiteral("-passin"),
                              QStringLiteral("stdin"), QStringLiteral("-passout"), QStringLiteral("stdin"),
                              QStringLiteral("-aes-256-cbc"), QStringLiteral("-out"), newKey },
                            caPassword + caPassword);
        // The intermediate key file is removed after this run whether or not it succeeded; it is
        // also among the files the transaction restores.
        QFile::remove(session.path(pkcs12Key));
    } else {
        // Opened first without writing anything: a wrong password or another certificate's key is
        // refused before the key is written anywhere.
        result = runOpenSsl(session,
                            { QStringLiteral("pkey"), QStringLiteral("-in"), sources.key, QStringLiteral("-passin"),
                              QStringLiteral("stdin"), QStringLiteral("-pubout") },
                            sourcePassword);
        // A failure on a file that contains ENCRYPTED is taken as a wrong password; any other
        // failure means the file is no readable key.
        if (!result.succeeded()) {
            if (readFile(sources.key).contains("ENCRYPTED"))
                throw Refusal(QStringLiteral("The key password is wrong: %1 cannot be decrypted with it.").arg(keyName),
                              result.failureDetail());
            throw Refusal(QStringLiteral("%1 is not a private key that OpenSSL can read.").arg(keyName),
                          result.failureDetail());
        }
        if (publicKeyOf(result.output) != publicKey)
            throw Refusal(QStringLiteral("The key %1 does not belong to the certificate %2: their public keys differ.")
                              .arg(keyName, certificateName));
        // Source password, then CA password, on two lines of standard input.
        result = runOpenSsl(session,
                            { QStringLiteral("pkey"), QStringLiteral("-in"), sources.key, QStringLiteral("-passin"),
                              QStringLiteral("stdin"), QStringLiteral("-passout"), QStringLiteral("stdin"),
                              QStringLiteral("-aes-256-cbc"), QStringLiteral("-out"), newKey },
                            sourcePassword + caPassword);
    }
    if (!result.succeeded() || !NewCaFiles::madeWithContent(session, NewCaFiles::newKey))
        throw Failure(QStringLiteral("The CA key could not be written.") + QLatin1Char('\n') + result.failureDetail());
    // The CA key is readable and writable by its owner only.
    QFile::setPermissions(session.path(newKey), QFile::ReadOwner | QFile::WriteOwner);

    // The key is the certificate's.
    result = runOpenSsl(session,
                        { QStringLiteral("pkey"), QStringLiteral("-in"), newKey, QStringLiteral("-passin"),
                          QStringLiteral("stdin"), QStringLiteral("-pubout") },
                        caPassword);
    // Reopening the written key with the CA password alone shows that it was encrypted under it.
    if (!result.succeeded())
        throw Failure(QStringLiteral("The CA key does not open with the CA key password.") + QLatin1Char('\n')
                      + result.failureDetail());
    if (publicKeyOf(result.output) != publicKey)
        throw Refusal(QStringLiteral("The key %1 does not belong to the certificate %2: their public keys differ.")
                          .arg(keyName, certificateName));
    // A last check of both new files before the old CA is touched.
    if (const QString problem = NewCaFiles::checkNewFiles(session, session.caPassword); !problem.isEmpty())
        throw Failure(problem);
}

// The country of the new CA certificate ("" when its subject has none).
QString caCountry(const Session& session)
{
    const ProcessResult result = runOpenSsl(
        session,
        { QStringLiteral("x509"), QStringLiteral("-in"), relative(NewCaFiles::newCertificate), QStringLiteral("-noout"),
          QStringLiteral("-subject"), QStringLiteral("-nameopt"), QStringLiteral("multiline") });
    // With -nameopt multiline each attribute sits on a line of its own as name = value, which is
    // split at " = "; the first countryName wins.
    for (const QByteArray& line : result.output.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(" = ");
        if (equals > 0 && trimmed.left(equals).trimmed() == "countryName")
            return QString::fromLatin1(trimmed.mid(equals + 3)).trimmed();
    }
    return {};
}

// The certificate data made fit for the imported CA, whose issuing policy wants each certificate in
// the CA's country: the CA's country becomes the certificate data's, and a CA without a country, which
// no certificate could match, issues under the policy that asks for none.
void fitCertificateData(const Session& session)
{
    const QString baseConf = session.path(relative(WorkFiles::baseConf));
    const QString country = caCountry(session);
    // With a country, it becomes the certificate data's default; without one, a policy_match
    // policy becomes policy_anything and any other policy is left as it is.
    if (!country.isEmpty())
        SettingsFile::setValue(baseConf, QStringLiteral("countryName_default"), country);
    else if (SettingsFile::value(baseConf, QStringLiteral("policy")).trimmed() == QLatin1String("policy_match"))
        SettingsFile::setValue(baseConf, QStringLiteral("policy"), QStringLiteral("policy_anything"));
}

} // namespace

// File names relative to a CA folder, tried in this order by firstFile; the same holds for the
// key, serial and CRL number names below.
QStringList certificateNames()
{
    return { QStringLiteral("ca.crt"), QStringLiteral("cacert.pem"), QStringLiteral("ca.pem"),
             QStringLiteral("certs/ca.cert.pem") };
}

QStringList keyNames()
{
    return { QStringLiteral("private/ca.key"), QStringLiteral("private/cakey.pem"),
             QStringLiteral("private/ca.key.pem") };
}

QStringList serialNames()
{
    return { QStringLiteral("serial"), QStringLiteral("serial.txt") };
}

QStringList crlNumberNames()
{
    return { QStringLiteral("crlnumber"), QStringLiteral("crlnumber.txt") };
}

Result<DatabaseReading> readDatabase(const QByteArray& content)
{
    DatabaseReading reading;
    reading.content = content;
    // A last line without a newline gets one, so stored content that is not empty always ends in a
    // newline.
    if (!reading.content.isEmpty() && !reading.content.endsWith('\n'))
        reading.content += '\n';
    const CaDatabase::Content parsed = CaDatabase::parse(reading.content);
    if (!parsed.problem.isEmpty())
        return Fault { parsed.problem };
    int number = 0;
    for (const CaDatabase::Line& line : parsed.lines) {
        ++number;
        const QByteArrayList fields = line.bytes.split('\t');
        // In OpenSSL's index format the second field is the end date and the third the revocation
        // date, optionally followed by a comma and a reason.
        if (!ExpiryCheck::timeOf(fields.at(1)).isValid())
            return Fault { QStringLiteral("line %1 has no valid end date").arg(number) };
        const QByteArray revocation = fields.at(2).split(',').constFirst();
        // A line needs a revocation date exactly when its status is R, and that date must read: a
        // V line with a revocation date, or an R line without one, is refused.
        if ((line.status == 'R') != !revocation.isEmpty()
            || (line.status == 'R' && !ExpiryCheck::timeOf(revocation).isValid()))
            return Fault { QStringLiteral("line %1 has no valid revocation date").arg(number) };
        if (line.status == 'R')
            ++reading.revoked;
        // serials holds the canonical form, for matching files and for the next serial; stored
        // keeps the form in the line, for file names; both lists stay index-aligned.
        reading.serials << CaDatabase::canonicalSerial(line.serial);
        reading.stored << line.serial;
    }
    return reading;
}

// Both serials must be hex in the same canonical form: the longer one is higher, and equal lengths
// compare byte by byte. Example: "100" beats "FF", and "1A" beats "19" because 'A' sorts after
// '9'.
QByteArray higherSerial(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return a.size() > b.size() ? a : b;
    return a > b ? a : b;
}

Outcome run(Session& session, const CaImportRequest& given, bool hasCa)
{
    // Every path reaches OpenSSL absolute, so that none can read as one of its options.
    CaImportRequest request = given;
    for (QString* path :
         { &request.keyFile, &request.certificateFile, &request.pkcs12File, &request.folder, &request.chainFile }) {
        if (!path->isEmpty())
            *path = QFileInfo(*path).absoluteFilePath();
    }
    // Checked before anything is read, so no source is opened without a CA key password.
    if (session.caPassword.isEmpty())
        return Outcome::refusal(QStringLiteral("Please, set the CA key password before importing a CA."),
                                Outcome::Tone::Information);
    // An existing CA is replaced only when the request asks for it.
    if (hasCa && !request.replace)
        return Outcome::refusal(QStringLiteral("A CA already exists in %1: importing a CA replaces it and deletes "
                                               "every certificate it issued, and was not asked to. Nothing was "
                                               "imported.")
                                    .arg(native(session.folder.root())),
                                Outcome::Tone::Error, title);

    Sources sources;
    DatabaseReading database;
    QHash<QByteArray, QString> certificates;
    // Ends as the highest of 01, CaDatabase::nextSerial of each database serial, and the number in
    // the folder's serial file.
    QByteArray nextSerial = "01";
    QByteArray crlNumber;
    try {
        sources = sourcesOf(request);
        if (!sources.index.isEmpty()) {
            const Result<DatabaseReading> read = readDatabase(readFile(sources.index));
            if (!read)
                return Outcome::refusal(QStringLiteral("The database %1 cannot be imported: %2.")
                                            .arg(native(sources.index), read.error().message),
                                        Outcome::Tone::Error, title);
            database = *read;
            certificates = certificateFiles(request.folder);
            for (const QByteArray& serial : std::as_const(database.serials))
                nextSerial = higherSerial(nextSerial, CaDatabase::nextSerial(serial));
            if (const QByteArray kept = numberIn(sources.serial); !kept.isEmpty())
                nextSerial = higherSerial(nextSerial, kept);
            crlNumber = numberIn(sources.crlNumber);
        }
    } catch (const Refusal& refusal) {
        // A Refusal here comes before any write, so nothing needs to be put back.
        return Outcome::refusal(refusal.message, Outcome::Tone::Error, title, refusal.details);
    }

    // What the import writes, each checked or put back as a whole.
    CaTransaction::Files files = CaReset::destructionFiles(session);
    // Lists a file for copying only when neither list holds it yet, so no file is listed twice.
    auto mayWrite = [&files](const QString& file) {
        if (!files.copied.contains(file) && !files.movedAside.contains(file))
            files.copied << file;
    };
    // The CA certificate, key and chain are moved aside, being replaced as wholes.
    for (const QString& file : { relative(WorkFiles::caCert), relative(WorkFiles::caKey), relative(chainFile) }) {
        if (!files.movedAside.contains(file))
            files.movedAside << file;
    }
    for (const QString& file : { relative(NewCaFiles::newKey), relative(NewCaFiles::newCertificate), pkcs12Key,
                                 relative(crlNumberFile), relative(WorkFiles::caConf), relative(WorkFiles::baseConf) })
        mayWrite(file);
    // A database line without a matching certificate file is still imported and named in the
    // warning.
    QStringList missing;
    for (qsizetype i = 0; i < database.serials.size(); ++i) {
        if (certificates.contains(database.serials.at(i)))
            mayWrite(certificateFile(database.stored.at(i)));
        else
            missing << QString::fromLatin1(database.stored.at(i));
    }

    // The CA key's folder, owner-only from the start, as the window's start-up makes it.
    const QString privateFolder = session.path(QStringLiteral("private"));
    // Made before the transaction, so the new key is written into a folder that was owner-only
    // from the start.
    if (!QFileInfo::exists(privateFolder))
        QDir().mkdir(privateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Leftover temporary files from an earlier run are removed before new ones are made.
    NewCaFiles::removeNewFiles(session);
    QString problem;
    try {
        // A transaction that cannot set the files aside throws a Failure, caught by the outer
        // handler with nothing to roll back.
        CaTransaction transaction(session, QStringLiteral("import of a CA"), files);
        try {
            // The old CA is deleted only after the new key and certificate are made and checked.
            makeCaFiles(session, request, sources);
            CaReset::deleteCaFiles(session, transaction);
            // The chain is set aside too, so the new CA has a chain file only when the request
            // gives one.
            transaction.moveAside(relative(chainFile));
            // The database, the next serial and the certificates it lists, named as OpenSSL names them.
            TextFile::replaceContent(session.path(relative(WorkFiles::index)), database.content);
            TextFile::replaceContent(session.path(relative(WorkFiles::serial)), nextSerial + "\r\n");
            SharedSubjects::allow(session);
            for (qsizetype i = 0; i < database.serials.size(); ++i) {
                if (const auto found = certificates.constFind(database.serials.at(i)); found != certificates.constEnd())
                    TextFile::replaceContent(session.path(certificateFile(database.stored.at(i))), readFile(*found));
            }
            fitCertificateData(session);
            // A configuration that keeps a CRL number needs its file: a CA that brings none starts at 1.
            if (crlNumber.isEmpty()
                && !SettingsFile::value(session.path(relative(WorkFiles::caConf)), QStringLiteral("crlnumber"))
                        .isEmpty())
                crlNumber = "01";
            if (!crlNumber.isEmpty()) {
                addCrlNumberLine(session);
                TextFile::replaceContent(session.path(relative(crlNumberFile)), crlNumber + "\n");
            }
            if (!request.chainFile.isEmpty()) {
                const QByteArray chain = readFile(request.chainFile);
                TextFile::replaceContent(session.path(relative(chainFile)), chain);
                // Unlike the key, the chain is readable by everyone.
                QFile::setPermissions(session.path(relative(chainFile)),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            }
            // The new files take their final names last, right before the commit.
            NewCaFiles::putNewFilesInPlace(session);
            transaction.commit();
        } catch (const Refusal& refusal) {
            const Result<void> rolledBack = transaction.rollback();
            NewCaFiles::removeNewFiles(session);
            QString details = refusal.details;
            // The rollback note is added to the details only when the rollback itself failed.
            if (!rolledBack)
                details = OperationFailure::withRollbackNote(details, rolledBack);
            return Outcome::refusal(refusal.message + QStringLiteral(" Nothing was imported."), Outcome::Tone::Error,
                                    title, details);
        } catch (const Failure& failure) {
            // A Failure always carries the rollback's result in its note.
            problem = OperationFailure::withRollbackNote(failure.description(), transaction.rollback());
        }
    } catch (const Failure& failure) {
        problem = failure.description();
    }
    // Reached after a Failure or a commit; the Refusal path has already removed these files before
    // returning.
    NewCaFiles::removeNewFiles(session);
    if (!problem.isEmpty())
        return Outcome::failure(QStringLiteral("An error has occurred, the CA was not imported."), problem.trimmed());

    QString message = QStringLiteral("The CA has been imported.");
    if (request.source == CaImportRequest::Source::Folder)
        message = database.serials.size() == 1
            ? QStringLiteral("The CA has been imported with 1 certificate, %1 revoked.").arg(database.revoked)
            : QStringLiteral("The CA has been imported with %1 certificates, %2 of them revoked.")
                  .arg(database.serials.size())
                  .arg(database.revoked);
    Outcome outcome = Outcome::success(message).withPath(session.path(relative(WorkFiles::caCert)));
    outcome.title = title;
    // Only a folder import can fill missing, since the database is read only from a folder.
    if (!missing.isEmpty())
        outcome.warning = QStringLiteral("No certificate file was found in %1 for these serials, listed in its "
                                         "database all the same: %2.")
                              .arg(native(request.folder), missing.join(QStringLiteral(", ")));
    return outcome;
}

} // namespace CaImport
