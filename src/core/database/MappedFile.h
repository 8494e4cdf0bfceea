#pragma once

#include "core/database/FileState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A file's bytes, mapped into memory read-only rather than copied: a database of a million lines is
// about 100 MB, and a copy costs its first touch of new memory, where a mapping shares the pages the
// system already caches. The mapping holds the file as it is when mapped for as long as nothing
// writes into it in place: OpenSSL replaces index.txt by renaming a new file over it, so a mapping made
// before an OpenSSL run still shows the database as it was.
class MappedFile
{
public:
    // How much of the bytes will be read: all of them (a comparison) or a part.
    enum class Reading { Whole, Part };
    // Maps the file at `path`; exists() is false when it cannot be opened (or mapped, or read).
    explicit MappedFile(const QString& path, Reading reading = Reading::Whole);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool exists() const { return m_exists; }
    QByteArrayView bytes() const { return m_bytes; }
    // Why the file could not be had, for a message; "" when it could.
    QString problem() const { return m_problem; }
    // The state of the file mapped, as it stood when mapped.
    const FileState& state() const { return m_state; }

private:
    QByteArrayView m_bytes;
    void* m_mapping = nullptr;
    qsizetype m_mappedSize = 0;
    bool m_exists = false;
    FileState m_state;
    QString m_problem;
};
