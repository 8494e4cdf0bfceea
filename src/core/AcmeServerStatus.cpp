/*
 * Reads acme/server.json of a working folder and returns its URL only while the process id it
 * records still exists.
 */
#include "AcmeServerStatus.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <csignal>

namespace AcmeServerStatus
{

QString relativePath()
{
    return QStringLiteral("acme/server.json");
}

QString url(const QString& workFolder)
{
    QFile file(QDir(workFolder).filePath(relativePath()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject status = QJsonDocument::fromJson(file.read(4096)).object();
    const qint64 pid = status.value(QLatin1String("pid")).toInteger();
    // Signal 0 only probes; EPERM means the process lives under another user, so it still counts
    // as running.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return {};
    return status.value(QLatin1String("url")).toString();
}

} // namespace AcmeServerStatus
