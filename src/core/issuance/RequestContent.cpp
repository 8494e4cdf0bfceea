/*
 * Walks the DER of a PEM certificate request without OpenSSL. read finds and decodes the first
 * request block. readRequest steps through the request info, and readSubject and the attribute
 * loop fill a RequestContent passed down by reference; readExtensions hands the subjectAltName
 * value to readAlternativeNames. DerReader yields one element at a time from a byte view, and
 * every step checks the tag it expects, so anything unexpected ends the walk with false.
 */
#include "core/issuance/RequestContent.h"

#include <QByteArrayView>
#include <QRegularExpression>

namespace
{

// Object identifiers, as their DER content octets.
const QByteArray extensionRequestOid = QByteArray::fromHex("2a864886f70d01090e"); // 1.2.840.113549.1.9.14
const QByteArray subjectAltNameOid = QByteArray::fromHex("551d11"); // 2.5.29.17
const QByteArray commonNameOid = QByteArray::fromHex("550403"); // 2.5.4.3
const QByteArray emailAddressOid = QByteArray::fromHex("2a864886f70d010901"); // 1.2.840.113549.1.9.1

// One DER element: its tag byte and content.
struct Element {
    uchar tag = 0;
    QByteArrayView content;
};

// Reads the elements of a constructed element's content one after another. Lengths beyond the end
// stop it; high tag numbers, which nothing read here uses, count as unreadable.
class DerReader
{
public:
    explicit DerReader(QByteArrayView der)
        : m_der(der)
    {
    }
    bool atEnd() const { return m_at >= m_der.size(); }
    bool next(Element& element)
    {
        // At least two bytes are needed: the tag and the first length byte.
        if (m_at + 2 > m_der.size())
            return false;
        element.tag = uchar(m_der[m_at++]);
        if ((element.tag & 0x1F) == 0x1F)
            return false;
        qsizetype length = uchar(m_der[m_at++]);
        // Long form: the low bits say how many length bytes follow, e.g. 0x82 0x01 0x00 is 256;
        // 0x80 (indefinite) and more than four bytes are refused.
        if (length & 0x80) {
            const int bytes = int(length & 0x7F);
            if (bytes == 0 || bytes > 4)
                return false;
            length = 0;
            for (int i = 0; i < bytes; ++i) {
                if (m_at >= m_der.size())
                    return false;
                length = (length << 8) | uchar(m_der[m_at++]);
            }
        }
        // A length past the end of this reader's bytes stops it rather than slicing beyond them.
        if (length > m_der.size() - m_at)
            return false;
        element.content = m_der.sliced(m_at, length);
        m_at += length;
        return true;
    }
    // The next element, which must carry `tag`.
    bool next(uchar tag, Element& element) { return next(element) && element.tag == tag; }

private:
    QByteArrayView m_der;
    qsizetype m_at = 0;
};

// Other string types, such as BMPString, give an empty string.
QString stringValue(const Element& value)
{
    switch (value.tag) {
    case 0x0C: // UTF8String
        return QString::fromUtf8(value.content);
    case 0x13: // PrintableString
    case 0x16: // IA5String
        return QString::fromLatin1(value.content);
    default:
        return {};
    }
}

// The subject: SEQUENCE OF SET OF SEQUENCE { type, value }.
bool readSubject(QByteArrayView subject, RequestContent& content)
{
    DerReader names(subject);
    Element set;
    while (!names.atEnd()) {
        if (!names.next(0x31, set))
            return false;
        DerReader attributes(set.content);
        Element attribute;
        while (!attributes.atEnd()) {
            if (!attributes.next(0x30, attribute))
                return false;
            DerReader pair(attribute.content);
            Element type;
            Element value;
            if (!pair.next(0x06, type) || !pair.next(value))
                return false;
            // Each match overwrites, so the last common name and e-mail address win; one held in
            // an unread string type clears an earlier one.
            if (type.content == commonNameOid)
                content.commonName = stringValue(value);
            else if (type.content == emailAddressOid)
                content.email = stringValue(value);
        }
    }
    return true;
}

// GeneralNames: SEQUENCE OF GeneralName, each a context-tagged element.
bool readAlternativeNames(QByteArrayView extensionValue, RequestContent& content)
{
    DerReader outer(extensionValue);
    Element sequence;
    if (!outer.next(0x30, sequence))
        return false;
    DerReader names(sequence.content);
    Element name;
    while (!names.atEnd()) {
        // Only context-specific tags (class bits 10) are taken as GeneralNames; the low five bits
        // are the tag number, e.g. 0x82 gives 2 and 0xA4 gives 4, primitive or constructed alike.
        if (!names.next(name) || (name.tag & 0xC0) != 0x80)
            return false;
        content.alternativeNames << RequestContent::Name { name.tag & 0x1F, name.content.toByteArray() };
    }
    return true;
}

// Extensions: SEQUENCE OF SEQUENCE { extnID, critical BOOLEAN OPTIONAL, extnValue OCTET STRING }.
bool readExtensions(QByteArrayView extensions, RequestContent& content)
{
    DerReader list(extensions);
    Element sequence;
    // The attribute's SET is expected to hold the extensions SEQUENCE as its first element;
    // anything after it is not read.
    if (!list.next(0x30, sequence))
        return false;
    DerReader entries(sequence.content);
    Element extension;
    while (!entries.atEnd()) {
        if (!entries.next(0x30, extension))
            return false;
        DerReader parts(extension.content);
        Element oid;
        Element value;
        if (!parts.next(0x06, oid) || !parts.next(value))
            return false;
        // A BOOLEAN after the identifier is the critical flag; it is skipped so that the OCTET
        // STRING wrapping the value comes next.
        if (value.tag == 0x01 && !parts.next(value))
            return false;
        if (value.tag != 0x04)
            return false;
        // Every requested extension's identifier is kept, subjectAltName included.
        content.extensionOids << oid.content.toByteArray();
        if (oid.content == subjectAltNameOid && !readAlternativeNames(value.content, content))
            return false;
    }
    return true;
}

// CertificationRequest: SEQUENCE { SEQUENCE { version, subject, subjectPKInfo, [0] attributes }, ... }.
bool readRequest(QByteArrayView der, RequestContent& content)
{
    DerReader top(der);
    Element request;
    Element info;
    // Only the first element of the request, the request info, is read; the signature algorithm
    // and signature after it are not read here.
    if (!top.next(0x30, request) || !DerReader(request.content).next(0x30, info))
        return false;
    DerReader fields(info.content);
    Element version;
    Element subject;
    Element publicKey;
    if (!fields.next(0x02, version) || !fields.next(0x30, subject) || !fields.next(0x30, publicKey))
        return false;
    if (!readSubject(subject.content, content))
        return false;
    Element attributes;
    // The [0] attributes are optional, so a request that ends after its key is complete.
    if (fields.atEnd())
        return true;
    if (!fields.next(0xA0, attributes))
        return false;
    DerReader list(attributes.content);
    Element attribute;
    while (!list.atEnd()) {
        if (!list.next(0x30, attribute))
            return false;
        DerReader parts(attribute.content);
        Element type;
        Element values;
        if (!parts.next(0x06, type) || !parts.next(0x31, values))
            return false;
        // Attributes other than the extension request are passed over.
        if (type.content == extensionRequestOid && !readExtensions(values.content, content))
            return false;
    }
    return true;
}

} // namespace

RequestContent RequestContent::read(const QByteArray& pem)
{
    static const QRegularExpression block(
        QStringLiteral("-----BEGIN (NEW )?CERTIFICATE REQUEST-----\\s*([A-Za-z0-9+/=\\s]*?)\\s*-----END (NEW "
                       ")?CERTIFICATE REQUEST-----"));
    RequestContent content;
    const QRegularExpressionMatch match = block.match(QString::fromLatin1(pem));
    if (!match.hasMatch())
        return content;
    QByteArray base64 = match.captured(2).toLatin1();
    // The regex lets whitespace through inside the base64; it is stripped so that the strict
    // decoding below does not fail on line breaks.
    base64.removeIf([](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
    const QByteArray::FromBase64Result der
        = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!der)
        return content;
    // Fields filled before a failed step stay in content even though readable is false.
    content.readable = readRequest(*der, content);
    return content;
}

int RequestContent::pemBlocks(const QByteArray& pem)
{
    // Any kind of block counts, so a key or certificate pasted together with a request makes more
    // than one.
    return int(pem.count("-----BEGIN "));
}
