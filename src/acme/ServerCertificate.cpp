#include "ServerCertificate.h"

#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/WorkFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace
{
constexpr int serverCertificateDays = 90;
}

ServerCertificate::ServerCertificate(CertificateAuthority& ca, QString folder, QString hostName)
    : m_ca(ca)
    , m_folder(std::move(folder))
    , m_hostName(std::move(hostName))
{
}

QString ServerCertificate::certificateFile() const
{
    return QDir(m_folder).filePath(CertificateAuthority::safeFileName(m_hostName, QStringLiteral(".pem")));
}

QString ServerCertificate::keyFile() const
{
    return QDir(m_folder).filePath(CertificateAuthority::safeFileName(m_hostName, QStringLiteral(".key")));
}

bool ServerCertificate::isDue() const
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificateFile());
    if (certificates.isEmpty() || !QFile::exists(keyFile()))
        return true;
    const QSslCertificate& certificate = certificates.constFirst();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 life = certificate.effectiveDate().secsTo(certificate.expiryDate());
    return certificate.isNull() || now.secsTo(certificate.expiryDate()) < life / 3
        || certificate.subjectAlternativeNames().isEmpty();
}

Outcome ServerCertificate::renewIfDue()
{
    if (!isDue())
        return Outcome::success({});
    // A new key (P-256) and a request naming the host, made here; the certificate itself is the CA's
    // issuance through the core, with the host as its subject whatever the saved certificate data hold.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509_REQ* request = X509_REQ_new();
    QByteArray keyPem;
    QByteArray requestPem;
    if (key && request && X509_REQ_set_pubkey(request, key) == 1) {
        X509_NAME* subject = X509_REQ_get_subject_name(request);
        const QByteArray commonName = m_hostName.toLatin1();
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.constData()), -1, -1, 0);
        X509_REQ_sign(request, key, EVP_sha256());
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        long length = BIO_get_mem_data(bio, &data);
        keyPem = QByteArray(data, length);
        BIO_free(bio);
        bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_REQ(bio, request);
        length = BIO_get_mem_data(bio, &data);
        requestPem = QByteArray(data, length);
        BIO_free(bio);
    }
    X509_REQ_free(request);
    EVP_PKEY_free(key);
    if (keyPem.isEmpty() || requestPem.isEmpty())
        return Outcome::failure(QStringLiteral("libcrypto could not make the server's key."));
    const QString requestFile = QDir(m_folder).filePath(QStringLiteral("server-request.pem"));
    const QString issuedFile = QDir(m_folder).filePath(QStringLiteral("server-certificate.new"));
    QSaveFile requestOutput(requestFile);
    if (!requestOutput.open(QIODevice::WriteOnly) || requestOutput.write(requestPem) != requestPem.size()
        || !requestOutput.commit())
        return Outcome::failure(QStringLiteral("Cannot write %1.").arg(requestFile));
    CertificateAuthority::IssueRequest issue { QStringLiteral("Server"), serverCertificateDays, requestFile,
                                               issuedFile };
    issue.alternativeNames = m_hostName;
    if (m_hostName == QLatin1String("localhost"))
        issue.alternativeNames += QStringLiteral(", 127.0.0.1, ::1");
    issue.subject = QStringLiteral("/CN=") + m_hostName;
    const Outcome issued = m_ca.issueCertificate(issue);
    QFile::remove(requestFile);
    if (!issued.done()) {
        QFile::remove(issuedFile);
        return issued;
    }
    // The key first: a certificate is only taken with a key beside it.
    QSaveFile keyOutput(keyFile());
    if (!keyOutput.open(QIODevice::WriteOnly) || keyOutput.write(keyPem) != keyPem.size() || !keyOutput.commit())
        return Outcome::failure(QStringLiteral("Cannot write %1.").arg(keyFile()));
    QFile::setPermissions(keyFile(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(certificateFile());
    if (!QFile::rename(issuedFile, certificateFile()))
        return Outcome::failure(QStringLiteral("Cannot write %1.").arg(certificateFile()));
    return issued;
}

QSslConfiguration ServerCertificate::configuration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile());
    chain << QSslCertificate::fromPath(m_ca.session().path(QString::fromLatin1(WorkFiles::caCert)));
    QFile key(keyFile());
    key.open(QIODevice::ReadOnly);
    const QByteArray pem = key.readAll();
    // Qt makes a TLS context for each connection. Given the key as OpenSSL holds it (an opaque key,
    // which QSslKey owns from then on), it hands that to each context as it is; given PEM, it would
    // convert the key again for each one, the better part of a handshake's cost.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(privateKey ? QSslKey(Qt::HANDLE(privateKey)) : QSslKey());
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // No client certificate is asked for, so no CA list is needed.
    configuration.setCaCertificates({});
    return configuration;
}
