/*
 * Reads a certificate's notAfter straight from its DER by stepping through the X.509 structure
 * with Der::elementAt, each step starting at the offset the previous element gives in next. An
 * element with an unexpected tag or a negative next yields an invalid QDateTime rather than a
 * failure. The text of the time goes to ExpiryCheck::timeOf.
 */
#include "core/database/CertificateEnd.h"

#include "core/database/ExpiryCheck.h"
#include "core/safety/Der.h"

#include <QFile>

namespace CertificateEnd {

using Der::Element;
using Der::elementAt;

QDateTime of(const QByteArray& pem)
{
    const QByteArray der = Der::firstCertificate(pem);

    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
    // signature, issuer, validity SEQUENCE { notBefore, notAfter }, ... }, ... }
    const Element certificate = elementAt(der, 0);
    if (certificate.tag != 0x30 || certificate.next < 0)
        return {};
    const Element tbs = elementAt(certificate.content, 0);
    if (tbs.tag != 0x30 || tbs.next < 0)
        return {};
    Element field = elementAt(tbs.content, 0);
    // 0xA0 is the optional explicit version tag; when it is absent, the serial is the first field.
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
    // notAfter must be a UTCTime (0x17) or a GeneralizedTime (0x18).
    if ((notAfter.tag != 0x17 && notAfter.tag != 0x18) || notAfter.next < 0)
        return {};
    return ExpiryCheck::timeOf(notAfter.content);
}

QDateTime ofFile(const QString& path)
{
    QFile file(path);
    // Files over 1 MiB are not read and give an invalid date.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    return of(file.readAll());
}

} // namespace CertificateEnd
