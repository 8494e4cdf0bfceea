#include "core/WorkFolder.h"

#include <QDir>

WorkFolder::WorkFolder(const QString& root)
    : m_root(root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath()))
{
}

QString WorkFolder::path(const QString& relative) const
{
    return m_root.endsWith(QLatin1Char('/')) ? m_root + relative : m_root + QLatin1Char('/') + relative;
}
