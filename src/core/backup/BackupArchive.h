#pragma once

#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <sys/stat.h>

class QIODevice;

// libarchive's handles as the backup uses them: owned, and a write that fails throws (Failure).
namespace CaBackup
{

// Files are read and written in pieces of this size.
inline constexpr qint64 chunkSize = 1 << 16;

QString native(const QString& path);

struct ArchiveFree {
    void operator()(archive* handle) const
    {
        if (handle)
            archive_free(handle);
    }
};
using ArchivePointer = std::unique_ptr<archive, ArchiveFree>;

struct EntryFree {
    void operator()(archive_entry* entry) const
    {
        if (entry)
            archive_entry_free(entry);
    }
};
using EntryPointer = std::unique_ptr<archive_entry, EntryFree>;

QString errorOf(archive* handle);

// A gzip-compressed pax archive written to a device.
class ArchiveWriter
{
public:
    explicit ArchiveWriter(QIODevice& device);

    void header(archive_entry* entry);
    void data(const char* bytes, qint64 size);
    void close();

private:
    [[noreturn]] void fail() const;
    ArchivePointer m_handle;
};

// A gzip-compressed tar archive read from a file: only what the backup writes.
class ArchiveReader
{
public:
    explicit ArchiveReader(const QString& file);
    archive* handle() const { return m_handle.get(); }
    const QString& openError() const { return m_openError; }

private:
    ArchivePointer m_handle;
    QString m_openError;
};

// An entry named `name` (UTF-8) with the mode and time of `status`.
EntryPointer newEntry(const QString& name, const struct stat& status);

} // namespace CaBackup
