/*
 * Makes one operation's work files through ExportFiles::makeWorkFile under the session's work-file
 * prefix, records each relative to the working folder, and removes every recorded file when the
 * object is destroyed, so a Failure thrown halfway through an operation still cleans up. make()
 * and holding() return that relative path; write() fills a file given by absolute path and keeps
 * no record of it.
 */
#include "core/operations/ScratchFiles.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/operations/ExportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ScratchFiles::ScratchFiles(const Session& session)
    : m_session(session)
{
}

ScratchFiles::~ScratchFiles()
{
    for (const QString& file : m_files)
        QFile::remove(m_session.path(file));
}

QString ScratchFiles::make()
{
    const QString target = m_session.path(WorkFiles::workFilePrefix());
    const QString work = ExportFiles::makeWorkFile(target);
    if (work.isEmpty())
        throw Failure(QStringLiteral("Cannot create a file in %1.")
                          .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    // Recorded before returning, so the destructor removes the file even when a later write into
    // it fails.
    m_files << QDir(m_session.folder.root()).relativeFilePath(work);
    return m_files.constLast();
}

QString ScratchFiles::make(const QByteArray& content)
{
    const QString file = make();
    write(m_session.path(file), content);
    return file;
}

QString ScratchFiles::holding(const QByteArray& content)
{
    const QString work = ExportFiles::makeWorkFile(m_session.path(WorkFiles::workFilePrefix()));
    // Recorded as soon as the file exists, before the write is tried, so a file that fails to fill
    // is still removed.
    if (!work.isEmpty())
        m_files << QDir(m_session.folder.root()).relativeFilePath(work);
    QFile file(work);
    if (work.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw Failure(QStringLiteral("Cannot write a work file in %1.")
                          .arg(QDir::toNativeSeparators(
                              m_session.path(QString::fromLatin1(WorkFiles::temporaryFolder)))));
    return m_files.constLast();
}

void ScratchFiles::write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Truncate drops any earlier content. A write shorter than `content` counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}
