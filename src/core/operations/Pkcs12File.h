#pragma once

#include "core/Outcome.h"
#include "core/Result.h"
#include "core/openssl/Process.h"
#include "core/operations/Pkcs12Export.h"

#include <QString>

struct Session;

// PKCS#12 files of an issued certificate, its key and the CA certificate (under another root, every
// certificate above the CA too).
namespace Pkcs12File
{

// Makes the PKCS#12 file `target` (absolute) of a certificate and its key (relative to the working
// folder). OpenSSL writes into a new owner-only file that then replaces the target: the target is
// owner-only even when a file of that name was readable by others, and a failed run leaves it as it
// was. Fails with the check that failed, when one did (else ""), and what OpenSSL said in the details.
Result<void> make(const Session& session, const QString& certificate, const QString& key, const QString& target,
    const QString& password, Pkcs12Format format);

// The export of the last certificate issued with the pending request's key:
// temporary/email_keys_NAME.p12 under `password`; `path` is its path.
Outcome exportLastIssued(const Session& session, const QString& name, const QString& password, Pkcs12Format format);

} // namespace Pkcs12File
