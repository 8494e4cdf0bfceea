#pragma once

#include <QString>
#include <QStringList>

class TestFolder;

// Builds CA fixtures with the system's openssl directly (not through Tessaro), on the supplied
// configuration files of a TestFolder, so tests of one operation do not depend on another.
namespace TestCa {

// The data the tests choose, saved into the supplied configuration files (which hold none) as a user
// saves them in the windows: the CA data "Example Root CA" (O Example, OU Root Certification Authority,
// ca@example.com, GB), the certificate data "server.example.com" (O Company Name, OU Department Name,
// admin@example.com, US unless `certificateCountry` says another) and the revocation address
// http://www.example.com/rev.crl in both files. Fails the test when the files are not the supplied ones.
void chooseData(const TestFolder& folder, const QByteArray& certificateCountry = "US");

// A CA like the one Tessaro creates: private/cakey.pem (AES-256, `password`), cacert.pem, an empty
// index.txt and serial.txt holding "01" and CR LF; the folder tree made. The CA data are the saved
// ones; chooseData() saves them first when they hold no CA name. Fails the test on error.
void create(const TestFolder& folder, const QString& password = QStringLiteral("ca secret"));

// Issues a certificate with common name `commonName` through openssl_base.conf: writes
// temporary/key.pem, temporary/req.pem and temporary/cert.cer and adds a line to index.txt.
// The request's country is the CA's of chooseData() ("GB"). Returns the serial given to it (e.g. "01").
QString issue(const TestFolder& folder, const QString& commonName, const QString& password = QStringLiteral("ca secret"));

// Makes a key pair and a request from the subject saved in openssl_base.conf, as "Create request"
// does, and issues it through openssl_base.conf like issue(). Returns the serial given to it.
QString issueSaved(const TestFolder& folder, const QString& password = QStringLiteral("ca secret"));

// Writes a revocation list signed by the CA, made with openssl_ca.conf, to `crlFile`.
void makeCrl(const TestFolder& folder, const QString& crlFile, const QString& password = QStringLiteral("ca secret"));

// Revokes the certificate of `serial` with the system's openssl.
void revoke(const TestFolder& folder, const QString& serial, const QString& password = QStringLiteral("ca secret"));

// `openssl verify` of `certificate` (relative to the folder, or absolute) against the folder's CA
// certificate, with `options` before it: its exit status, and its words in `said` when given.
int verify(const TestFolder& folder, const QString& certificate, const QStringList& options = {},
    QString* said = nullptr);

} // namespace TestCa
