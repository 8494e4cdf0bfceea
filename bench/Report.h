#pragma once

#include "Pairs.h"

#include <QList>
#include <QString>

// What Tessaro's memory grows by when it shows a database, from a fresh process (KiB).
struct MemoryResult {
    int lines = 0;
    long before = 0; // resident memory with the main window shown and the list empty
    long loaded = 0; // after the list was filled and painted
    long peak = 0; // the highest it went while filling, or while refreshing it once more
    long opensslPeak = 0; // `openssl ca -gencrl`'s peak on the same database (the median of its runs)

    long added() const { return loaded - before; }
    long peakAdded() const { return peak - before; }
};

struct BenchReport {
    QString machine; // a few lines of markdown
    QString settings; // pairs, sizes, build
    QList<OperationResult> operations;
    QList<MemoryResult> memory;
    QString comparison; // a section of markdown: the rows offscreen and on a real display (BothModes)
    QString notes; // markdown kept with the benchmark (bench/notes.md)

    // The tables, for the terminal and the top of the document.
    QString tables() const;
    // One line per goal: holds or not, with the figure that decides it.
    QString goals() const;
    // Goal 6: the pauses during runs next to those of an idle loop beside the bare command.
    QString responsivenessTable() const;
    QString document() const;
};

// The longest user-interface pause that still reads as "answering" (the usual 0.1 s threshold).
inline constexpr double responsiveGap = 0.1;
