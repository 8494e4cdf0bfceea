#include "core/operations/CaCertificateEnd.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/database/CertificateEnd.h"
#include "core/operations/SubordinateCa.h"

#include <QFile>

namespace CaCertificateEnd
{

QDateTime of(const Session& session)
{
    QDateTime end = CertificateEnd::ofFile(session.path(QString::fromLatin1(WorkFiles::caCert)));
    // Certificates under this CA verify only as long as every certificate above it is valid.
    QFile chain(session.path(QString::fromLatin1(WorkFiles::caChain)));
    if (end.isValid() && chain.open(QIODevice::ReadOnly)) {
        for (const QByteArray& above : SubordinateCa::pemCertificates(chain.readAll())) {
            const QDateTime aboveEnd = CertificateEnd::of(above);
            if (aboveEnd.isValid() && aboveEnd < end)
                end = aboveEnd;
        }
    }
    return end;
}

} // namespace CaCertificateEnd
