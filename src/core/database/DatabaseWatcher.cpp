#include "DatabaseWatcher.h"

#include <QDir>
#include <QFile>

namespace {
// OpenSSL replaces index.txt, index.txt.attr and serial.txt one after the other: one look once
// the folder has been quiet this long.
constexpr int settleMilliseconds = 150;
} // namespace

DatabaseWatcher::DatabaseWatcher(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_index(QDir(workFolder).filePath(QStringLiteral("index.txt")))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &DatabaseWatcher::look);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    m_watcher.addPath(workFolder);
    if (QFile::exists(m_index))
        m_watcher.addPath(m_index);
}

DatabaseWatcher::State DatabaseWatcher::current() const { return FileState::of(m_index); }

void DatabaseWatcher::look()
{
    // A file renamed over the old one is a new file to watch.
    if (QFile::exists(m_index) && !m_watcher.files().contains(m_index))
        m_watcher.addPath(m_index);
    if (changedSinceShown())
        emit changed();
}
