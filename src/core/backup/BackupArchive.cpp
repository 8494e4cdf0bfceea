/*
 * Wraps libarchive for the backup. ArchiveWriter streams a gzip-compressed pax archive into a
 * QIODevice through writeToDevice and turns any failed step into a Failure carrying libarchive's
 * message; ArchiveReader opens a gzip tar file and records an open error instead of throwing. The
 * deleters free each handle when its owner goes. A writer takes header() before each entry's
 * data() and close() last.
 */
#include "core/backup/BackupArchive.h"

#include "core/Failure.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

namespace CaBackup
{

namespace
{

la_ssize_t writeToDevice(archive*, void* device, const void* buffer, size_t length)
{
    const qint64 written = static_cast<QIODevice*>(device)->write(static_cast<const char*>(buffer), qint64(length));
    // A negative count from QIODevice::write becomes -1, which libarchive takes as a failed write.
    return written < 0 ? -1 : la_ssize_t(written);
}

} // namespace

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString errorOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    // libarchive may hold no message at all; the fallback keeps the user's sentence whole.
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

ArchiveWriter::ArchiveWriter(QIODevice& device)
    : m_handle(archive_write_new())
{
    // The gzip filter and the pax format are set before open, and any step that does not return
    // ARCHIVE_OK throws through fail().
    if (!m_handle || archive_write_add_filter_gzip(m_handle.get()) != ARCHIVE_OK
        || archive_write_set_format_pax_restricted(m_handle.get()) != ARCHIVE_OK
        || archive_write_open2(m_handle.get(), &device, nullptr, writeToDevice, nullptr, nullptr) != ARCHIVE_OK)
        fail();
}

void ArchiveWriter::header(archive_entry* entry)
{
    if (archive_write_header(m_handle.get(), entry) != ARCHIVE_OK)
        fail();
}

void ArchiveWriter::data(const char* bytes, qint64 size)
{
    // A short write counts as a failure, as well as a negative one.
    if (archive_write_data(m_handle.get(), bytes, size_t(size)) != la_ssize_t(size))
        fail();
}

void ArchiveWriter::close()
{
    if (archive_write_close(m_handle.get()) != ARCHIVE_OK)
        fail();
}

void ArchiveWriter::fail() const
{
    throw Failure(QStringLiteral("The archive cannot be written: %1.").arg(errorOf(m_handle.get())));
}

ArchiveReader::ArchiveReader(const QString& file)
    : m_handle(archive_read_new())
{
    // Only what write() makes: a gzip-compressed tar. Fewer decoders, less of the outside input's reach.
    archive_read_support_filter_gzip(m_handle.get());
    archive_read_support_format_tar(m_handle.get());
    // The file is read in blocks of 1 << 16 bytes, the same as chunkSize. A failed open does not
    // throw; callers must look at openError() before reading.
    if (archive_read_open_filename(m_handle.get(), QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK)
        m_openError = errorOf(m_handle.get());
}

EntryPointer newEntry(const QString& name, const struct stat& status)
{
    EntryPointer entry(archive_entry_new());
    archive_entry_copy_pathname(entry.get(), name.toUtf8().constData());
    archive_entry_set_mode(entry.get(), status.st_mode);
    // st_mtim keeps the nanoseconds, so the entry carries a sub-second modification time.
    archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    return entry;
}

} // namespace CaBackup
