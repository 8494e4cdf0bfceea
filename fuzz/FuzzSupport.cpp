/*
 * Helpers for the fuzz targets. split cuts an input into leading LF-ended lines and a remainder.
 * scratchPath names files in one per-process folder, made on first use and removed at exit.
 * writeFile, readFile and require abort on failure, so libFuzzer keeps the input.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

Parts split(const uint8_t* data, size_t size, int count)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    Parts parts;
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = input.indexOf('\n', start);
        // With no LF left, the first missing line takes all that remains and later ones are empty:
        // "a\nb" with count 3 gives "a", "b", "" and an empty rest.
        if (end < 0) {
            parts.lines.append(input.mid(start));
            start = input.size();
            continue;
        }
        parts.lines.append(input.mid(start, end - start));
        start = end + 1;
    }
    parts.rest = input.mid(start);
    return parts;
}

namespace {
QString scratchFolder()
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/tessaro-fuzz-XXXXXX"));
        // mkdtemp fills in the XXXXXX in place, so the buffer must be writable.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // atexit needs a captureless function, so the path is kept in a static it can reach.
        static QByteArray made = pattern;
        std::atexit([] { QDir(QFile::decodeName(made)).removeRecursively(); });
        return QFile::decodeName(pattern);
    }();
    return folder;
}
} // namespace

QString scratchPath(const char* name) { return scratchFolder() + QLatin1Char('/') + QLatin1String(name); }

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write fails like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::abort();
    }
    return file.readAll();
}

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

} // namespace FuzzSupport
