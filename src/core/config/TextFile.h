#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files of the working folder: UTF-8, read with LF or CR LF line ends, written with CR LF.
// Every failure is thrown as a Failure whose description names the file.
namespace TextFile {

// The whole content; fails when the file cannot be opened or read.
QByteArray readAll(const QString& path);

// The lines of a text without their line ends (LF, or CR LF). A last line without a line end is a
// line too.
QByteArrayList splitLines(const QByteArray& content);

// The lines of the file without their line ends. A last line without a line end is a line too.
QStringList readLines(const QString& path);

// The same lines as bytes, as the file holds them (for a rewrite that keeps the lines it does not
// change byte for byte, even where they are not UTF-8).
QByteArrayList readByteLines(const QString& path);

// Lines joined, each followed by CR LF.
QByteArray joinCrLf(const QStringList& lines);
QByteArray joinCrLf(const QByteArrayList& lines);

// Replaces the content of `path` so that a crash or a full disk leaves either the old or the new
// content, never a part: the content goes to a work file in the same folder that is then renamed
// over the target. `workPath` names that work file; empty lets a unique name be chosen. A target
// without any write permission counts as read-only and is refused. The target keeps its mode.
void replaceContent(const QString& path, const QByteArray& content, const QString& workPath = {});

// Whether the file exists and may be rewritten (it has at least one write permission bit and the
// process may write it).
bool isWritable(const QString& path);

} // namespace TextFile
