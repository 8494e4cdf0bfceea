#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Session;

// The CA certificates a renewal or a new installation replaced. Each is kept in revocations/ under
// the serial OpenSSL prints for it (WorkFiles::archivedCaCertificate), whether the CA is a root that
// renewed its own certificate or a CA under another root that installed a new one from its parent.
// Folders kept by earlier versions may also hold a CA under another root's replaced certificates as
// certificates/cacert-YYYYMMDDHHMMSS.pem: they are read, and destroyed with the CA, like the others.
namespace CaCertificateArchive
{

// The serial of the first certificate of `pem` as OpenSSL prints it (upper-case hex, e.g. "3A0F");
// "" when it does not read as a certificate.
QString serialOf(const QByteArray& pem);

// Where the replaced CA certificate `pem` is kept, relative to the working folder; "" when it does
// not read as a certificate.
QString fileFor(const QByteArray& pem);

// Every archived CA certificate of the working folder, relative to it, under either name.
QStringList all(const Session& session);

} // namespace CaCertificateArchive
