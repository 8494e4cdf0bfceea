/*
 * Names, writes and reads back the pair of files kept for each issued certificate: a copy of the
 * request and a one-line type word. Paths come from the canonical serial, so keep and find agree
 * on the names whatever form of the serial they are given.
 */
#include "core/operations/KeptRequest.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"
#include "core/database/CaDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KeptRequest {

namespace {
QString canonical(const QString& serial) { return QString::fromLatin1(CaDatabase::canonicalSerial(serial.toLatin1())); }
} // namespace

QString requestFile(const QString& serial) { return WorkFiles::keptRequest(canonical(serial)); }

QString typeFile(const QString& serial) { return WorkFiles::keptType(canonical(serial)); }

QStringList files(const QString& serial) { return { requestFile(serial), typeFile(serial) }; }

// A Failure from either write becomes a Fault. When the request copy fails, the type file is not
// written.
Result<void> keep(
    const Session& session, const QString& serial, const QString& requestPath, const QString& certificateType)
{
    try {
        TextFile::replaceContent(session.path(requestFile(serial)), TextFile::readAll(requestPath));
        TextFile::replaceContent(session.path(typeFile(serial)), certificateType.toUtf8() + '\n');
    } catch (const Failure& failure) {
        return Fault::of(failure);
    }
    return {};
}

std::optional<Kept> find(const Session& session, const QString& serial)
{
    const QString request = session.path(requestFile(serial));
    QFile type(session.path(typeFile(serial)));
    if (!QFileInfo(request).isFile() || !type.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first line is read, and it is bounded in length. Trimming drops the newline that
    // keep wrote, and an empty word counts as nothing kept.
    const QString word = QString::fromUtf8(type.readLine(64)).trimmed();
    if (word.isEmpty())
        return std::nullopt;
    return Kept { request, word };
}

} // namespace KeptRequest
