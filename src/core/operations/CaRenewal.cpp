#include "core/operations/CaRenewal.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/OperationFailure.h"
#include "core/operations/ScratchFiles.h"
#include "core/safety/CaChecks.h"
#include "core/safety/CaTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>

namespace CaRenewal
{

QStringList inspectionArguments(const QString& certificate)
{
    return { QStringLiteral("x509"),
             QStringLiteral("-in"),
             certificate,
             QStringLiteral("-noout"),
             QStringLiteral("-serial"),
             QStringLiteral("-subject"),
             QStringLiteral("-issuer"),
             QStringLiteral("-nameopt"),
             QStringLiteral("RFC2253"),
             QStringLiteral("-ext"),
             QStringLiteral("authorityKeyIdentifier") };
}

Inspection read(const QByteArray& output)
{
    Inspection inspection;
    QString issuer;
    bool inAuthorityKeyId = false;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (line.startsWith(QLatin1String("serial=")))
            inspection.serial = line.mid(7).trimmed();
        else if (line.startsWith(QLatin1String("subject=")))
            inspection.subject = line.mid(8).trimmed();
        else if (line.startsWith(QLatin1String("issuer=")))
            issuer = line.mid(7).trimmed();
        else if (line.startsWith(QLatin1String("X509v3 Authority Key Identifier")))
            inAuthorityKeyId = inspection.authorityKeyId = true;
        else if (!line.startsWith(QLatin1Char(' ')))
            inAuthorityKeyId = false;
        else if (inAuthorityKeyId
                 && (trimmed.startsWith(QLatin1String("DirName:")) || trimmed.startsWith(QLatin1String("serial:"))))
            inspection.authorityIssuer = true;
    }
    inspection.selfSigned = !inspection.subject.isEmpty() && inspection.subject == issuer;
    return inspection;
}

QString newSerial()
{
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    // Positive and sixteen bytes long, as OpenSSL makes its own.
    bytes[0] = char((quint8(bytes[0]) & 0x7F) | 0x40);
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray extensionLines(const QString& section, const Inspection& inspection)
{
    // A key identifier alone is the same for the same key, and stays where it is; one that names the
    // issuer's serial names the old certificate's and is made anew.
    if (!inspection.authorityKeyId || !inspection.authorityIssuer)
        return {};
    return QStringLiteral("[ %1 ]\r\nauthorityKeyIdentifier = %2\r\n")
        .arg(section,
             inspection.authorityIssuer ? QStringLiteral("keyid:always, issuer:always")
                                        : QStringLiteral("keyid:always"))
        .toUtf8();
}

QStringList renewalArguments(int days, const QString& serial, const QString& extensionFile, const QString& section)
{
    QStringList arguments { QStringLiteral("x509"),
                            QStringLiteral("-in"),
                            QString::fromLatin1(WorkFiles::caCert),
                            QStringLiteral("-signkey"),
                            QString::fromLatin1(WorkFiles::caKey),
                            QStringLiteral("-passin"),
                            QStringLiteral("stdin"),
                            QStringLiteral("-days"),
                            QString::number(days),
                            QStringLiteral("-set_serial"),
                            serial,
                            QStringLiteral("-out"),
                            QString::fromLatin1(newCertificate) };
    if (!extensionFile.isEmpty())
        arguments << QStringLiteral("-extfile") << extensionFile << QStringLiteral("-extensions") << section;
    return arguments;
}

QStringList publicKeyArguments(const QString& certificate)
{
    return { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"),
             QStringLiteral("-pubkey") };
}

QStringList selfCheckArguments(const QString& certificate)
{
    return { QStringLiteral("verify"),
             QStringLiteral("-no-CApath"),
             QStringLiteral("-no-CAstore"),
             QStringLiteral("-CAfile"),
             certificate,
             certificate };
}

namespace
{

Outcome failed(const QString& problem, const ProcessResult& result = {})
{
    return OperationFailure::failed(
        QStringLiteral("An error has occurred, the CA certificate was not renewed."), result, problem);
}

// Removes the certificate OpenSSL made, unless it took the old one's place, on every way out.
struct MadeFile {
    QString path;
    ~MadeFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

Outcome renew(const Session& session, int days)
{
    const QString caCert = QString::fromLatin1(WorkFiles::caCert);
    if (!QFileInfo::exists(session.path(QString::fromLatin1(WorkFiles::caKey)))
        || !QFileInfo::exists(session.path(caCert)))
        return Outcome::refusal(QStringLiteral("There is no CA certificate to renew: create the CA first."),
                                Outcome::Tone::Error);
    if (days < 1 || days > longestValidity)
        return Outcome::refusal(
            QStringLiteral("The validity of the CA certificate is 1 to %1 days.").arg(longestValidity),
            Outcome::Tone::Error);
    const ProcessResult inspected = OpenSsl::run(session, inspectionArguments(caCert));
    if (!inspected.succeeded())
        return failed(QStringLiteral("The CA certificate does not read."), inspected);
    const Inspection old = read(inspected.output);
    if (!old.selfSigned)
        return Outcome::refusal(QStringLiteral("The CA certificate is not self-signed: a certificate issued by another "
                                               "CA is renewed by that CA. Nothing was changed."),
                                Outcome::Tone::Error, {}, QStringLiteral("Subject: %1").arg(old.subject));
    const ProcessResult oldKey = OpenSsl::run(session, publicKeyArguments(caCert));

    const QString created = QString::fromLatin1(newCertificate);
    const QString archive = WorkFiles::archivedCaCertificate(old.serial);
    QFile::remove(session.path(created));
    ScratchFiles work(session);
    MadeFile made { session.path(created) };
    try {
        CaTransaction transaction(session, QStringLiteral("CA certificate renewal"),
                                  { { caCert, archive, created }, {} });
        const QString section = QStringLiteral("tessaro_renewal");
        QString extensionFile;
        if (const QByteArray lines = extensionLines(section, old); !lines.isEmpty())
            extensionFile = work.holding(lines);
        const ProcessResult result = OpenSsl::run(session, renewalArguments(days, newSerial(), extensionFile, section),
                                                  OpenSsl::passwordInput(session.caPassword));
        QString problem;
        if (!result.succeeded() || !QFileInfo(session.path(created)).size())
            problem
                = QStringLiteral("OpenSSL did not sign the certificate: perhaps the CA key password isn't correct.");
        if (problem.isEmpty())
            problem = CaChecks::readable(session, CaChecks::Kind::Certificate, created);
        // The same subject and key, and a certificate that verifies as its own issuer.
        if (problem.isEmpty()) {
            const ProcessResult again = OpenSsl::run(session, inspectionArguments(created));
            const Inspection renewed = read(again.output);
            if (!again.succeeded() || renewed.subject != old.subject || !renewed.selfSigned
                || renewed.serial == old.serial)
                problem = QStringLiteral("The new certificate does not name the CA's subject as its own issuer.");
        }
        if (problem.isEmpty()) {
            const ProcessResult newKey = OpenSsl::run(session, publicKeyArguments(created));
            if (!oldKey.succeeded() || !newKey.succeeded() || newKey.output != oldKey.output)
                problem = QStringLiteral("The new certificate does not hold the CA certificate's key: the CA key "
                                         "(private/cakey.pem) is not the key of cacert.pem.");
        }
        if (problem.isEmpty()) {
            const ProcessResult verified = OpenSsl::run(session, selfCheckArguments(created));
            if (!verified.succeeded())
                return failed(OperationFailure::withRollbackNote(
                                  QStringLiteral("The new certificate does not verify."), transaction.rollback()),
                              verified);
        }
        if (problem.isEmpty() && !QFile::copy(session.path(caCert), session.path(archive)))
            problem = QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(session.path(archive)));
        if (problem.isEmpty()) {
            // rename() puts the new certificate in place of the old one in one step.
            if (std::rename(QFile::encodeName(session.path(created)).constData(),
                            QFile::encodeName(session.path(caCert)).constData())
                != 0)
                problem = QStringLiteral("Cannot move %1 to %2.").arg(created, caCert);
        }
        if (!problem.isEmpty())
            return failed(OperationFailure::withRollbackNote(problem, transaction.rollback()), result);
        transaction.commit();
        made.path.clear();
        return Outcome::success(
            QStringLiteral("The CA certificate has been renewed; the old one is kept as %1.").arg(archive))
            .withPath(session.path(archive));
    } catch (const Failure& failure) {
        return Outcome::refusal(failure.description());
    }
}

} // namespace CaRenewal
