/*
 * Finds the certificate that a trust store must hold for the session's CA, and writes it out.
 * TrustAnchor::of reads cacert.pem. When cachain.pem exists, it takes that file's last certificate
 * instead, and both must pass certificateFields, a small DER walk that drops the optional version
 * and checks that subject and key are sequences. The entry name is hashed from the CA's own
 * subject and key even when the anchor is the root above it. exportAnchor builds on of() and turns
 * its refusal, or a write Failure, into an Outcome.
 */
#include "core/trust/TrustAnchor.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/Failure.h"
#include "core/operations/ExportFiles.h"
#include "core/operations/SubordinateCa.h"
#include "core/safety/Der.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace
{

constexpr unsigned char sequenceTag = 0x30;
constexpr unsigned char setTag = 0x31;
constexpr unsigned char versionTag = 0xA0;
constexpr unsigned char bmpStringTag = 0x1E;

// The fields of a certificate's TBSCertificate from its serial number on: serial, signature, issuer,
// validity, subject, subjectPublicKeyInfo, ...; empty when the DER does not read so.
QList<Der::Element> certificateFields(const QByteArray& der)
{
    // A negative next means the DER did not parse, and the outer element must be a SEQUENCE.
    const Der::Element certificate = Der::elementAt(der, 0);
    if (certificate.next < 0 || certificate.tag != sequenceTag)
        return {};
    const QList<Der::Element> parts = Der::childrenOf(certificate.content);
    if (parts.isEmpty() || parts.constFirst().tag != sequenceTag)
        return {};
    QList<Der::Element> fields = Der::childrenOf(parts.constFirst().content);
    // Dropping the explicit version field, which only some certificates carry, puts the serial at
    // index 0 in every case, so the subject is always index 4 and subjectPublicKeyInfo index 5.
    if (!fields.isEmpty() && fields.constFirst().tag == versionTag)
        fields.removeFirst();
    // Six fields reach the public key, and requiring indexes 4 and 5 to be sequences lets callers
    // use at(4) and at(5) without further checks.
    if (fields.size() < 6 || fields.at(4).tag != sequenceTag || fields.at(5).tag != sequenceTag)
        return {};
    return fields;
}

QString commonNameOf(QByteArrayView subject)
{
    const QByteArray commonNameOid("\x55\x04\x03", 3);
    QString name;
    // Walks each SET of the name and each attribute in it. A later common name overwrites an
    // earlier one, so with two such attributes the last is returned.
    for (const Der::Element& relative : Der::childrenOf(subject)) {
        if (relative.tag != setTag)
            continue;
        for (const Der::Element& attribute : Der::childrenOf(relative.content)) {
            const QList<Der::Element> pair = Der::childrenOf(attribute.content);
            if (pair.size() != 2 || pair.at(0).content != commonNameOid)
                continue;
            const QByteArrayView value = pair.at(1).content;
            // BMPString content is read as big-endian pairs: bytes 0x00 0x41 give 'A'. An odd
            // trailing byte is dropped because the loop needs i + 1 in range, and other string
            // types are read as UTF-8.
            if (pair.at(1).tag == bmpStringTag) {
                name.clear();
                for (qsizetype i = 0; i + 1 < value.size(); i += 2)
                    name += QChar(char16_t((uchar(value[i]) << 8) | uchar(value[i + 1])));
            } else {
                name = QString::fromUtf8(value);
            }
        }
    }
    return name;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which callers treat as no certificate.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray pemOfCertificate(const QByteArray& der)
{
    QByteArray pem("-----BEGIN CERTIFICATE-----\n");
    const QByteArray base64 = der.toBase64();
    // Base64 is cut into 64-character lines: 1000 bytes of DER give 1336 characters, so 20 full
    // lines and one of 56.
    for (qsizetype at = 0; at < base64.size(); at += 64)
        pem += base64.mid(at, 64) + '\n';
    return pem + "-----END CERTIFICATE-----\n";
}

QList<QByteArray> certificatesIn(const QByteArray& text)
{
    QList<QByteArray> certificates;
    for (const QByteArray& block : SubordinateCa::pemCertificates(text))
        certificates << Der::firstCertificate(block);
    return certificates;
}

TrustAnchor::Reading TrustAnchor::of(const Session& session)
{
    // An empty result covers both a missing file and one without a certificate. The two refusals
    // below then tell a CA still waiting for its parent apart from no CA at all.
    const QByteArray own = Der::firstCertificate(readFile(session.path(QString::fromLatin1(WorkFiles::caCert))));
    if (own.isEmpty()) {
        if (SubordinateCa::awaitingCertificate(session))
            return { std::nullopt,
                     Outcome::refusal(QStringLiteral("The CA certificate is awaited from the parent CA: install it "
                                                     "first, then its root can be trusted.")) };
        return { std::nullopt,
                 Outcome::refusal(QStringLiteral("There is no CA certificate to trust: create the CA first.")) };
    }
    const QList<Der::Element> ownFields = certificateFields(own);
    if (ownFields.isEmpty())
        return { std::nullopt, Outcome::refusal(QStringLiteral("cacert.pem does not hold a readable certificate.")) };

    TrustAnchor anchor;
    anchor.der = own;
    const QString chainFile = session.path(QString::fromLatin1(WorkFiles::caChain));
    if (QFile::exists(chainFile)) {
        // cachain.pem holds the certificates above the CA in order, the root last.
        const QList<QByteArray> above = certificatesIn(readFile(chainFile));
        // The last certificate of the chain is taken as the root, and it must parse too, since its
        // subject is read below.
        if (above.isEmpty() || certificateFields(above.constLast()).isEmpty())
            return { std::nullopt,
                     Outcome::refusal(QStringLiteral("cachain.pem does not hold the root above this CA.")) };
        anchor.der = above.constLast();
        anchor.isOwnCertificate = false;
    }
    anchor.pem = pemOfCertificate(anchor.der);
    // at(4) is safe here: anchor.der has already passed certificateFields, either as own or as
    // above.constLast().
    anchor.commonName = commonNameOf(certificateFields(anchor.der).at(4).content);
    QCryptographicHash identity(QCryptographicHash::Sha256);
    // Only the contents of the own certificate's subject and public key go into the hash, not the
    // serial or validity, so a renewed certificate with the same key and subject yields the same
    // name.
    identity.addData(ownFields.at(4).content);
    identity.addData(ownFields.at(5).content);
    // The first 16 hex digits (8 bytes of the SHA-256) follow the prefix, giving names such as
    // tessaro- plus 16 lowercase hex digits.
    anchor.entryName = QStringLiteral("tessaro-") + QString::fromLatin1(identity.result().toHex().left(16));
    return { anchor, {} };
}

QString TrustAnchor::fingerprint() const
{
    // toHex(':') gives lowercase pairs and toUpper raises them, for 32 pairs and 95 characters in
    // all.
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

Outcome exportAnchor(const Session& session, const QString& target, CertificateEncoding encoding)
{
    const TrustAnchor::Reading reading = TrustAnchor::of(session);
    if (!reading.anchor)
        return reading.refusal;
    // Der writes the raw certificate bytes; any other encoding writes the PEM block.
    const QByteArray content = encoding == CertificateEncoding::Der ? reading.anchor->der : reading.anchor->pem;
    try {
        ExportFiles::writePublicFile(target, content);
    } catch (const Failure& failure) {
        return Outcome::failure(failure.description());
    }
    return Outcome::success(
        reading.anchor->isOwnCertificate
            ? QStringLiteral("The CA certificate has been written to %1.").arg(QDir::toNativeSeparators(target))
            : QStringLiteral("The root certificate above this CA has been written to %1.")
                  .arg(QDir::toNativeSeparators(target)))
        .withPath(target);
}
