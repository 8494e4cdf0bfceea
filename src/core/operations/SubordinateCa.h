#pragma once

#include "core/Outcome.h"
#include "core/config/KeyTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct Session;

// Tessaro as a CA under another root: its key pair and a CA request for the parent CA, then the CA
// certificate the parent issued installed with the certificates above it. Until it is installed the
// CA issues nothing. Each operation runs whole inside a transaction; the caller holds the operation
// lock.
namespace SubordinateCa
{

// Where the new request is made before it takes carequest.pem's place, relative to the working folder.
inline constexpr const char* newRequest = "carequest.pem.new";

// Whether the CA certificate is awaited: a CA request is kept and there is no CA certificate yet.
bool awaitingCertificate(const Session& session);
// The refusal of every operation that needs the CA certificate while it is awaited.
Outcome awaitedRefusal();

// A new CA key (of `keyType`, encrypted under the session's CA key password) and its request from the
// saved CA data, kept as carequest.pem and copied to `requestTarget` (absolute). The old CA, its
// certificates and lists go once both are made and checked, as with a new root.
Outcome create(const Session& session, const QString& requestTarget, const KeyType& keyType);

// A new CA request for the same key and subject, for the parent to certify again; kept as carequest.pem
// and copied to `requestTarget`. The CA certificate in place stays until the answer is installed.
Outcome renewRequest(const Session& session, const QString& requestTarget);

// Installs the CA certificate in `certificateFile` (absolute) with the certificates above it from
// `chainFile`, once the certificate is for the CA key, a CA that may sign certificates, valid now,
// and verifies through the chain up to a self-signed root in it; refused with nothing written
// otherwise. cacert.pem gets the certificate, cachain.pem the certificates above it in order up to
// the root; the CA request is done with. A CA certificate it replaces is kept in the archive
// (CaCertificateArchive).
Outcome install(const Session& session, const QString& certificateFile, const QString& chainFile);

// The PEM certificate blocks of a text, each ending in a line feed.
QList<QByteArray> pemCertificates(const QByteArray& text);

} // namespace SubordinateCa
