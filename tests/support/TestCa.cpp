/*
 * Creates and drives a test CA in a test folder by running the system's openssl directly, to set
 * up states for tests. Each helper runs openssl in the folder root with the CA key password on
 * standard input, and any failure ends the test process through qFatal. create() fills blank
 * configuration defaults, makes the subfolders, writes an encrypted key and a self-signed
 * certificate, then starts an empty index and serial 01. issue(), issueSaved(), revoke() and
 * makeCrl() rely on those files and configurations.
 */
#include "TestCa.h"

#include "TestFolder.h"

#include <QDir>
#include <QTest>

namespace {
void runOrDie(const TestFolder& folder, const QStringList& arguments, const QByteArray& input = {})
{
    int exitCode = -1;
    QString errors;
    // The exit code starts at -1, so a program that never ran also counts as a failure.
    runProgram(systemOpenSsl(), arguments, folder.root(), &exitCode, input, &errors);
    if (exitCode != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(errors));
}

// openssl reads the first line of standard input as the password, so the newline ends it.
QByteArray passwordLine(const QString& password) { return password.toUtf8() + '\n'; }

void replaceLines(const TestFolder& folder, const QString& file, const QList<QPair<QByteArray, QByteArray>>& lines)
{
    QByteArray content = folder.read(file);
    for (const auto& [supplied, chosen] : lines) {
        // Lines are matched with their CRLF ending, so "commonName_default =" matches only the
        // blank line, not one already filled; a second run finds no such line and stops the
        // process.
        if (!content.contains(supplied + "\r\n"))
            qFatal("%s holds no line \"%s\"", qPrintable(file), supplied.constData());
        content.replace(supplied + "\r\n", chosen + "\r\n");
    }
    folder.write(file, content);
}
} // namespace

namespace TestCa {

void chooseData(const TestFolder& folder, const QByteArray& certificateCountry)
{
    const QByteArray address = "http://www.example.com/rev.crl";
    // Shared by both configurations: the revocation lines are uncommented and the distribution
    // point's URI is filled in.
    const QList<QPair<QByteArray, QByteArray>> addresses = { { "#nsCaRevocationUrl =", "nsCaRevocationUrl = " + address },
        { "#nsRevocationUrl =", "nsRevocationUrl = " + address },
        { "#crlDistributionPoints = @crl_distribution_points", "crlDistributionPoints = @crl_distribution_points" },
        { "URI.1 =", "URI.1 = " + address } };
    replaceLines(folder, QStringLiteral("configurations/openssl_ca.conf"),
        QList<QPair<QByteArray, QByteArray>> { { "countryName_default =", "countryName_default = GB" },
            { "organizationName_default =", "organizationName_default = Example" },
            { "organizationalUnitName_default =", "organizationalUnitName_default = Root Certification Authority" },
            { "commonName_default =", "commonName_default = Example Root CA" },
            { "emailAddress_default =", "emailAddress_default = ca@example.com" } }
            + addresses);
    replaceLines(folder, QStringLiteral("configurations/openssl_base.conf"),
        QList<QPair<QByteArray, QByteArray>> { { "countryName_default =", "countryName_default = " + certificateCountry },
            { "organizationName_default =", "organizationName_default = Company Name" },
            { "organizationalUnitName_default =", "organizationalUnitName_default = Department Name" },
            { "commonName_default =", "commonName_default = server.example.com" },
            { "emailAddress_default =", "emailAddress_default = admin@example.com" } }
            + addresses);
}

void create(const TestFolder& folder, const QString& password)
{
    // A blank commonName_default means no data has been chosen yet. Running chooseData on a filled
    // file would fail, because its blank lines are gone.
    if (folder.read(QStringLiteral("configurations/openssl_ca.conf")).contains("\r\ncommonName_default =\r\n"))
        chooseData(folder);
    for (const char* sub : { "certificates", "private", "revocations", "temporary" })
        QDir().mkpath(folder.path(QString::fromLatin1(sub)));
    // A 2048-bit RSA key, encrypted with AES-256-CBC under the password.
    runOrDie(folder,
        { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
            QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-pass"),
            QStringLiteral("stdin"), QStringLiteral("-out"), QStringLiteral("private/cakey.pem") },
        passwordLine(password));
    // -batch takes the configuration's defaults without prompting; the certificate is self-signed
    // for 3650 days.
    runOrDie(folder,
        { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-new"),
            QStringLiteral("-x509"), QStringLiteral("-key"), QStringLiteral("private/cakey.pem"),
            QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-out"), QStringLiteral("cacert.pem"),
            QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_ca.conf") },
        passwordLine(password));
    folder.write(QStringLiteral("index.txt"), {});
    // The serial is written with CRLF like the configurations; issue() trims it, so "01\r\n" gives
    // "01".
    folder.write(QStringLiteral("serial.txt"), "01\r\n");
}

QString issue(const TestFolder& folder, const QString& commonName, const QString& password)
{
    // Read before signing, because signing moves serial.txt on to the next number.
    const QString serial = QString::fromLatin1(folder.read(QStringLiteral("serial.txt")).trimmed());
    const QString subject = QStringLiteral("/C=GB/O=Company Name/OU=Department Name/CN=%1").arg(commonName);
    // -nodes leaves the new key unencrypted, so this request needs no password input.
    runOrDie(folder,
        { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-new"), QStringLiteral("-nodes"),
            QStringLiteral("-subj"), subject, QStringLiteral("-keyout"), QStringLiteral("temporary/key.pem"),
            QStringLiteral("-out"), QStringLiteral("temporary/req.pem") });
    // Signs the request for 365 days; revoke() later expects the certificate at
    // certificates/<serial>.pem.
    runOrDie(folder,
        { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-out"),
            QStringLiteral("temporary/cert.cer"), QStringLiteral("-infiles"), QStringLiteral("temporary/req.pem") },
        passwordLine(password));
    return serial;
}

QString issueSaved(const TestFolder& folder, const QString& password)
{
    const QString serial = QString::fromLatin1(folder.read(QStringLiteral("serial.txt")).trimmed());
    // Without -subj, -batch takes the subject from the defaults chooseData wrote.
    runOrDie(folder,
        { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-new"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), QStringLiteral("temporary/key.pem"), QStringLiteral("-out"),
            QStringLiteral("temporary/req.pem") });
    runOrDie(folder,
        { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-out"),
            QStringLiteral("temporary/cert.cer"), QStringLiteral("-infiles"), QStringLiteral("temporary/req.pem") },
        passwordLine(password));
    return serial;
}

void makeCrl(const TestFolder& folder, const QString& crlFile, const QString& password)
{
    // The CRL is signed under the CA configuration and written to crlFile, relative to the folder
    // root.
    runOrDie(folder,
        { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-gencrl"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-config"), QStringLiteral("configurations/openssl_ca.conf"),
            QStringLiteral("-out"), crlFile },
        passwordLine(password));
}

void revoke(const TestFolder& folder, const QString& serial, const QString& password)
{
    runOrDie(folder,
        { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-passin"), QStringLiteral("stdin"),
            QStringLiteral("-config"), QStringLiteral("configurations/openssl_ca.conf"), QStringLiteral("-revoke"),
            QStringLiteral("certificates/%1.pem").arg(serial) },
        passwordLine(password));
}

// Returns openssl verify's exit status, 0 when the chain checks out against cacert.pem. options go
// before the certificate, and output plus errors go to said when it is given.
int verify(const TestFolder& folder, const QString& certificate, const QStringList& options, QString* said)
{
    int status = -1;
    QString errors;
    const QByteArray output = runProgram(systemOpenSsl(),
        QStringList { QStringLiteral("verify"), QStringLiteral("-CAfile"), folder.path(QStringLiteral("cacert.pem")) }
            + options + QStringList { certificate },
        folder.root(), &status, {}, &errors);
    if (said)
        *said = QString::fromUtf8(output) + errors;
    return status;
}

} // namespace TestCa
