#pragma once

#include "core/database/FileState.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when OpenSSL's database (index.txt) no longer is what the list shows: another program on
// the same working folder (the command line) issued or revoked a certificate. OpenSSL replaces the
// file by renaming a new one over it, so the folder is watched, and the file's identity, size and
// time are compared with those of the content shown.
class DatabaseWatcher : public QObject {
    Q_OBJECT
public:
    explicit DatabaseWatcher(const QString& workFolder, QObject* parent = nullptr);

    // What index.txt is now, taken before it is read for the list.
    using State = FileState;
    State current() const;
    // The list shows the database as it was in `state`.
    void setShown(const State& state) { m_shown = state; }
    const State& shown() const { return m_shown; }
    // Whether index.txt differs from the state shown.
    bool changedSinceShown() const { return current() != m_shown; }

signals:
    // index.txt differs from the state shown.
    void changed();

private:
    void look();

    QString m_index;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    State m_shown;
};
