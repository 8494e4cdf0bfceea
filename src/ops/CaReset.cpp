#include "CaReset.h"

#include "app/Session.h"
#include "app/WorkFolder.h"
#include "conf/TextFile.h"

#include <QDir>
#include <QFile>

namespace CaReset {

namespace {

// Deletes the files (never folders) of `folder` whose names match `pattern`; dangling symbolic
// links and hidden files count as files too.
void deleteMatching(const QString& folder, const QString& pattern)
{
    const QDir dir(folder);
    const QStringList names
        = dir.entryList({ pattern }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        QFile::remove(dir.filePath(name));
}

} // namespace

void deleteCaFiles(const Session& session)
{
    deleteMatching(session.path(QStringLiteral("certificates")), QStringLiteral("*"));
    deleteMatching(session.folder.root(), QStringLiteral("*.crl"));
    deleteMatching(session.path(QStringLiteral("revocations")), QStringLiteral("*.crl"));
    QFile::remove(session.path(QString::fromLatin1(WorkFiles::caCert)));
    QFile::remove(session.path(QString::fromLatin1(WorkFiles::caKey)));
}

void resetDatabase(const Session& session)
{
    TextFile::replaceContent(session.path(QString::fromLatin1(WorkFiles::index)), QByteArray());
    TextFile::replaceContent(session.path(QString::fromLatin1(WorkFiles::serial)), QByteArrayLiteral("01\r\n"));
}

} // namespace CaReset
