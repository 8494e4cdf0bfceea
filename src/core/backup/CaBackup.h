#pragma once

#include "core/Outcome.h"

#include <QString>

struct Session;

// A whole working folder in one archive, and back. The archive is a gzip-compressed tar (pax) file:
// the folder's files, folders and symbolic links under "ca/" with their modes, then the manifest
// "tessaro-backup.sha256", one line for each file, "SHA-256  ca/PATH" as sha256sum writes it (for a
// symbolic link, the SHA-256 of the path it points to). The CA key goes in as it lies in the folder,
// encrypted under its password. Left out: the backup folder of an operation in progress, the
// instance lock and OpenSSL's work files, which mean nothing outside the running program that made
// them.
namespace CaBackup
{

// The manifest's name in the archive, and the folder the working folder's files lie under.
QString manifestName();
QString folderPrefix();

// Writes the archive of the session's working folder to `archiveFile` (absolute). The caller holds
// the operation lock, so no operation changes the folder meanwhile. The archive appears whole or not
// at all; one that was there before is replaced only once the new one is complete. `path` is the
// archive's path. Refused when an interrupted operation's backup is still in the folder (the
// start-up repair must put it right first).
Outcome write(const Session& session, const QString& archiveFile);

// Restores the archive `archiveFile` into `folder` (absolute), which must be empty or not exist yet.
// The whole archive is read and every file checked against the manifest before anything is written;
// an entry that would land outside the folder (an absolute path, "..", a link pointing out of it, a
// path through a link), a kind other than file, folder or link, or any difference from the manifest
// refuses the archive, naming the first entry at fault, and nothing is written. The files are
// written into a hidden folder inside `folder` and moved into place once all are there, so a
// failure leaves the folder as it was. `path` is the folder.
Outcome restore(const QString& archiveFile, const QString& folder);

} // namespace CaBackup
