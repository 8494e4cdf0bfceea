#include "core/database/CertificateEnd.h"

#include "core/database/ExpiryCheck.h"

#include <QFile>

namespace CertificateEnd {

namespace {

// One DER element: its tag and its content; `next` is where the element after it starts.
struct Element {
    unsigned char tag = 0;
    QByteArrayView content;
    qsizetype next = -1;
};

// The element at `at` of `der`; next stays -1 when it runs past the end or its length is not definite.
Element elementAt(QByteArrayView der, qsizetype at)
{
    Element element;
    if (at < 0 || at + 2 > der.size())
        return element;
    element.tag = static_cast<unsigned char>(der[at]);
    qsizetype length = static_cast<unsigned char>(der[at + 1]);
    qsizetype start = at + 2;
    if (length & 0x80) {
        const int bytes = int(length & 0x7F);
        if (bytes == 0 || bytes > 4 || start + bytes > der.size())
            return element;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[start + i]);
        start += bytes;
    }
    if (length > der.size() - start)
        return element;
    element.content = der.sliced(start, length);
    element.next = start + length;
    return element;
}

} // namespace

QDateTime of(const QByteArray& pem)
{
    const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    const qsizetype from = pem.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : pem.indexOf(end, from);
    if (to < 0)
        return {};
    const QByteArray der = QByteArray::fromBase64(pem.mid(from + begin.size(), to - from - begin.size()));

    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
    // signature, issuer, validity SEQUENCE { notBefore, notAfter }, ... }, ... }
    const Element certificate = elementAt(der, 0);
    if (certificate.tag != 0x30 || certificate.next < 0)
        return {};
    const Element tbs = elementAt(certificate.content, 0);
    if (tbs.tag != 0x30 || tbs.next < 0)
        return {};
    Element field = elementAt(tbs.content, 0);
    if (field.tag == 0xA0)
        field = elementAt(tbs.content, field.next);
    for (int skipped = 0; skipped < 3; ++skipped) // serial, signature, issuer
        field = elementAt(tbs.content, field.next);
    if (field.tag != 0x30 || field.next < 0)
        return {};
    const Element notBefore = elementAt(field.content, 0);
    if (notBefore.next < 0)
        return {};
    const Element notAfter = elementAt(field.content, notBefore.next);
    if ((notAfter.tag != 0x17 && notAfter.tag != 0x18) || notAfter.next < 0)
        return {};
    return ExpiryCheck::timeOf(notAfter.content);
}

QDateTime ofFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    return of(file.readAll());
}

} // namespace CertificateEnd
