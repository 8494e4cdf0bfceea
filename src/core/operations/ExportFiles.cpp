#include "core/operations/ExportFiles.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ExportFiles {

namespace {
constexpr qsizetype maximumFileNameBytes = 255;

bool spoilsFileName(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('/') || c.category() == QChar::Other_Control;
}
} // namespace

QString exportName(const QString& commonName)
{
    QString name = commonName;
    for (QChar& c : name) {
        if (spoilsFileName(c))
            c = QLatin1Char('_');
    }
    // A leading dot hides the file, and "." or ".." would name a folder.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name;
}

QString fileName(const QString& prefix, const QString& name, const QString& suffix)
{
    const qsizetype room = maximumFileNameBytes - prefix.toUtf8().size() - suffix.toUtf8().size();
    if (name.toUtf8().size() <= room)
        return prefix + name + suffix;
    // Cut between user-perceived characters, so that no character loses a part of it. For some texts
    // (emoji among the replacement characters of bytes that are not UTF-8) the finder gives a boundary
    // inside a surrogate pair: that is no boundary, or the pieces' bytes would not add up to the
    // whole's.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (end < name.size() && name.at(end - 1).isHighSurrogate() && name.at(end).isLowSurrogate())
            continue;
        bytes += QStringView(name).mid(kept, end - kept).toUtf8().size();
        if (bytes > room)
            break;
        kept = end;
    }
    return prefix + name.left(kept) + suffix;
}

QString readExportName(const Session& session)
{
    return exportName(SettingsFile::formValue(
        session.path(QString::fromLatin1(WorkFiles::baseConf)), QStringLiteral("commonName_default")));
}

bool copyReplacing(const QString& from, const QString& to, Access access)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    const QFileDevice::Permissions permissions = access == Access::OwnerOnly
        ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
        : source.permissions();
    source.close();

    // A new file in the target's folder, owner-only from its creation, renamed over the target.
    QTemporaryFile work(QFileInfo(to).absolutePath() + QStringLiteral("/.tessaro-copy-XXXXXX"));
    if (!work.open() || work.write(content) != content.size() || !work.flush() || !work.setPermissions(permissions))
        return false;
    work.close();
    if (std::rename(QFile::encodeName(work.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    work.setAutoRemove(false);
    return true;
}

QString makeWorkFile(const QString& target)
{
    QByteArray pattern = QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.tessaro-work-XXXXXX"));
    // mkostemp makes the file with mode 0600 whatever the umask.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(pattern);
}

bool replaceWithWorkFile(const QString& work, const QString& target)
{
    if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile::remove(work);
    return false;
}

void writePublicFile(const QString& target, const QByteArray& content)
{
    const QString work = makeWorkFile(target);
    QFile file(work);
    const bool written = !work.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
        && file.flush()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    file.close();
    if (!written) {
        QFile::remove(work);
        throw Failure(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(target)));
    }
    if (!replaceWithWorkFile(work, target))
        throw Failure(QStringLiteral("Cannot replace %1.").arg(QDir::toNativeSeparators(target)));
}

} // namespace ExportFiles
