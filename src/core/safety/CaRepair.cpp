/*
 * Repairs a working folder at start-up, in a fixed order. First an interrupted CaTransaction is
 * undone, or completed from the journal. Then leftover work files are deleted, and a database file
 * that OpenSSL's rename left missing is taken from its .new or .old file. Last, the journal is
 * started. Each step that did something adds a sentence to the list repair returns, and message
 * joins those sentences. makeFolders separately creates the folder layout and limits the two key
 * folders to their owner.
 */
#include "core/safety/CaRepair.h"

#include "core/database/CaDatabase.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/Journal.h"
#include "core/operations/NewCaFiles.h"
#include "core/operations/SubordinateCa.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace CaRepair {

namespace {

void removeLeftoverWorkFiles(const Session& session)
{
    const QDir temporary(session.path(QString::fromLatin1(WorkFiles::temporaryFolder)));
    // QDir::Hidden is needed because both patterns begin with a dot. A file that cannot be removed
    // is passed over without a word.
    const QStringList names
        = temporary.entryList({ QStringLiteral(".tessaro-work-*"), QStringLiteral(".tessaro-copy-*") },
            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        QFile::remove(temporary.filePath(name));
    // These three are removed whether or not a run left them, and a missing one is no failure.
    QFile::remove(session.path(QString::fromLatin1(NewCaFiles::newKey)));
    QFile::remove(session.path(QString::fromLatin1(NewCaFiles::newCertificate)));
    QFile::remove(session.path(QString::fromLatin1(SubordinateCa::newRequest)));
}

QString fileList(const QStringList& files)
{
    // With 10 files, the list shows the first 8 and then "2 more".
    constexpr int shownAtMost = 8;
    QStringList shown = files.mid(0, shownAtMost);
    if (files.size() > shownAtMost)
        shown.append(QStringLiteral("%1 more").arg(files.size() - shownAtMost));
    return shown.join(QStringLiteral(", "));
}

QString interruptedText(const Session& session, const CaTransaction::Recovery& recovery);

QString interruptedChange(const Session& session)
{
    const CaTransaction::Recovery recovery = CaTransaction::recoverInterrupted(session);
    if (recovery.operation.isEmpty())
        return {};
    // A finished operation is completed from the journal, not undone. When no file needed
    // completing, no sentence is given.
    if (recovery.finished) {
        if (!recovery.problem.isEmpty())
            return QStringLiteral("The %1 was done when it was interrupted, but its files could not all be completed "
                                  "from the journal (%2). What is left waits in %3: start Tessaro again once the cause "
                                  "is mended.")
                .arg(recovery.operation, recovery.problem,
                    QDir::toNativeSeparators(session.path(CaTransaction::folderName())));
        if (recovery.restored.isEmpty())
            return {};
        return QStringLiteral("The %1 was done when it was interrupted; its files were completed from the journal "
                              "(%2).")
            .arg(recovery.operation, fileList(recovery.restored));
    }
    const QString undone = interruptedText(session, recovery);
    // The failure is journaled only when the undo put everything back; when files still wait in
    // the backup folder, nothing is journaled.
    if (!undone.isEmpty() && recovery.problem.isEmpty())
        Journal::append(session, { recovery.operation, {}, {}, QStringLiteral("failed"), undone });
    return undone;
}

QString interruptedText(const Session& session, const CaTransaction::Recovery& recovery)
{
    if (!recovery.problem.isEmpty())
        return QStringLiteral("The %1 was interrupted before it ended, and the CA's files could not all be put back "
                              "(%2). What is left waits in %3: start Tessaro again once the cause is mended.")
            .arg(recovery.operation, recovery.problem,
                QDir::toNativeSeparators(session.path(CaTransaction::folderName())));
    if (recovery.restored.isEmpty())
        return QStringLiteral("The %1 was interrupted before it changed anything.").arg(recovery.operation);
    return QStringLiteral("The %1 was interrupted before it ended: the CA's files were put back as they were before "
                          "it (%2).")
        .arg(recovery.operation, fileList(recovery.restored));
}

bool isWhole(const QString& name, const QByteArray& content, const QByteArray* older)
{
    // index.txt must parse without a problem, and when an .old file exists the new file must hold
    // at least as many lines as it.
    if (name == QLatin1String(WorkFiles::index)) {
        const CaDatabase::Content database = CaDatabase::parse(content);
        // OpenSSL's new database holds every line of the one before it.
        return database.problem.isEmpty()
            && (!older || database.lines.size() >= CaDatabase::parse(*older).lines.size());
    }
    if (name == QLatin1String(WorkFiles::serial))
        return !CaDatabase::serialOf(content).isEmpty();
    // Any other name is judged as an attribute file.
    return CaDatabase::isAttributeFile(content);
}

// index.txt, serial.txt or index.txt.attr missing with OpenSSL's ".new" or ".old" beside it.
QString rotationLeftHalfway(const Session& session, const QString& name)
{
    const QString path = session.path(name);
    const QString newer = path + QStringLiteral(".new");
    const QString older = path + QStringLiteral(".old");
    // Only a file that is missing, with a rotation file beside it, is repaired; a file that is
    // present is left alone, even with .new or .old leftovers.
    if (QFile::exists(path) || (!QFile::exists(newer) && !QFile::exists(older)))
        return {};
    const auto read = [](const QString& file, bool& found) {
        QFile f(file);
        found = f.open(QIODevice::ReadOnly);
        return found ? f.readAll() : QByteArray();
    };
    bool newerFound = false;
    bool olderFound = false;
    const QByteArray newerContent = read(newer, newerFound);
    const QByteArray olderContent = read(older, olderFound);
    // The .new file is preferred and is renamed into place. If it is not whole or the rename
    // fails, the .old file is tried next.
    if (newerFound && isWhole(name, newerContent, olderFound ? &olderContent : nullptr)
        && std::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData()) == 0)
        return QStringLiteral("%1 was missing after an interrupted OpenSSL run; its new version %1.new was whole and "
                              "took its place.")
            .arg(name);
    // The .old file is checked without an older file to compare with, and its content is written
    // into place, so the .old file itself stays.
    if (olderFound && isWhole(name, olderContent, nullptr)) {
        try {
            TextFile::replaceContent(path, olderContent);
            return QStringLiteral("%1 was missing after an interrupted OpenSSL run; it was restored from its previous "
                                  "version %1.old.")
                .arg(name);
        } catch (const Failure& failure) {
            return QStringLiteral("%1 is missing after an interrupted OpenSSL run and could not be restored from "
                                  "%1.old: %2")
                .arg(name, failure.description());
        }
    }
    // Reached when neither rotation file is both present and whole.
    return QStringLiteral("%1 is missing after an interrupted OpenSSL run, and neither %1.new nor %1.old beside it is "
                          "whole: please restore it from a backup of the working folder.")
        .arg(name);
}

} // namespace

QStringList repair(const Session& session)
{
    QStringList repairs;
    if (const QString change = interruptedChange(session); !change.isEmpty())
        repairs.append(change);
    // After the undo, which may have put back a work file that existed when its backup was made.
    removeLeftoverWorkFiles(session);
    // Each of the three names is handled on its own, so two missing files give two sentences.
    for (const char* name : { WorkFiles::index, WorkFiles::serial, "index.txt.attr" }) {
        if (const QString rotation = rotationLeftHalfway(session, QString::fromLatin1(name)); !rotation.isEmpty())
            repairs.append(rotation);
    }
    // A CA that has no journal yet starts one, recording its database as found.
    if (const QString problem = Journal::start(session); !problem.isEmpty())
        repairs.append(QStringLiteral("The journal could not be started: %1").arg(problem));
    return repairs;
}

QString message(const QStringList& repairs)
{
    QString text = QStringLiteral("Tessaro found the CA's files as an interrupted operation left them, and repaired "
                                  "them:");
    // Each repair becomes its own item after a blank line, with CRLF line ends.
    for (const QString& repair : repairs)
        text += QStringLiteral("\r\n\r\n- ") + repair;
    return text;
}

void makeFolders(const Session& session)
{
    for (const char* folder :
        { WorkFiles::certificatesFolder, "configurations", WorkFiles::revocationsFolder, "images" })
        QDir().mkpath(session.path(QString::fromLatin1(folder)));
    // The CA key and the request keys lie in these two: the owner alone may enter them, from the
    // moment they are made whatever the umask, and also when they were made open before.
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const char* folder : { "private", WorkFiles::temporaryFolder }) {
        const QString folderPath = session.path(QString::fromLatin1(folder));
        // A new folder is made closed from the start; setPermissions then also closes a folder
        // that already existed.
        if (!QFileInfo::exists(folderPath))
            QDir().mkdir(folderPath, ownerOnly);
        QFile::setPermissions(folderPath, ownerOnly);
    }
}

} // namespace CaRepair
