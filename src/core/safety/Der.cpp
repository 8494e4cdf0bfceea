/*
 * Reads DER in place, without copying. elementAt decodes one tag-length header and returns a view
 * of the content. childrenOf walks a constructed element by following each child's next offset.
 * firstCertificate turns the first PEM certificate block into the DER bytes the other two parse.
 * Every view points into the caller's buffer, so that buffer must outlive the elements.
 */
#include "core/safety/Der.h"

namespace Der
{

Element elementAt(QByteArrayView der, qsizetype at)
{
    Element element;
    if (at < 0 || at + 2 > der.size())
        return element;
    element.tag = static_cast<unsigned char>(der[at]);
    qsizetype length = static_cast<unsigned char>(der[at + 1]);
    qsizetype start = at + 2;
    // Long form: the low seven bits count the big-endian length bytes that follow. For example,
    // 0x82 0x01 0x00 gives length 256, and the content starts four bytes after the tag.
    if (length & 0x80) {
        const int bytes = int(length & 0x7F);
        if (bytes == 0 || bytes > 4 || start + bytes > der.size())
            return element;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[start + i]);
        start += bytes;
    }
    // The length is compared with what remains rather than by adding it to start.
    if (length > der.size() - start)
        return element;
    element.content = der.sliced(start, length);
    element.next = start + length;
    return element;
}

QList<Element> childrenOf(QByteArrayView content)
{
    QList<Element> children;
    for (qsizetype at = 0; at < content.size();) {
        const Element child = elementAt(content, at);
        if (child.next < 0)
            return {};
        children << child;
        at = child.next;
    }
    return children;
}

QByteArray firstCertificate(const QByteArray& pem)
{
    const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    const qsizetype from = pem.indexOf(begin);
    // The end marker is searched only after the begin marker, and Qt's default base64 decoding
    // passes over the line breaks between them.
    const qsizetype to = from < 0 ? -1 : pem.indexOf(end, from);
    if (to < 0)
        return {};
    return QByteArray::fromBase64(pem.mid(from + begin.size(), to - from - begin.size()));
}

} // namespace Der
