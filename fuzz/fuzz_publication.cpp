// The CA's publication over plain HTTP on any request: the input's first line is the method, its second
// the path as sent, the rest the body, routed to the CRL, certificate, chain and OCSP answers over fixed
// files (fuzz/fixtures/publication: a CA, its responder certificate and key, a database and a CRL). The
// whole input also goes to the OCSP responder as a request. Every answer must be whole: an OCSP answer
// reads back as an OCSPResponse, and one that was signed came from a request that reads.
#include "FuzzSupport.h"
#include "acme/CertificateStatusIndex.h"
#include "acme/OcspResponder.h"
#include "acme/PublicationRoutes.h"
#include "acme/PublishedFiles.h"
#include "core/trust/CaShortName.h"

#include <QDir>
#include <QFile>
#include <openssl/ocsp.h>

using FuzzSupport::require;

namespace
{

bool readsAsResponse(const QByteArray& der)
{
    const unsigned char* read = reinterpret_cast<const unsigned char*>(der.constData());
    OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &read, long(der.size()));
    const bool whole = response && read == reinterpret_cast<const unsigned char*>(der.constData()) + der.size();
    OCSP_RESPONSE_free(response);
    return whole;
}

bool readsAsRequest(const QByteArray& der)
{
    const unsigned char* read = reinterpret_cast<const unsigned char*>(der.constData());
    OCSP_REQUEST* request = d2i_OCSP_REQUEST(nullptr, &read, long(der.size()));
    OCSP_REQUEST_free(request);
    return request != nullptr;
}

struct Publication {
    Publication()
        : folder(FuzzSupport::scratchPath("publication"))
        , index((QDir().mkpath(folder), copyFixtures(folder), folder))
        , responder(index,
                    { folder + QStringLiteral("/cacert.pem"), folder + QStringLiteral("/responder.pem"),
                      folder + QStringLiteral("/responder-key.pem") })
        , files(folder)
        , routes(files, responder, CaShortName::ofFile(folder + QStringLiteral("/cacert.pem")))
    {
        require(responder.signerProblem().isEmpty(), "the fixtures sign answers");
    }

    static bool copyFixtures(const QString& folder)
    {
        for (const char* name :
             { "cacert.pem", "responder.pem", "responder-key.pem", "index.txt", "revocationslist.crl" })
            FuzzSupport::writeFile(
                folder + QLatin1Char('/') + QLatin1String(name),
                FuzzSupport::readFile(QStringLiteral(TESSARO_FUZZ_FIXTURES "/") + QLatin1String(name)));
        return true;
    }

    QString folder;
    CertificateStatusIndex index;
    OcspResponder responder;
    PublishedFiles files;
    PublicationRoutes routes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Publication publication;
    const FuzzSupport::Parts parts = FuzzSupport::split(data, size, 2);
    const PublicationRoutes::Response response = publication.routes.answer(
        // The path doubles as If-None-Match.
        { parts.lines.at(0), parts.lines.at(1), "application/ocsp-request", parts.lines.at(1), parts.rest });
    require(QList<int> { 200, 304, 404, 405, 413, 415 }.contains(response.status), "a known status");
    if (response.contentType == "application/ocsp-response")
        require(readsAsResponse(response.body), "an OCSP answer reads back");

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const OcspResponder::Answer answer = publication.responder.answer(bytes);
    require(readsAsResponse(answer.der), "an OCSP answer reads back");
    require(!answer.successful || readsAsRequest(bytes), "only a request that reads is answered");
    return 0;
}
