#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The file-system steps a transaction of the CA's files is made of, each written so that what it
// did is on the disk when it returns: copies flushed, second names for files that are only ever
// replaced whole, folders synced. POSIX calls, as Qt's own file classes neither flush nor link.
namespace DurableFiles
{

// The C library's words for the last error.
QString errorText();
QByteArray encoded(const QString& path);

// Whether something (a file, a folder, a link, even a dangling one) is at `path`.
bool existsAsEntry(const QString& path);
// A folder itself, not a link to one: the backup is only ever removed where it really is.
bool isRealFolder(const QString& path);
bool isRegularFile(const QString& path);

void syncFolder(const QString& folder);

// Makes the folders up to `path`'s own, owner-only when they are new.
bool makeParent(const QString& path);

// Copies `from` to the new file `to` with the same mode, flushed to disk. "" or why it failed.
QString copyFile(const QString& from, const QString& to);

// Gives the regular file `from` the second name `to`: "" when done, else why not. `*unsupported` is
// set where the file system has no second names (or `from` is no regular file): it is copied then.
QString secondName(const QString& from, const QString& to, bool* unsupported);

// Flushes each file that exists, then the folders that hold them, to the disk. Plain strings, so that
// a process with nothing but the C library left can run it.
void flushFiles(const std::string& root, const std::vector<std::string>& files);
std::vector<std::string> plainList(const QStringList& files);

} // namespace DurableFiles
