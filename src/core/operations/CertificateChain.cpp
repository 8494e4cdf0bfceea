/*
 * Builds PEM certificate chains from files. pemCertificate cuts the first certificate block out of
 * a file. caChain adds the certificates of a cachain.pem found beside the CA certificate. content,
 * write and writeCertificate join these bytes and hand them to ExportFiles.
 */
#include "core/operations/CertificateChain.h"

#include "core/Failure.h"
#include "core/config/TextFile.h"
#include "core/WorkFolder.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/SubordinateCa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CertificateChain {

namespace {

// The first PEM certificate of the file, its lines ending in LF.
QByteArray pemCertificate(const QString& path)
{
    const QByteArray begin("-----BEGIN CERTIFICATE-----");
    const QByteArray end("-----END CERTIFICATE-----");
    const QByteArray text = TextFile::readAll(path);
    // The END marker is searched for only after the BEGIN marker, so an END that comes earlier in
    // the file does not count.
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : text.indexOf(end, from);
    if (to < 0)
        throw Failure(QStringLiteral("%1 holds no certificate.").arg(QDir::toNativeSeparators(path)));
    // The slice runs from BEGIN through the whole END marker. For example, with from 10 and to
    // 1000, it takes 1000 + 25 − 10 = 1015 bytes. The lines are joined with CR LF and every CR LF
    // is then turned into LF.
    return TextFile::joinCrLf(TextFile::splitLines(text.mid(from, to + end.size() - from))).replace("\r\n", "\n");
}

} // namespace

QByteArray caChain(const QString& caCertificate)
{
    QByteArray chain = pemCertificate(caCertificate);
    // cachain.pem is looked for in the CA certificate's own folder, not in the session's folder.
    const QString above = QFileInfo(caCertificate).dir().filePath(QString::fromLatin1(WorkFiles::caChain));
    if (QFileInfo::exists(above)) {
        const QList<QByteArray> certificates = SubordinateCa::pemCertificates(TextFile::readAll(above));
        // A cachain.pem that exists but holds no certificate fails the whole chain, rather than
        // giving a shorter one.
        if (certificates.isEmpty())
            throw Failure(QStringLiteral("%1 holds no certificate.").arg(QDir::toNativeSeparators(above)));
        // The certificates above the CA follow it in the order they have in cachain.pem.
        for (const QByteArray& certificate : certificates)
            chain += certificate;
    }
    return chain;
}

QByteArray content(const QString& certificate, const QString& caCertificate)
{
    return pemCertificate(certificate) + caChain(caCertificate);
}

void write(const QString& certificate, const QString& caCertificate, const QString& target)
{
    ExportFiles::writePublicFile(target, content(certificate, caCertificate));
}

void writeCertificate(const QString& certificate, const QString& target)
{
    ExportFiles::writePublicFile(target, pemCertificate(certificate));
}

} // namespace CertificateChain
