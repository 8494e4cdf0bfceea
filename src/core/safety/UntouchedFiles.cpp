#include "core/safety/UntouchedFiles.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"

#include <QFile>
#include <QFileInfo>

UntouchedFiles::UntouchedFiles(const Session& session, const QStringList& relativePaths)
{
    for (const QString& relative : relativePaths) {
        Taken taken { session.path(relative), std::nullopt };
        QFile file(taken.path);
        if (file.open(QIODevice::ReadOnly))
            taken.content = file.readAll();
        else if (QFileInfo::exists(taken.path))
            continue; // there but unreadable: not ours to put back
        m_taken.append(taken);
    }
}

UntouchedFiles::~UntouchedFiles()
{
    if (m_kept)
        return;
    for (const Taken& taken : std::as_const(m_taken)) {
        QFile file(taken.path);
        if (!taken.content) {
            QFile::remove(taken.path);
            continue;
        }
        if (file.open(QIODevice::ReadOnly) && file.readAll() == *taken.content)
            continue;
        file.close();
        try {
            TextFile::replaceContent(taken.path, *taken.content);
        } catch (const Failure&) {
            // What cannot be put back stays as the operation left it; the operation says what failed.
        }
    }
}

QStringList UntouchedFiles::ofIssuance()
{
    // OpenSSL rewrites its random seed file (RANDFILE of the supplied configurations) at the end of
    // every run that uses them.
    return { QString::fromLatin1(WorkFiles::baseConf), QString::fromLatin1(WorkFiles::caConf),
        QStringLiteral("private/.rand") };
}
