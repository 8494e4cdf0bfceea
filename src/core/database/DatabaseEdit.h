#pragma once

#include "core/database/FileState.h"

#include <QByteArray>

// A change an operation of this program made to index.txt and checked: the lines added at the end
// (an issuance) or the new line of one certificate (a revocation). The list shows it from this, without
// reading a database of a million lines again, when it shows the database as it stood before.
struct DatabaseEdit {
    FileState before; // index.txt as the operation found it
    FileState after; // index.txt as the operation left it
    QByteArray replacedSerial; // the serial, as index.txt holds it, whose line `lines` replaces; empty
                               // when `lines` were added at the end
    QByteArray lines; // whole lines, each with its LF
};
