#pragma once

#include <QString>

// Whether tessaro-acme serves a working folder: while it runs it keeps acme/server.json there, with
// its process id and its directory's URL.
namespace AcmeServerStatus
{

// The file, relative to the working folder.
QString relativePath();
// The directory URL of the ACME server serving `workFolder`, "" when none runs (no file, or its
// process has ended, as after a kill).
QString url(const QString& workFolder);

} // namespace AcmeServerStatus
