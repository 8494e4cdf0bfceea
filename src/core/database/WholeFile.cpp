#include "core/database/WholeFile.h"

#include <QFile>

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t(1) << 21;
// Below this the advice saves nothing worth a system call.
constexpr qint64 adviseFrom = 8 * hugePage;

} // namespace

void adviseHugePages(void* data, qint64 size)
{
    if (size < adviseFrom)
        return;
    const std::uintptr_t begin = (std::uintptr_t(data) + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + std::uintptr_t(size)) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

QByteArray readWholeFile(QFile& file, qint64 roomToGrow)
{
    const qint64 expected = file.size() - file.pos();
    if (expected < adviseFrom) {
        QByteArray content = file.readAll();
        content.reserve(content.size() + roomToGrow);
        return content;
    }
    QByteArray content;
    content.reserve(expected + roomToGrow);
    content.resize(expected);
    adviseHugePages(content.data(), expected + roomToGrow);
    qint64 filled = 0;
    while (filled < expected) {
        const qint64 read = file.read(content.data() + filled, expected - filled);
        if (read < 0)
            return {};
        if (read == 0)
            break; // the file became shorter while it was read
        filled += read;
    }
    content.truncate(filled);
    // The file may have grown meanwhile: what it holds now is read too.
    if (filled == expected)
        content += file.readAll();
    return content;
}
