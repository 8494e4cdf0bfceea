#include "core/database/MappedFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
#ifdef MADV_POPULATE_READ
constexpr int populateRead = MADV_POPULATE_READ;
#else
constexpr int populateRead = 22; // Linux 5.14
#endif

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

MappedFile::MappedFile(const QString& path, Reading reading)
{
    const QString shown = QDir::toNativeSeparators(path);
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        m_problem = QStringLiteral("Cannot open %1: %2").arg(shown, systemError());
        return;
    }
    struct stat status {
    };
    if (::fstat(descriptor, &status) != 0) {
        m_problem = QStringLiteral("Cannot read %1: %2").arg(shown, systemError());
    } else if (!S_ISREG(status.st_mode)) {
        m_problem = QStringLiteral("Cannot read %1: it is not a file").arg(shown);
    } else if (status.st_size == 0) {
        m_exists = true;
        m_state = FileState::of(status);
    } else {
        void* mapping = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapping == MAP_FAILED) {
            m_problem = QStringLiteral("Cannot read %1: %2").arg(shown, systemError());
        } else {
            m_exists = true;
            m_state = FileState::of(status);
            // Pages to be read all are entered into the mapping at once, not one fault at a time as
            // a comparison first touches them: several times quicker for a file just written. Kernels
            // before 5.14 do not know the advice and fault as before.
            if (reading == Reading::Whole)
                ::madvise(mapping, size_t(status.st_size), populateRead);
            m_mapping = mapping;
            m_mappedSize = qsizetype(status.st_size);
            m_bytes = QByteArrayView(static_cast<const char*>(mapping), m_mappedSize);
        }
    }
    ::close(descriptor); // a mapping outlives its descriptor
}

MappedFile::~MappedFile()
{
    if (m_mapping)
        ::munmap(m_mapping, size_t(m_mappedSize));
}
