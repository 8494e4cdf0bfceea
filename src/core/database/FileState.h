#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

// Which file a path names and how it stood: its device and inode, size and time of last change.
// OpenSSL replaces index.txt by renaming a new file over it, so two versions of the database never
// share a state.
struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1; // -1: no file
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileState&) const = default;

    // The state of the file at `path`; the default state when there is none.
    static FileState of(const QString& path);
    static FileState of(const struct stat& status);
};
