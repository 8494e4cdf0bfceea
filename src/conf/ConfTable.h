#pragma once

#include <QString>

#include <array>

// The one configuration line table: the comment and key lines of the configuration file loaded
// last, in file order. Blank lines leave no trace.
struct ConfTable {
    static constexpr int capacity = 151;

    // For a key line its key (trimmed text before the first "="); for a comment line the whole line.
    std::array<QString, capacity> voci;
    // The trimmed value of a key line that holds exactly one "=".
    std::array<QString, capacity> valori;
    // Index of the last stored entry; -1 when the last load stored nothing.
    int ultima_voce = -1;
};
