#pragma once

#include "core/Outcome.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Session;

// A CA made elsewhere, moved into the working folder: its key, its certificate, and when it comes with
// its folder, the certificates it issued with their database, revocations, serial and CRL number.
struct CaImportRequest {
    enum class Source {
        KeyAndCertificate, // a PEM key file and a PEM certificate file
        Pkcs12, // one PKCS#12 file holding both
        Folder, // an OpenSSL `ca` folder or an easy-rsa PKI
    };
    Source source = Source::KeyAndCertificate;
    // Absolute paths. keyFile and certificateFile for KeyAndCertificate, pkcs12File for Pkcs12, folder
    // for Folder.
    QString keyFile = {};
    QString certificateFile = {};
    QString pkcs12File = {};
    QString folder = {};
    // The password the key is encrypted with ("" for a key in the clear), or the PKCS#12 file's.
    QString keyPassword = {};
    // The certificates above the CA up to its root (PEM), for a CA that is not a root; "" for a root.
    QString chainFile = {};
    // Whether a CA already in the working folder may be replaced (its certificates and lists go).
    bool replace = false;
};

// The file work and OpenSSL runs of an import. The caller holds the operation lock; the import runs as
// one CaTransaction: either every file is in place and checked, or the working folder is as it was.
namespace CaImport
{

// The chain file beside cacert.pem: the certificates above the CA up to the root, in that order.
inline constexpr const char* chainFile = "cachain.pem";
// The next CRL number, as OpenSSL's `crlnumber` setting reads it.
inline constexpr const char* crlNumberFile = "crlnumber.txt";

// Where a folder's files are found, first name first, relative to the folder.
QStringList certificateNames();
QStringList keyNames();
QStringList serialNames();
QStringList crlNumberNames();

// The lines of a CA database as OpenSSL writes it, or why not: "line N ..." for the first line that
// does not read (status letter, end date, revocation date, serial, six fields).
struct DatabaseReading {
    QByteArray content; // ends with LF unless empty
    QList<QByteArray> serials; // canonical, one per line
    QList<QByteArray> stored; // as the lines hold them: the certificates' file names
    int revoked = 0;
};
Result<DatabaseReading> readDatabase(const QByteArray& content);

// The higher of two canonical serial numbers.
QByteArray higherSerial(const QByteArray& a, const QByteArray& b);

// Carries the import out; the session's CA key password encrypts the key.
Outcome run(Session& session, const CaImportRequest& request, bool hasCa);

} // namespace CaImport
