/*
 * Reads the first certificate of a PEM text as DER and walks down to the TBSCertificate, taking
 * out the optional version field so that the later fields sit at fixed places. It uses the key
 * identifier of the subjectKeyIdentifier extension when there is one, and otherwise a SHA-1 hash
 * of the public key bits. Either value is hex encoded and cut to 16 digits. ofFile only reads the
 * file and passes its bytes on.
 */
#include "core/trust/CaShortName.h"

#include "core/safety/Der.h"

#include <QCryptographicHash>
#include <QFile>

namespace CaShortName
{

namespace
{

constexpr unsigned char sequenceTag = 0x30;
constexpr unsigned char versionTag = 0xA0;
constexpr unsigned char extensionsTag = 0xA3;
constexpr unsigned char octetStringTag = 0x04;
constexpr unsigned char bitStringTag = 0x03;
// Sixteen hex digits are the first 8 bytes of the identifier; an identifier shorter than 8 bytes
// gives fewer digits, since left() keeps what there is.
constexpr qsizetype nameDigits = 16;

// The key identifier of the subjectKeyIdentifier extension (2.5.29.14) among `fields`; empty without one.
QByteArray keyIdentifierExtension(const QList<Der::Element>& fields)
{
    static const QByteArray oid = QByteArray::fromHex("551d0e");
    for (const Der::Element& field : fields) {
        if (field.tag != extensionsTag)
            continue;
        // The [3] field wraps one SEQUENCE of extensions: elementAt unwraps it, and childrenOf
        // lists each extension as OID, optional critical BOOLEAN, then OCTET STRING; taking the
        // first and last parts skips the boolean.
        for (const Der::Element& extension : Der::childrenOf(Der::elementAt(field.content, 0).content)) {
            const QList<Der::Element> parts = Der::childrenOf(extension.content);
            if (parts.size() < 2 || parts.constFirst().content != oid || parts.constLast().tag != octetStringTag)
                continue;
            const Der::Element identifier = Der::elementAt(parts.constLast().content, 0);
            // The outer OCTET STRING holds the DER of an inner OCTET STRING, which is the
            // identifier; a first matching extension that is malformed ends the search with an
            // empty result, so the caller falls back to the key hash.
            return identifier.tag == octetStringTag ? identifier.content.toByteArray() : QByteArray();
        }
    }
    return {};
}

// SHA-1 of the subjectPublicKey bits (RFC 5280 4.2.1.2, method 1); empty when the key does not read.
QByteArray keyHash(const Der::Element& subjectPublicKeyInfo)
{
    const QList<Der::Element> parts = Der::childrenOf(subjectPublicKeyInfo.content);
    // Content that is empty would leave no unused-bits byte for sliced(1) to skip, so it is
    // refused.
    if (parts.size() != 2 || parts.at(1).tag != bitStringTag || parts.at(1).content.isEmpty())
        return {};
    return QCryptographicHash::hash(parts.at(1).content.sliced(1), QCryptographicHash::Sha1); // past unused bits
}

} // namespace

QString of(const QByteArray& pem)
{
    const QByteArray der = Der::firstCertificate(pem);
    const Der::Element certificate = Der::elementAt(der, 0);
    const Der::Element tbs = Der::elementAt(certificate.content, 0);
    if (certificate.tag != sequenceTag || tbs.tag != sequenceTag)
        return {};
    QList<Der::Element> fields = Der::childrenOf(tbs.content);
    // With the version present, a v3 certificate reads [version, serial, signature, issuer,
    // validity, subject, subjectPublicKeyInfo, extensions]; once the version is dropped,
    // subjectPublicKeyInfo is at index 5 whether or not a version was there.
    if (!fields.isEmpty() && fields.constFirst().tag == versionTag)
        fields.removeFirst();
    // serial, signature, issuer, validity, subject, subjectPublicKeyInfo, then the optional fields
    if (fields.size() < 6 || fields.at(5).tag != sequenceTag)
        return {};
    QByteArray identifier = keyIdentifierExtension(fields);
    if (identifier.isEmpty())
        identifier = keyHash(fields.at(5));
    // A 20-byte identifier gives 40 lower-case hex digits, and the name is the first 16 of them.
    return QString::fromLatin1(identifier.toHex().left(nameDigits));
}

QString ofFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? of(file.readAll()) : QString();
}

} // namespace CaShortName
