/*
 * Keeps one OpenSSL inspection of a request, keyed by the request's bytes, so the same request is
 * read only once.
 */
#include "core/operations/RequestInspection.h"

#include "core/issuance/RequestSummary.h"
#include "core/openssl/OpenSsl.h"

const ProcessResult& RequestInspection::of(const Session& session, const QString& requestFile, const QByteArray& pem)
{
    // An empty pem never matches. The key is cleared before the run, so a run that timed out or
    // crashed leaves nothing to match.
    if (pem.isEmpty() || pem != m_pem) {
        m_pem.clear();
        m_result = OpenSsl::run(session, RequestSummary::inspectionArguments(requestFile));
        if (!m_result.timedOut && !m_result.crashed)
            m_pem = pem;
    }
    return m_result;
}
