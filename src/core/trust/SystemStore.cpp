#include "core/trust/SystemStore.h"

#include "core/Failure.h"
#include "core/operations/ExportFiles.h"
#include "core/trust/TrustAnchor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SystemStore
{

namespace
{

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read %1.").arg(QDir::toNativeSeparators(path)));
    return file.readAll();
}

// Writes `content` as `path` (0644), whole or not at all; "" removes the file.
void putFile(const QString& path, const QByteArray& content)
{
    if (content.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw Failure(QStringLiteral("Cannot remove %1.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    ExportFiles::writePublicFile(path, content);
}

// Puts `content` as Tessaro's file and runs update-ca-certificates; on a failure, the file as it was
// before and the update again, so the store is left as it was.
void replaceEntry(const TrustStore::Store& store, const TrustAnchor& anchor, const QByteArray& content,
                  const QStringList& updateArguments)
{
    const QString path = entryFile(anchor);
    const QByteArray before = contentOf(path);
    putFile(path, content);
    try {
        TrustStore::runTool(store.tool, updateArguments);
    } catch (const Failure&) {
        try {
            putFile(path, before);
            TrustStore::runTool(store.tool, updateArguments);
        } catch (const Failure&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

} // namespace

QList<TrustStore::Store> find()
{
    if (!QFileInfo(QString::fromLatin1(updateProgram)).isExecutable())
        return {};
    return { { TrustStore::Kind::System, QString::fromLatin1(localFolder), QString::fromLatin1(updateProgram), {} } };
}

QString entryFile(const TrustAnchor& anchor)
{
    return QString::fromLatin1(localFolder) + QLatin1Char('/') + anchor.entryName + QStringLiteral(".crt");
}

TrustStore::Holding inspect(const TrustStore::Store&, const TrustAnchor& anchor)
{
    TrustStore::Holding holding;
    const QString path = entryFile(anchor);
    holding.entry = QFileInfo::exists(path);
    const QList<QByteArray> trusted = certificatesIn(contentOf(QString::fromLatin1(bundle)));
    const bool inBundle = trusted.contains(anchor.der);
    const bool entryHoldsAnchor = holding.entry && certificatesIn(contentOf(path)) == QList<QByteArray> { anchor.der };
    // Tessaro's file counts once update-ca-certificates has taken it into the bundle.
    holding.entryIsAnchor = entryHoldsAnchor && inBundle;
    holding.elsewhere = inBundle && !entryHoldsAnchor;
    return holding;
}

void install(const TrustStore::Store& store, const TrustAnchor& anchor)
{
    if (!QFileInfo(QString::fromLatin1(localFolder)).isDir() && !QDir().mkpath(QString::fromLatin1(localFolder)))
        throw Failure(QStringLiteral("Cannot make the folder %1.").arg(QString::fromLatin1(localFolder)));
    replaceEntry(store, anchor, anchor.pem, {});
}

void uninstall(const TrustStore::Store& store, const TrustAnchor& anchor)
{
    replaceEntry(store, anchor, {}, { QStringLiteral("--fresh") });
}

} // namespace SystemStore
