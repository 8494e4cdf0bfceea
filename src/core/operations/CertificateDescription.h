#pragma once

#include "core/database/CertificateFile.h"

struct Session;

// A certificate, request or revocation list of the folder described for the viewer
// (CertificateFile::describe); under another root the CA certificate with the certificates above it.
namespace CertificateDescription
{

CertificateFile::Description describe(const Session& session, const QString& relativePath, CertificateFile::Kind kind);

} // namespace CertificateDescription
