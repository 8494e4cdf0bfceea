/*
 * Checks ACME challenge answers: dns-01 by looking up TXT records, http-01 by an HTTP GET, and
 * tls-alpn-01 by a TLS handshake whose certificate is inspected. validate() is the entry point.
 * For the two connection-based types it first resolves the identifier through the Resolver, uses
 * the first address returned, then hands off to http01() or tlsAlpn01(). Results go to the Done
 * callback: std::nullopt on success, or a Problem whose type separates an unreachable answer
 * (connection, dns) from a wrong one (incorrectResponse).
 */
#include "Validator.h"

#include "Jws.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <openssl/x509v3.h>

namespace
{

// What a challenge answer may be long: a key authorization is well under this.
constexpr qint64 longestAnswer = 4096;
// Used both as the HTTP transfer timeout and as the deadline for the whole tls-alpn-01 exchange,
// in milliseconds.
constexpr int validationTimeoutMs = 10000;

Problem connectionProblem(const QString& detail)
{
    return { 400, QStringLiteral("connection"), detail };
}
Problem incorrectResponse(const QString& detail)
{
    return { 403, QStringLiteral("incorrectResponse"), detail };
}

// Builds the reverse-DNS name used as SNI for an IP identifier. IPv4 bytes a.b.c.d give
// d.c.b.a.in-addr.arpa. IPv6 takes the 16 bytes from last to first, each split low nibble then
// high, so a last byte of 0xab starts the name with b.a.
QString reverseName(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        return QStringLiteral("%1.%2.%3.%4.in-addr.arpa")
            .arg(v4 & 0xff)
            .arg((v4 >> 8) & 0xff)
            .arg((v4 >> 16) & 0xff)
            .arg(v4 >> 24);
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    QStringList nibbles;
    for (int i = 15; i >= 0; --i)
        nibbles << QString::number(v6[i] & 0xf, 16) << QString::number(v6[i] >> 4, 16);
    return nibbles.join(QLatin1Char('.')) + QStringLiteral(".ip6.arpa");
}

// The problem with the certificate a tls-alpn-01 answer presented, if any.
std::optional<Problem> checkAlpnCertificate(const QByteArray& der, const Validator::Challenge& challenge)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    X509* certificate = d2i_X509(nullptr, &data, long(der.size()));
    if (!certificate)
        return incorrectResponse(QStringLiteral("The tls-alpn-01 certificate is not readable."));
    std::optional<Problem> problem;
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    // The answer must carry exactly one subject alternative name; no extension, or more than one
    // name, fails before the name's type is looked at.
    bool nameMatches = names && sk_GENERAL_NAME_num(names) == 1;
    if (nameMatches) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, 0);
        // The name's kind must match the identifier's: a DNS name is compared case-insensitively,
        // an IP address by value.
        if (challenge.identifierType == QLatin1String("dns") && name->type == GEN_DNS) {
            const QString value
                = QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                      ASN1_STRING_length(name->d.dNSName));
            nameMatches = value.compare(challenge.identifier, Qt::CaseInsensitive) == 0;
        } else if (challenge.identifierType == QLatin1String("ip") && name->type == GEN_IPADD) {
            const QHostAddress wanted(challenge.identifier);
            const int length = ASN1_STRING_length(name->d.iPAddress);
            const unsigned char* bytes = ASN1_STRING_get0_data(name->d.iPAddress);
            QHostAddress got;
            // The raw bytes are in network order: 4 bytes are assembled big-endian into an IPv4
            // value and 16 form an IPv6 address; any other length leaves got as a null address.
            if (length == 4)
                got = QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8
                                   | bytes[3]);
            else if (length == 16)
                got = QHostAddress(bytes);
            nameMatches = got == wanted;
        } else {
            nameMatches = false;
        }
    }
    GENERAL_NAMES_free(names);
    if (!nameMatches)
        problem = incorrectResponse(
            QStringLiteral("The tls-alpn-01 certificate must name %1 alone.").arg(challenge.identifier));
    // id-pe-acmeIdentifier (1.3.6.1.5.5.7.1.31), critical, an OCTET STRING of the key authorization's digest.
    ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.5.5.7.1.31", 1);
    // Looked up before the name result is used, so the OID is freed on every path; the digest is
    // only checked when the name check passed.
    const int index = X509_get_ext_by_OBJ(certificate, oid, -1);
    ASN1_OBJECT_free(oid);
    if (!problem) {
        X509_EXTENSION* extension = index >= 0 ? X509_get_ext(certificate, index) : nullptr;
        const QByteArray digest
            = QCryptographicHash::hash(challenge.keyAuthorization.toUtf8(), QCryptographicHash::Sha256);
        // The extension's data holds a DER OCTET STRING (tag 0x04, length 0x20 for 32 bytes, then
        // the SHA-256 digest), so the raw extension bytes are compared with that whole encoding.
        const QByteArray expected = QByteArray("\x04\x20", 2) + digest;
        if (!extension || !X509_EXTENSION_get_critical(extension)) {
            problem = incorrectResponse(
                QStringLiteral("The tls-alpn-01 certificate has no critical acmeIdentifier extension."));
        } else {
            const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
            const QByteArray got(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                 ASN1_STRING_length(value));
            if (got != expected)
                problem = incorrectResponse(QStringLiteral(
                    "The tls-alpn-01 certificate's acmeIdentifier is not the key authorization's digest."));
        }
    }
    X509_free(certificate);
    return problem;
}

} // namespace

Validator::Validator(const QString& resolver, Ports ports, QObject* parent)
    : QObject(parent)
    , m_resolver(resolver)
    , m_ports(ports)
{
    // Without a proxy, the GET goes straight to the address resolved for the identifier.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

void Validator::validate(const Challenge& challenge, Done done)
{
    // The expected TXT value is the key authorization's SHA-256 digest as Jws::encode spells it,
    // looked up under "_acme-challenge." followed by the identifier.
    if (challenge.type == QLatin1String("dns-01")) {
        const QString expected = QString::fromLatin1(
            Jws::encode(QCryptographicHash::hash(challenge.keyAuthorization.toUtf8(), QCryptographicHash::Sha256)));
        const QString name = QStringLiteral("_acme-challenge.") + challenge.identifier;
        m_resolver.texts(name, this, [done, expected, name](const QStringList& texts) {
            if (texts.contains(expected))
                return done(std::nullopt);
            // No TXT records at all is a dns problem (400); records that exist but all differ give
            // incorrectResponse (403).
            done(texts.isEmpty()
                     ? Problem { 400, QStringLiteral("dns"), QStringLiteral("No TXT record found at %1.").arg(name) }
                     : incorrectResponse(
                         QStringLiteral("No TXT record at %1 holds the key authorization's digest.").arg(name)));
        });
        return;
    }
    // An address is connected to itself; a host name at the address it resolves to.
    m_resolver.addresses(challenge.identifier, this, [this, challenge, done](const QList<QHostAddress>& addresses) {
        if (addresses.isEmpty())
            return done(Problem { 400, QStringLiteral("dns"),
                                  QStringLiteral("No address found for %1.").arg(challenge.identifier) });
        // Any type other than dns-01 and http-01 is treated as tls-alpn-01.
        if (challenge.type == QLatin1String("http-01"))
            http01(challenge, addresses.constFirst(), done);
        else
            tlsAlpn01(challenge, addresses.constFirst(), done);
    });
}

void Validator::http01(const Challenge& challenge, const QHostAddress& address, Done done)
{
    // The URL names the resolved address so the connection goes there, while the Host header below
    // names the identifier.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(m_ports.http01);
    url.setPath(QStringLiteral("/.well-known/acme-challenge/") + challenge.token);
    QNetworkRequest request(url);
    // The name asked for, not the address connected to.
    const bool ipv6 = challenge.identifierType == QLatin1String("ip")
        && QHostAddress(challenge.identifier).protocol() == QAbstractSocket::IPv6Protocol;
    // An IPv6 identifier is bracketed and a non-default port appended: identifier ::1 on port 5002
    // gives [::1]:5002.
    QByteArray host = ipv6 ? '[' + challenge.identifier.toLatin1() + ']' : challenge.identifier.toLatin1();
    if (m_ports.http01 != 80)
        host += ':' + QByteArray::number(m_ports.http01);
    request.setRawHeader("Host", host);
    // Redirects are not followed; a 3xx reply keeps its own status and so fails the 200 check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(validationTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] {
        // Reads at most one byte past the limit: with 4000 bytes held it asks for at most 97, and
        // reaching 4097 aborts the transfer.
        body->append(reply->read(longestAnswer + 1 - body->size()));
        if (body->size() > longestAnswer)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, challenge, done] {
        reply->deleteLater();
        // Picks up any bytes still buffered after the last readyRead, under the same cap.
        body->append(reply->read(longestAnswer + 1 - body->size()));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 with an error means no HTTP reply arrived at all; an error after a status was
        // received falls through to the status and body checks.
        if (reply->error() != QNetworkReply::NoError && status == 0)
            return done(connectionProblem(QStringLiteral("Cannot fetch the http-01 answer for %1: %2")
                                              .arg(challenge.identifier, reply->errorString())));
        if (status != 200)
            return done(incorrectResponse(QStringLiteral("The http-01 answer for %1 came with HTTP status %2.")
                                              .arg(challenge.identifier)
                                              .arg(status)));
        // Surrounding whitespace, such as a trailing newline, is tolerated.
        if (body->trimmed() != challenge.keyAuthorization.toUtf8())
            return done(incorrectResponse(
                QStringLiteral("The http-01 answer for %1 is not the key authorization.").arg(challenge.identifier)));
        done(std::nullopt);
    });
}

void Validator::tlsAlpn01(const Challenge& challenge, const QHostAddress& address, Done done)
{
    auto* socket = new QSslSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setAllowedNextProtocols({ QByteArrayLiteral("acme-tls/1") });
    socket->setSslConfiguration(configuration);
    // Shared by the timeout, encrypted and errorOccurred handlers, so the first of them reports
    // and the rest, including signals raised by abort() itself, do nothing.
    auto finished = std::make_shared<bool>(false);
    auto finish = [socket, done, finished](std::optional<Problem> problem) {
        if (*finished)
            return;
        *finished = true;
        socket->abort();
        socket->deleteLater();
        done(problem);
    };
    // The socket is the timer's context, so once the socket is deleted the callback no longer
    // runs.
    QTimer::singleShot(validationTimeoutMs, socket, [finish, challenge] {
        finish(connectionProblem(
            QStringLiteral("The tls-alpn-01 answer for %1 did not come in time.").arg(challenge.identifier)));
    });
    connect(socket, &QSslSocket::encrypted, socket, [socket, finish, challenge] {
        // A server that negotiates any other protocol, or none, is not answering the challenge.
        if (socket->sslConfiguration().nextNegotiatedProtocol() != QByteArrayLiteral("acme-tls/1"))
            return finish(
                incorrectResponse(QStringLiteral("The server for %1 did not choose the ALPN protocol acme-tls/1.")
                                      .arg(challenge.identifier)));
        finish(checkAlpnCertificate(socket->peerCertificate().toDer(), challenge));
    });
    connect(socket, &QSslSocket::errorOccurred, socket, [socket, finish, challenge] {
        finish(connectionProblem(QStringLiteral("Cannot reach the tls-alpn-01 answer for %1: %2")
                                     .arg(challenge.identifier, socket->errorString())));
    });
    // Server name indication names the identifier; for an address, its reverse name.
    const QString serverName = challenge.identifierType == QLatin1String("ip")
        ? reverseName(QHostAddress(challenge.identifier))
        : challenge.identifier;
    // Connects to the resolved address on the configured port, sending the identifier, or its
    // reverse name, as SNI.
    socket->connectToHostEncrypted(address.toString(), m_ports.tlsAlpn01, serverName);
}
