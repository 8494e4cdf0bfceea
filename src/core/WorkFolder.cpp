/*
 * Builds absolute paths below one certificate authority's folder: WorkFolder keeps a cleaned
 * absolute root and appends relative names to it, while the WorkFiles helpers name files inside
 * the certificates, revocations and temporary folders as root-relative paths for path() to finish.
 */
#include "core/WorkFolder.h"

#include <QDir>

WorkFolder::WorkFolder(const QString& root)
    : m_root(root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath()))
{
}

QString WorkFolder::path(const QString& relative) const
{
    // cleanPath keeps a trailing slash only on the file system root, so a root of "/" with
    // "index.txt" gives "/index.txt", not "//index.txt".
    return m_root.endsWith(QLatin1Char('/')) ? m_root + relative : m_root + QLatin1Char('/') + relative;
}

namespace WorkFiles {

namespace {
QString inFolder(const char* folder, const QString& name) { return QLatin1String(folder) + QLatin1Char('/') + name; }
} // namespace

QString issuedCertificate(const QString& serial)
{
    return inFolder(certificatesFolder, serial + QLatin1String(".pem"));
}

QString keptRequest(const QString& serial) { return inFolder(certificatesFolder, serial + QLatin1String(".csr")); }

QString keptType(const QString& serial) { return inFolder(certificatesFolder, serial + QLatin1String(".type")); }

QString archivedList(const QString& stamp)
{
    return inFolder(revocationsFolder, QLatin1String("crl_") + stamp + QLatin1String(".crl"));
}

QString archivedCaCertificate(const QString& serial)
{
    return inFolder(revocationsFolder, QLatin1String("cacert_") + serial + QLatin1String(".pem"));
}

QString temporaryFile(const QString& name) { return inFolder(temporaryFolder, name); }

QString workFilePrefix() { return temporaryFile(QStringLiteral("work")); }

} // namespace WorkFiles
