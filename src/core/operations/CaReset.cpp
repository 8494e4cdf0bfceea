/*
 * Lists, backs up and deletes the files of a CA, and empties its database. caFiles gathers the
 * list by pattern and by fixed name, and both deleteCaFiles overloads and destructionFiles call it
 * afresh, so each works on the folder as it stands at that moment. resetDatabase is separate: it
 * rewrites index.txt and serial.txt, which destructionFiles only copies.
 */
#include "core/operations/CaReset.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/operations/CaCertificateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CaReset {

namespace {

// The files (never folders) of `folder` whose names match `pattern`, as `prefix` + name; dangling
// symbolic links and hidden files count as files too.
QStringList matching(const Session& session, const QString& folder, const QString& pattern)
{
    // An empty folder name means the working folder itself. A folder that does not exist gives an
    // empty list, with no error.
    const QDir dir(folder.isEmpty() ? session.folder.root() : session.path(folder));
    // QDir::System brings in dangling symbolic links, QDir::Hidden brings in dot files, and
    // QDir::Files keeps subfolders out.
    const QStringList names
        = dir.entryList({ pattern }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList files;
    files.reserve(names.size());
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    for (const QString& name : names)
        files.append(prefix + name);
    return files;
}

} // namespace

QStringList caFiles(const Session& session)
{
    // The order of these calls is the order in which files are deleted or moved aside.
    QStringList files = matching(session, QString::fromLatin1(WorkFiles::certificatesFolder), QStringLiteral("*"));
    files += matching(session, QString(), QStringLiteral("*.crl"));
    files += matching(session, QString::fromLatin1(WorkFiles::revocationsFolder), QStringLiteral("*.crl"));
    // The CA certificates it replaced go with it, under whichever name they were kept.
    for (const QString& archived : CaCertificateArchive::all(session)) {
        // An archived certificate already matched by one of the patterns above is not listed a
        // second time.
        if (!files.contains(archived))
            files.append(archived);
    }
    for (const char* file : { WorkFiles::caCert, WorkFiles::caKey, WorkFiles::caChain, WorkFiles::caRequest }) {
        // The fixed files are listed only when they exist as files, so a CA that is not
        // subordinate simply has no cachain.pem or carequest.pem entry.
        if (QFileInfo(session.path(QString::fromLatin1(file))).isFile())
            files.append(QString::fromLatin1(file));
    }
    return files;
}

CaTransaction::Files destructionFiles(const Session& session)
{
    CaTransaction::Files files;
    // The database files are copied, so they stay in place for resetDatabase, while the CA's own
    // files are moved aside.
    for (const char* file : WorkFiles::database)
        files.copied << QString::fromLatin1(file);
    files.movedAside = caFiles(session);
    return files;
}

void deleteCaFiles(const Session& session)
{
    // A failed removal is ignored, and the loop goes on to the next file.
    for (const QString& file : caFiles(session))
        QFile::remove(session.path(file));
}

void deleteCaFiles(const Session& session, CaTransaction& transaction)
{
    for (const QString& file : caFiles(session)) {
        // A file that cannot be moved aside is deleted at once, so a rollback cannot bring it
        // back.
        if (!transaction.moveAside(file))
            QFile::remove(session.path(file));
    }
}

void resetDatabase(const Session& session)
{
    // index.txt is emptied before serial.txt is written.
    TextFile::replaceContent(session.path(QString::fromLatin1(WorkFiles::index)), QByteArray());
    TextFile::replaceContent(session.path(QString::fromLatin1(WorkFiles::serial)), QByteArrayLiteral("01\r\n"));
}

} // namespace CaReset
