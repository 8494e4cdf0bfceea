#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The three revocation addresses of the CA data window in an OpenSSL configuration file: the lines
// nsCaRevocationUrl and nsRevocationUrl of an extension section, and URI.1 of the section that its
// crlDistributionPoints line names. An empty address leaves no trace in a certificate: its line (for
// the distribution point, the crlDistributionPoints line) is commented out as "#KEY = ...", and an
// address given later puts it back in the same place. A file with neither form of a line gets none.
namespace RevocationAddresses
{

// The keys, in the order of the window's boxes: nsCaRevocationUrl, nsRevocationUrl, URI.1.
QStringList keys();

// The content with the addresses (as typed, in the order of keys()) written in: each escaped for
// OpenSSL, or its line commented out when it is empty or blanks only. Lines that do not change are
// kept byte for byte; every line ends in CR LF.
QByteArray withAddresses(const QByteArray& content, const QStringList& addresses);

// Writes the addresses into the file, replaced whole or not at all. Fails (Failure) when it cannot be
// read or written.
void save(const QString& path, const QStringList& addresses);

} // namespace RevocationAddresses
