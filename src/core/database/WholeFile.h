#pragma once

#include <QByteArray>

class QFile;

// Reads an open file from where it stands to its end into one new QByteArray, for the database
// files that may hold a million lines (about 100 MB). QFile::readAll grows its buffer as it reads,
// and most of a large read's time goes to the first touch of the new memory, page by page; this
// allocates the file's size once and asks the system to back it with huge pages (2 MiB), which
// makes a million-line read several times faster. `roomToGrow` more bytes are allocated behind the
// content, so that as many can be appended later without a new allocation and a copy of it all. On a
// read error the file's error() says why.
QByteArray readWholeFile(QFile& file, qint64 roomToGrow = 0);

// Asks the system to back the whole 2 MiB pages inside the `size` bytes at `data` with huge pages,
// before they are first touched; for large arrays of the database's rows. Only advice: the system may
// decline, and the memory works the same.
void adviseHugePages(void* data, qint64 size);
