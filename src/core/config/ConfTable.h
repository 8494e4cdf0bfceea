#pragma once

#include <QString>

#include <array>
#include <optional>

// The one configuration line table: the comment and key lines of the configuration file loaded
// last, in file order. Blank lines leave no trace. Slots above lastEntry keep what earlier loads
// put there and are never read.
struct ConfTable {
    static constexpr int capacity = 151;

    // For a key line its key (trimmed text before the first "="); for a comment line the whole line.
    std::array<QString, capacity> entries;
    // The trimmed value of a key line that holds exactly one "="; empty for any other line.
    std::array<QString, capacity> values;
    // For a key line with at least one "=", everything after the first "=", trimmed, as the file
    // holds it; none for a comment or a key line without "=". The writers use it to give back a
    // key line with no "=" or several of them as it was.
    std::array<std::optional<QString>, capacity> afterFirstEqual;
    // Index of the last stored entry; -1 when the last load stored nothing.
    int lastEntry = -1;
};
