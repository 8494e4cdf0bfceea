/*
 * Answers OCSP requests with the revocation state of certificates the CA issued, signed by a
 * separate responder certificate and key. The CA certificate, the responder certificate and the
 * key are read from files that are checked for changes before each answer and each signerProblem
 * call, so a replaced file takes effect without a restart. A Signer holds the three only once they
 * pass every check. answer parses and bounds the request, asks CertificateStatusIndex about each
 * serial, and returns the DER bytes, whether it succeeded, and the times it is valid for.
 */
#include "OcspResponder.h"

#include "CertificateStatusIndex.h"
#include "OpenSslObjects.h"

#include <QDateTime>
#include <map>
#include <openssl/bn.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace
{

using Certificate = Owned<X509, X509_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Request = Owned<OCSP_REQUEST, OCSP_REQUEST_free>;
using BasicResponse = Owned<OCSP_BASICRESP, OCSP_BASICRESP_free>;
using Response = Owned<OCSP_RESPONSE, OCSP_RESPONSE_free>;
using CertificateId = Owned<OCSP_CERTID, OCSP_CERTID_free>;
using Time = Owned<ASN1_TIME, ASN1_TIME_free>;
using Number = Owned<BIGNUM, BN_free>;

Certificate certificateOf(const QByteArray& pem)
{
    return Certificate(PEM_read_bio_X509(memoryBio(pem).get(), nullptr, nullptr, nullptr));
}

// An encrypted key is refused rather than asked for: nobody is there to type its password.
int noPassword(char*, int, int, void*)
{
    // Returning -1 makes the PEM read fail instead of prompting for a password.
    return -1;
}

// The serial number's big-endian bytes; nothing for a negative one, which no certificate has.
std::optional<QByteArray> serialBytes(const ASN1_INTEGER* serial)
{
    // A negative INTEGER has the type V_ASN1_NEG_INTEGER, so this type check is what refuses it.
    if (!serial || ASN1_STRING_type(serial) != V_ASN1_INTEGER)
        return std::nullopt;
    const Number number(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!number)
        return std::nullopt;
    // Leading zero bytes are not kept: a DER serial 00 8F comes out as the single byte 8F, and
    // serial zero comes out as no bytes.
    QByteArray bytes(BN_num_bytes(number.get()), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

} // namespace

struct OcspResponder::Signer {
    Certificate ca;
    Certificate certificate;
    Key key;
    // The CA's name and key hashes as requests name them, by hash algorithm (SHA-1 mostly).
    std::map<int, CertificateId> issuerIds;

    bool isIssuer(OCSP_CERTID* id)
    {
        ASN1_OBJECT* algorithm = nullptr;
        OCSP_id_get0_info(nullptr, &algorithm, nullptr, nullptr, id);
        const EVP_MD* digest = algorithm ? EVP_get_digestbyobj(algorithm) : nullptr;
        if (!digest)
            return false;
        // The CA's id is made once for each digest that requests use, then kept. If it cannot be
        // made, the empty entry stays, and every request using that digest is refused as
        // unauthorized.
        auto [own, added] = issuerIds.try_emplace(EVP_MD_get_type(digest));
        if (added)
            own->second.reset(OCSP_cert_to_id(digest, nullptr, ca.get()));
        // The comparison covers the hash algorithm and the issuer's name and key hashes, not the
        // serial.
        return own->second && OCSP_id_issuer_cmp(own->second.get(), id) == 0;
    }

    // Clients refuse an answer signed by a certificate that has ended (or not begun).
    bool isCurrent() const
    {
        return X509_cmp_current_time(X509_get0_notBefore(certificate.get())) < 0
            && X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
    }
};

OcspResponder::OcspResponder(CertificateStatusIndex& index, Files files)
    : m_index(index)
    , m_caFile(files.caCertificate)
    , m_certificateFile(files.responderCertificate)
    , m_keyFile(files.responderKey)
{
    refreshSigner();
}

OcspResponder::~OcspResponder() = default;

QString OcspResponder::signerProblem()
{
    refreshSigner();
    if (m_signer && !m_signer->isCurrent())
        return QStringLiteral("The OCSP responder's certificate is not valid now.");
    return m_signerProblem;
}

void OcspResponder::refreshSigner()
{
    // Every file is looked at, so that none is read again later for a change already seen.
    const bool caChanged = m_caFile.refresh();
    const bool certificateChanged = m_certificateFile.refresh();
    const bool keyChanged = m_keyFile.refresh();
    // When nothing changed, the last signer or the last problem stands.
    if (!caChanged && !certificateChanged && !keyChanged)
        return;
    // The old signer goes before the new files are checked, so a bad replacement leaves no signer
    // and answers say "try later" rather than sign with the old material.
    m_signer.reset();
    auto signer = std::make_unique<Signer>();
    signer->ca = certificateOf(m_caFile.bytes());
    signer->certificate = certificateOf(m_certificateFile.bytes());
    signer->key = Key(PEM_read_bio_PrivateKey(memoryBio(m_keyFile.bytes()).get(), nullptr, noPassword, nullptr));
    // The first failed check names the problem; the checks run from reading each file to how the
    // files fit together.
    if (!signer->ca)
        m_signerProblem = QStringLiteral("The CA certificate cannot be read.");
    else if (!signer->certificate)
        m_signerProblem = QStringLiteral("The OCSP responder's certificate cannot be read.");
    else if (!signer->key)
        m_signerProblem = QStringLiteral("The OCSP responder's key cannot be read (or is encrypted).");
    else if (X509_check_private_key(signer->certificate.get(), signer->key.get()) != 1)
        m_signerProblem = QStringLiteral("The OCSP responder's key is not the key of its certificate.");
    else if (X509_check_issued(signer->ca.get(), signer->certificate.get()) != X509_V_OK)
        m_signerProblem = QStringLiteral("The OCSP responder's certificate was not issued by the CA.");
    else if (!(X509_get_extended_key_usage(signer->certificate.get()) & XKU_OCSP_SIGN))
        m_signerProblem = QStringLiteral("The OCSP responder's certificate is not made for OCSP signing.");
    else
        m_signerProblem.clear();
    // A signer with any problem is dropped, and m_signer stays empty until a later change passes
    // every check.
    if (m_signerProblem.isEmpty())
        m_signer = std::move(signer);
}

OcspResponder::Answer OcspResponder::refusal(int responseStatus) const
{
    const Response response(OCSP_response_create(responseStatus, nullptr));
    // A refusal carries only the status, so it is marked unsuccessful and has no times.
    return { derOf(i2d_OCSP_RESPONSE, response.get()), false, 0, 0 };
}

OcspResponder::Answer OcspResponder::answer(QByteArrayView bytes)
{
    // Empty requests and requests over largestRequest are refused before any parsing.
    if (bytes.isEmpty() || bytes.size() > largestRequest)
        return refusal(OCSP_RESPONSE_STATUS_MALFORMEDREQUEST);
    const unsigned char* read = reinterpret_cast<const unsigned char*>(bytes.data());
    const Request request(d2i_OCSP_REQUEST(nullptr, &read, long(bytes.size())));
    const int count = request ? OCSP_request_onereq_count(request.get()) : 0;
    // The DER must fill the bytes exactly, so trailing bytes are refused, and it must ask about 1
    // to mostCertificates certificates.
    if (!request || read != reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() || count < 1
        || count > mostCertificates)
        return refusal(OCSP_RESPONSE_STATUS_MALFORMEDREQUEST);
    refreshSigner();
    // A missing or expired signer is answered with "try later", not with an error.
    if (!m_signer || !m_signer->isCurrent())
        return refusal(OCSP_RESPONSE_STATUS_TRYLATER);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Every status in the answer is valid from now until answerLifetime later, and the same two
    // times go back to the caller.
    const qint64 until = now + answerLifetime.count();
    const Time thisUpdate(ASN1_TIME_set(nullptr, time_t(now)));
    const Time nextUpdate(ASN1_TIME_set(nullptr, time_t(until)));
    const BasicResponse basic(OCSP_BASICRESP_new());
    if (!thisUpdate || !nextUpdate || !basic)
        return refusal(OCSP_RESPONSE_STATUS_INTERNALERROR);
    for (int i = 0; i < count; ++i) {
        OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(request.get(), i));
        // A single certificate from another issuer refuses the whole request.
        if (!m_signer->isIssuer(id))
            return refusal(OCSP_RESPONSE_STATUS_UNAUTHORIZED);
        ASN1_INTEGER* serial = nullptr;
        OCSP_id_get0_info(nullptr, nullptr, nullptr, &serial, id);
        const std::optional<QByteArray> serialNumber = serialBytes(serial);
        // A serial that cannot be read is looked up as nothing: it gets a default Status, which
        // goes through the same mapping below.
        const CertificateStatusIndex::Status status
            = serialNumber ? m_index.statusOf(*serialNumber) : CertificateStatusIndex::Status {};
        // The revocation time is given only for a revoked certificate.
        const Time revokedAt(status.state == CertificateStatusIndex::State::Revoked
                                 ? ASN1_TIME_set(nullptr, time_t(status.revokedAt))
                                 : nullptr);
        // Any state other than Good or Revoked is answered as unknown.
        const int state = status.state == CertificateStatusIndex::State::Good ? V_OCSP_CERTSTATUS_GOOD
            : status.state == CertificateStatusIndex::State::Revoked          ? V_OCSP_CERTSTATUS_REVOKED
                                                                              : V_OCSP_CERTSTATUS_UNKNOWN;
        if (!OCSP_basic_add1_status(basic.get(), id, state, status.reason, revokedAt.get(), thisUpdate.get(),
                                    nextUpdate.get()))
            return refusal(OCSP_RESPONSE_STATUS_INTERNALERROR);
    }
    // 1: echoed, 2: the request had none.
    if (OCSP_copy_nonce(basic.get(), request.get()) == 0)
        return refusal(OCSP_RESPONSE_STATUS_INTERNALERROR);
    // EdDSA keys sign the message itself, without a separate digest.
    const bool digestless
        = EVP_PKEY_is_a(m_signer->key.get(), "ED25519") || EVP_PKEY_is_a(m_signer->key.get(), "ED448");
    // OCSP_RESPID_KEY names the responder by its key hash rather than by its subject name.
    if (!OCSP_basic_sign(basic.get(), m_signer->certificate.get(), m_signer->key.get(),
                         digestless ? nullptr : EVP_sha256(), nullptr, OCSP_RESPID_KEY))
        return refusal(OCSP_RESPONSE_STATUS_INTERNALERROR);
    // Only a successful answer carries the time it was made and the end of its validity.
    const Response response(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    const QByteArray der = response ? derOf(i2d_OCSP_RESPONSE, response.get()) : QByteArray();
    if (der.isEmpty())
        return refusal(OCSP_RESPONSE_STATUS_INTERNALERROR);
    return { der, true, now, until };
}
