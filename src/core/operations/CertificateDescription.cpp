/*
 * Adds the chain above a subordinate CA to the description of its certificate. The addition is
 * made only for cacert.pem, only when the first description is neither missing nor has a problem,
 * and only when cachain.pem exists. Every other description is returned as
 * CertificateFile::describe made it.
 */
#include "core/operations/CertificateDescription.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/CaCertificateEnd.h"
#include "core/operations/SubordinateCa.h"

#include <QFileInfo>

namespace CertificateDescription
{

CertificateFile::Description describe(const Session& session, const QString& relativePath, CertificateFile::Kind kind)
{
    CertificateFile::Description description = CertificateFile::describe(session, relativePath, kind);
    // Under another root the CA certificate is shown with the certificates above it.
    const QString chain = QString::fromLatin1(WorkFiles::caChain);
    if (relativePath == QLatin1String(WorkFiles::caCert) && description.problem.isEmpty() && !description.missing
        && QFileInfo::exists(session.path(chain))) {
        // storeutl prints each certificate in cachain.pem as text, and that text becomes the
        // addition to the dump.
        const ProcessResult above = OpenSsl::run(session,
            { QStringLiteral("storeutl"), QStringLiteral("-noout"), QStringLiteral("-text"), QStringLiteral("-certs"),
                chain });
        // The count comes from the PEM blocks in the file itself, not from OpenSSL's output.
        const int count = int(SubordinateCa::pemCertificates(TextFile::readAll(session.path(chain))).size());
        description.summary += QStringLiteral("\nAbove it: %1 certificate(s) up to the root (cachain.pem)\n"
                                              "Chain valid until: %2 UTC")
                                   .arg(count)
                                   .arg(CaCertificateEnd::of(session).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // The summary gets the count and the end of the chain's validity, and the dump gets the
        // full text of the certificates.
        description.dump += QStringLiteral("\n\nThe certificates above it, up to the root (cachain.pem):\n\n")
            + QString::fromUtf8(above.output);
    }
    return description;
}

} // namespace CertificateDescription
