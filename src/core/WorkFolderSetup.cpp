/*
 * Decides which folder Tessaro works in and fills a new one with the supplied files. survey()
 * reads the file system into a Situation, choose() turns that into a Choice without touching the
 * disk, and layOut() then copies the supplied data into the chosen folder without replacing
 * anything already there. holdsCa() is the probe that both isWorkFolder() and layOut() rely on.
 * Anything that cannot be done is thrown as a Failure whose sentence names the folder or file.
 */
#include "core/WorkFolderSetup.h"

#include "core/Failure.h"
#include "core/WorkFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace WorkFolderSetup {

namespace {

QString absolute(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// True also for a dangling symbolic link: something is there and must not be replaced.
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo::exists follows links, so it reports false for a link whose target is gone;
    // isSymLink catches that case.
    return info.exists() || info.isSymLink();
}

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

void makeFolder(const QString& path)
{
    // mkpath also makes missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(path))
        throw Failure(QStringLiteral("Cannot create the folder %1.").arg(shown(path)));
}

void makeOwnerOnlyFolder(const QString& path)
{
    // Whatever is already there, folder or not, is left as it is, with its own mode.
    if (occupied(path))
        return;
    // Made with its final mode, so the folder is never open to others, not even for a moment.
    if (!QDir().mkdir(path, ownerOnlyFolder))
        throw Failure(QStringLiteral("Cannot create the folder %1.").arg(shown(path)));
}

// Every file below `folder`, relative to it, in a stable order.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    // QDirIterator's order depends on the file system; sorting makes the copy order alphabetical
    // by relative path.
    files.sort();
    return files;
}

} // namespace

QString homeWorkFolder(const QString& homeFolder) { return absolute(homeFolder) + QStringLiteral("/Tessaro"); }

Choice choose(const Situation& situation)
{
    // When --data is absent, installedData (already absolute, from survey) is the fallback, but
    // only for the --workdir and home-folder choices.
    const QString givenData = situation.dataOption.isEmpty() ? QString() : absolute(situation.dataOption);
    const QString anyData = givenData.isEmpty() ? situation.installedData : givenData;
    if (!situation.workdirOption.isEmpty())
        return { absolute(situation.workdirOption), anyData };
    if (situation.programFolderIsWorkFolder)
        return { absolute(situation.programFolder), givenData };
    // Example: an executable in a read-only /usr/bin, with /usr/share/tessaro holding the settings
    // file, works in HOME/Tessaro laid out from that share folder.
    if (!situation.programFolderWritable || !situation.installedData.isEmpty())
        return { homeWorkFolder(situation.homeFolder), anyData };
    // A writable program folder with no installed data and no files of its own becomes the working
    // folder, laid out only from an explicit --data.
    return { absolute(situation.programFolder), givenData };
}

Situation survey(const QString& workdirOption, const QString& dataOption, const QString& programFolder,
    const QString& dataFromProgram, const QString& homeFolder)
{
    Situation situation;
    situation.workdirOption = workdirOption;
    situation.dataOption = dataOption;
    situation.programFolder = absolute(programFolder);
    situation.programFolderIsWorkFolder = isWorkFolder(situation.programFolder);
    situation.programFolderWritable = QFileInfo(situation.programFolder).isWritable();
    // Example: a program folder "/usr/bin" with "../share/tessaro" cleans to "/usr/share/tessaro".
    const QString installed = absolute(QDir(situation.programFolder).filePath(dataFromProgram));
    // An empty dataFromProgram resolves to the program folder itself and so yields no installed
    // data; a folder without the settings file yields none either.
    if (installed != situation.programFolder
        && QFileInfo(installed + QLatin1Char('/') + QLatin1String(WorkFiles::settings)).isFile())
        situation.installedData = installed;
    situation.homeFolder = homeFolder;
    return situation;
}

bool isWorkFolder(const QString& folder)
{
    const QDir dir(folder);
    // Any single one of these files is enough, so a folder that was only partly laid out still
    // counts.
    for (const char* file : { WorkFiles::settings, WorkFiles::index, WorkFiles::logo }) {
        if (dir.exists(QLatin1String(file)))
            return true;
    }
    return holdsCa(folder);
}

bool holdsCa(const QString& folder)
{
    const QDir dir(folder);
    return dir.exists(QLatin1String(WorkFiles::caKey)) || dir.exists(QLatin1String(WorkFiles::caCert));
}

QStringList layOut(const QString& dataFolder, const QString& workFolder)
{
    const QString data = absolute(dataFolder);
    const QString work = absolute(workFolder);
    // Checked before anything is created, so a missing data folder leaves the working folder
    // untouched.
    if (!QFileInfo(data).isDir())
        throw Failure(
            QStringLiteral("The supplied files of Tessaro are missing: %1 is not a folder.").arg(shown(data)));
    // A folder that is its own data source needs nothing copied: nothing is created and the list
    // is empty.
    if (data == work)
        return {};

    makeFolder(work);
    for (const char* folder : { "private", "temporary" })
        makeOwnerOnlyFolder(work + QLatin1Char('/') + QLatin1String(folder));

    // Decided once before the loop, so a key or certificate copied in this very pass cannot change
    // it.
    const bool keepDatabaseMissing = holdsCa(work);
    QStringList copied;
    for (const QString& file : filesBelow(data)) {
        const QString target = work + QLatin1Char('/') + file;
        if (occupied(target))
            continue;
        // Skipping index.txt here lets start-up find the database missing instead of finding an
        // empty one.
        if (keepDatabaseMissing && file == QLatin1String(WorkFiles::index))
            continue;
        makeFolder(QFileInfo(target).path());
        // QFile::copy writes a work file beside the target and renames it, and never replaces a file
        // that exists, so the target is whole or absent.
        QFile source(data + QLatin1Char('/') + file);
        if (!source.copy(target)) {
            // A failed copy with the target now present is taken as another process having written
            // it first.
            if (occupied(target))
                continue; // appeared meanwhile: it is not ours to replace
            throw Failure(QStringLiteral("Cannot copy %1 to %2: %3")
                    .arg(shown(source.fileName()), shown(target), source.errorString()));
        }
        // The installed files may be read-only; the working copies are the user's to edit.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        // Only files this call wrote are listed, so an empty result can also mean everything was
        // already in place.
        copied.append(file);
    }
    return copied;
}

} // namespace WorkFolderSetup
