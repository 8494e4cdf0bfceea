/*
 * Reads the serial for the next certificate from serial.txt in the session's folder, throwing
 * Failure with the native path when the file is missing or its first line is empty.
 */
#include "core/database/SerialFile.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"

#include <QDir>
#include <QFileInfo>

namespace SerialFile {

QString read(const Session& session)
{
    const QString path = session.path(QString::fromLatin1(WorkFiles::serial));
    if (!QFileInfo::exists(path))
        throw Failure(QStringLiteral("The serial number file %1 is missing: create the CA first.")
                          .arg(QDir::toNativeSeparators(path)));
    const QByteArray content = TextFile::readAll(path);
    // The first line ends at the first line feed or carriage return.
    qsizetype end = 0;
    // For "1A\r\n", end stops at 2; an empty file, or one that starts with a line end, yields an
    // empty serial.
    while (end < content.size() && content.at(end) != '\n' && content.at(end) != '\r')
        ++end;
    const QString serial = QString::fromUtf8(content.left(end));
    if (serial.isEmpty())
        throw Failure(
            QStringLiteral("The serial number file %1 holds no serial number.").arg(QDir::toNativeSeparators(path)));
    return serial;
}

} // namespace SerialFile
