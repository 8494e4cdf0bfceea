#pragma once

#include "core/openssl/Process.h"

#include <QByteArray>
#include <QString>

struct Session;

// OpenSSL's reading of the request read last: the rules check before an issuance and the issuance
// itself read the same request, and its reading depends on its bytes alone, so it is kept between
// the two.
class RequestInspection {
public:
    // OpenSSL's reading of `requestFile` (absolute, or relative to the working folder), whose content
    // is `pem`: the one kept when `pem` is the request read last, else a new run's. A run that did not
    // finish is not kept.
    const ProcessResult& of(const Session& session, const QString& requestFile, const QByteArray& pem);

private:
    QByteArray m_pem;
    ProcessResult m_result;
};
