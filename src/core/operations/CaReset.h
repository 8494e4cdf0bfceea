#pragma once

#include "core/safety/CaTransaction.h"

#include <QStringList>

struct Session;

// The file work of destroying a CA: its certificates, revocation lists, certificate and key go, and
// the database starts again empty. The reporting and the list refresh belong to the caller
// (CertificateAuthority::destroyCa).
namespace CaReset {

// Deletes, in this order: every file in certificates/, every *.crl file directly in the working
// folder, every *.crl file in revocations/, the archived CA certificates (CaCertificateArchive),
// cacert.pem, private/cakey.pem, and a subordinate CA's cachain.pem and carequest.pem. Nothing else is
// touched. A file that cannot be deleted, or a pattern that matches nothing, is passed over in
// silence.
void deleteCaFiles(const Session& session);

// The same files moved into the transaction's backup instead, so that a rollback brings them back;
// its commit deletes them. A file that cannot be moved is deleted.
void deleteCaFiles(const Session& session, CaTransaction& transaction);

// The files deleteCaFiles() deletes, relative to the working folder, in its order.
QStringList caFiles(const Session& session);

// What a destruction changes: the database files copied, the CA's files to be moved aside.
CaTransaction::Files destructionFiles(const Session& session);

// Writes an empty index.txt, then serial.txt holding "01" and CR LF (the first certificate gets
// serial 01: a serial number must be positive). Each file is replaced whole or not at all. Fails
// (Failure) when a file cannot be written, e.g. when it is read-only; index.txt is then already
// empty if serial.txt was the one refused.
void resetDatabase(const Session& session);

} // namespace CaReset
