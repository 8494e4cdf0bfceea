#include "TestCa.h"

#include "TestFolder.h"

#include <QDir>
#include <QTest>

namespace {
void runOrDie(const TestFolder& folder, const QStringList& arguments, const QByteArray& input = {})
{
    int exitCode = -1;
    QString errors;
    runProgram(systemOpenSsl(), arguments, folder.root(), &exitCode, input, &errors);
    if (exitCode != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(errors));
}

QByteArray passwordLine(const QString& password) { return password.toUtf8() + '\n'; }
} // namespace

namespace TestCa {

void create(const TestFolder& folder, const QString& password)
{
    for (const char* sub : { "certificates", "private", "revocations", "temporary" })
        QDir().mkpath(folder.path(QString::fromLatin1(sub)));
    runOrDie(folder,
        { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
            QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-pass"),
            QStringLiteral("stdin"), QStringLiteral("-out"), QStringLiteral("private/cakey.pem") },
        passwordLine(password));
    runOrDie(folder,
        { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-new"),
            QStringLiteral("-x509"), QStringLiteral("-key"), QStringLiteral("private/cakey.pem"),
            QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-out"), QStringLiteral("cacert.pem"),
            QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_ca.conf") },
        passwordLine(password));
    folder.write(QStringLiteral("index.txt"), {});
    folder.write(QStringLiteral("serial.txt"), "01\r\n");
}

QString issue(const TestFolder& folder, const QString& commonName, const QString& password)
{
    const QString serial = QString::fromLatin1(folder.read(QStringLiteral("serial.txt")).trimmed());
    const QString subject = QStringLiteral("/C=GB/O=Company Name/OU=Department Name/CN=%1").arg(commonName);
    runOrDie(folder,
        { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-new"), QStringLiteral("-nodes"),
            QStringLiteral("-subj"), subject, QStringLiteral("-keyout"), QStringLiteral("temporary/key.pem"),
            QStringLiteral("-out"), QStringLiteral("temporary/req.pem") });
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
