/*
 * Maps the publication's few HTTP paths to answers. resourceOf picks a resource by exact
 * comparison of the percent-encoded path, and answer checks method, content type and size. It then
 * either serves a PublishedFile with caching headers and ETag revalidation, or hands DER bytes to
 * the OCSP responder. Paths are fixed at construction from the CA name. Every answer is a Response
 * value that the HTTP layer only writes out.
 */
#include "PublicationRoutes.h"

#include "OcspResponder.h"
#include "PublishedFiles.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace
{

constexpr QByteArrayView ocspPrefix = "/ocsp/";

// An HTTP date in UTC with C-locale English names; for example, 0 gives "Thu, 01 Jan 1970 00:00:00
// GMT".
QByteArray httpDate(qint64 seconds)
{
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QByteArray cacheFor(qint64 seconds)
{
    // A negative age, from a nextUpdate already past, is clamped to 0 so caches revalidate at
    // once. For example, 3600 gives "max-age=3600, public, no-transform, must-revalidate".
    return "max-age=" + QByteArray::number(std::max<qint64>(seconds, 0)) + ", public, no-transform, must-revalidate";
}

// Whether an If-None-Match list ("*", or tags, weak or strong, between commas) holds `tag`.
bool matches(const QByteArray& ifNoneMatch, const QByteArray& tag)
{
    // Weak tags compare like strong ones here: W/"abc" matches the tag "abc", quotes included. An
    // empty header matches nothing, since tags always carry their quotes.
    for (QByteArray each : ifNoneMatch.split(',')) {
        each = each.trimmed();
        if (each.startsWith("W/"))
            each = each.mid(2);
        if (each == "*" || each == tag)
            return true;
    }
    return false;
}

PublicationRoutes::Response plain(int status, const QByteArray& text)
{
    // Errors and refusals are never cached, and their text ends with a newline.
    return { status, "text/plain; charset=utf-8", text + '\n', { { "Cache-Control", "no-store" } } };
}

} // namespace

// Paths are built once; for example, a CA named "root" gives "/crl/root.crl", "/ca/root.crt" and
// "/ca/root.pem".
PublicationRoutes::PublicationRoutes(PublishedFiles& files, OcspResponder& responder, const QString& caName)
    : m_files(files)
    , m_responder(responder)
    , m_crlPath("/crl/" + caName.toLatin1() + ".crl")
    , m_certificatePath("/ca/" + caName.toLatin1() + ".crt")
    , m_chainPath("/ca/" + caName.toLatin1() + ".pem")
{
}

PublicationRoutes::Resource PublicationRoutes::resourceOf(const QByteArray& path) const
{
    // Exact byte comparison, so a percent-encoded or differently cased spelling of these paths is
    // 404.
    if (path == m_crlPath)
        return Resource::RevocationList;
    if (path == m_certificatePath)
        return Resource::CaCertificate;
    if (path == m_chainPath)
        return Resource::CaChain;
    // Clients post to the responder's address as the certificate names it, with or without its slash.
    if (path == "/ocsp" || path == "/ocsp/")
        return Resource::OcspPost;
    // Anything longer under /ocsp/ is a GET request; an empty remainder was taken above as the
    // POST address.
    if (path.startsWith(ocspPrefix))
        return Resource::OcspGet;
    return Resource::None;
}

PublicationRoutes::Response PublicationRoutes::answer(const Request& request)
{
    const Resource resource = resourceOf(request.path);
    if (resource == Resource::None)
        return plain(404, "Not found.");
    // HEAD takes the same answer as GET; PublicationHttp leaves out the body.
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (resource == Resource::OcspPost) {
        if (request.method != "POST") {
            Response refused = plain(405, "OCSP requests are sent here with POST.");
            refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
            return refused;
        }
        // A prefix test, so parameters after the media type are accepted.
        if (!request.contentType.startsWith("application/ocsp-request"))
            return plain(415, "An OCSP request is sent as application/ocsp-request.");
        // The size is checked before the responder parses anything.
        if (request.body.size() > OcspResponder::largestRequest)
            return plain(413, "The OCSP request is too large.");
        return ocsp(request.body, false);
    }
    // Every resource but the POST address is read-only.
    if (!read) {
        Response refused = plain(405, "Only GET and HEAD read this resource.");
        refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        return refused;
    }
    switch (resource) {
    case Resource::RevocationList: {
        const std::optional<PublishedFile>& crl = m_files.revocationList();
        // A null file pointer stands for a file not there and gives 404 with the message.
        return file(request, crl ? &*crl : nullptr, "No revocation list has been issued yet.");
    }
    case Resource::CaCertificate: {
        const std::optional<PublishedFile>& certificate = m_files.caCertificate();
        return file(request, certificate ? &*certificate : nullptr, "There is no CA certificate.");
    }
    case Resource::CaChain: {
        const std::optional<PublishedFile>& chain = m_files.caChain();
        return file(request, chain ? &*chain : nullptr, "There is no CA certificate.");
    }
    default: {
        // Base64 holds '/', '+' and '=', which clients may leave as they are or percent-encode.
        const QByteArray text = QByteArray::fromPercentEncoding(request.path.sliced(ocspPrefix.size()));
        const QByteArray::FromBase64Result der
            = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        return ocsp(der ? *der : QByteArray(), true);
    }
    }
}

PublicationRoutes::Response PublicationRoutes::file(const Request& request, const PublishedFile* file,
                                                    const char* missing) const
{
    if (!file)
        return plain(404, missing);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A file with a nextUpdate may be kept until then, so one due in 7200 seconds gives
    // max-age=7200. Without one, it may be kept for certificateMaxAge.
    const qint64 maxAge = file->nextUpdate ? *file->nextUpdate - now : certificateMaxAge;
    Response response { 200,
                        file->contentType,
                        file->body,
                        { { "ETag", file->tag },
                          { "Last-Modified", httpDate(file->lastModified) },
                          { "Cache-Control", cacheFor(maxAge) } } };
    // 304 keeps every header, ETag and Cache-Control included, and drops only the body.
    if (matches(request.ifNoneMatch, file->tag)) {
        response.status = 304;
        response.body.clear();
    }
    return response;
}

PublicationRoutes::Response PublicationRoutes::ocsp(QByteArrayView der, bool cacheable)
{
    const OcspResponder::Answer answer = m_responder.answer(der);
    // The status is 200 whether or not the responder succeeded; answer.successful only decides
    // caching.
    Response response { 200, "application/ocsp-response", answer.der, {} };
    // An answer read with GET may be kept by caches until it runs out (RFC 5019); an answer to POST,
    // or a refusal, is not kept.
    if (cacheable && answer.successful) {
        // Expiry comes from the answer's nextUpdate; one an hour ahead gives max-age=3600.
        response.headers = { { "Last-Modified", httpDate(answer.thisUpdate) },
                             { "Expires", httpDate(answer.nextUpdate) },
                             { "Cache-Control", cacheFor(answer.nextUpdate - QDateTime::currentSecsSinceEpoch()) } };
    } else {
        response.headers = { { "Cache-Control", "no-store" } };
    }
    return response;
}
