#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// Helpers shared by the fuzz targets.
namespace FuzzSupport {

// An input cut into its first `count` lines (each ended by LF, which is not kept; missing lines are
// empty) and the rest, which is a file's content.
struct Parts {
    QList<QByteArray> lines;
    QByteArray rest;
};
Parts split(const uint8_t* data, size_t size, int count);

// An absolute path named `name` in a folder of this process (on tmpfs where there is one), for the
// routines that read and write files by path. The folder goes when the process ends.
QString scratchPath(const char* name);

// Replaces the content of the file at `path`.
void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);

// Stops the run with `what` when `condition` is false: libFuzzer keeps the input that did it.
void require(bool condition, const char* what);

} // namespace FuzzSupport
