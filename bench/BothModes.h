#pragma once

#include "Pairs.h"

#include <QList>
#include <QString>

// The window's rows measured twice, offscreen and on a real display, in one table: `make
// bench-display` runs the benchmark offscreen first, keeping its figures in a file, and then on the
// display, which reads them back.
namespace BothModes {

// Writes the figures (name, lines, medians) as JSON; false when the file cannot be written.
bool save(const QList<OperationResult>& operations, const QString& path);
// Reads them back; nothing when the file cannot be read.
QList<OperationResult> load(const QString& path);

// A markdown section comparing each row of `display` with the same row (operation and lines)
// of `offscreen`, with the bound a real display is held to: 1.2 for issuance and revocation at a
// million lines. Empty when no row is in both.
QString table(const QList<OperationResult>& offscreen, const QList<OperationResult>& display);

} // namespace BothModes
