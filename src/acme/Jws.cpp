/*
 * Reads a flattened JWS body, checks its form and header, builds OpenSSL public keys from EC, RSA
 * and Ed25519 JWKs with their thumbprints, and checks signatures. read comes first and yields a
 * Message; keyFromJwk turns the header's jwk (or a stored one) into a Key; verify then checks the
 * Message against that Key, and verifyHmac checks an HS256 message against a shared MAC key. Every
 * failure is returned as a Problem rather than thrown, and base64url is read by decode, which
 * takes only one text for each byte string.
 */
#include "Jws.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace Jws
{

namespace
{

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

Problem malformed(const QString& detail)
{
    return Problem::malformed(detail);
}

// The pointer frees the key with EVP_PKEY_free when its last copy goes, so a Key can be copied
// freely.
std::shared_ptr<EVP_PKEY> owned(EVP_PKEY* key)
{
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

std::optional<QByteArray> member(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // A missing or non-string member, and one that decode refuses, both read as nothing.
    if (!value.isString())
        return std::nullopt;
    return decode(value.toString().toLatin1());
}

std::shared_ptr<EVP_PKEY> fromData(const char* type, OSSL_PARAM_BLD* builder)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    // A failure at any step leaves key null, which keyFromJwk reports as an invalid public key.
    if (params && context && EVP_PKEY_fromdata_init(context) > 0)
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    return owned(key);
}

// ECDSA signatures come as r || s in JOSE and as a DER sequence in libcrypto.
QByteArray derEcdsaSignature(const QByteArray& raw)
{
    // verify checks the length before this: 64 bytes for ES256 give r and s of 32 bytes each.
    const int half = int(raw.size() / 2);
    ECDSA_SIG* signature = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), half, nullptr);
    BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + half, half, nullptr);
    QByteArray der;
    if (signature && r && s && ECDSA_SIG_set0(signature, r, s) == 1) {
        // After ECDSA_SIG_set0 the signature owns r and s; clearing the locals keeps the BN_free
        // calls below from freeing them a second time, while on failure those calls free them.
        r = s = nullptr;
        unsigned char* out = nullptr;
        const int length = i2d_ECDSA_SIG(signature, &out);
        if (length > 0)
            der = QByteArray(reinterpret_cast<const char*>(out), length);
        OPENSSL_free(out);
    }
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(signature);
    // Empty on any failure, and an empty signature does not verify.
    return der;
}

} // namespace

std::optional<QByteArray> decode(const QByteArray& text)
{
    // The alphabet check refuses padding, '+', '/' and blanks before Qt, which could read some of
    // them, decodes the text.
    for (const char c : text) {
        const bool allowed
            = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed)
            return std::nullopt;
    }
    // No byte count encodes to a length of 1 modulo 4: one byte gives two characters, two give
    // three, three give four.
    if (text.size() % 4 == 1)
        return std::nullopt;
    const QByteArray::FromBase64Result result
        = QByteArray::fromBase64Encoding(text, base64url | QByteArray::AbortOnBase64DecodingErrors);
    // Only the one canonical text of the bytes: no stray bits in the last character.
    if (!result || encode(result.decoded) != text)
        return std::nullopt;
    return result.decoded;
}

QByteArray encode(const QByteArray& bytes)
{
    return bytes.toBase64(base64url);
}

KeyReading keyFromJwk(const QJsonObject& jwk)
{
    const QString type = jwk.value(QLatin1String("kty")).toString();
    Key key;
    if (type == QLatin1String("EC")) {
        const QString curve = jwk.value(QLatin1String("crv")).toString();
        // size is the byte length of each coordinate, 0 for any curve other than the two taken.
        const int size = curve == QLatin1String("P-256") ? 32 : curve == QLatin1String("P-384") ? 48 : 0;
        const std::optional<QByteArray> x = member(jwk, "x");
        const std::optional<QByteArray> y = member(jwk, "y");
        if (size == 0)
            return { std::nullopt,
                     Problem::badPublicKey(QStringLiteral("EC keys must be on the curve P-256 or P-384.")) };
        if (!x || !y || x->size() != size || y->size() != size)
            return { std::nullopt,
                     Problem::badPublicKey(QStringLiteral("The EC key's coordinates are not readable.")) };
        // The uncompressed point form: 0x04, then x, then y, 65 bytes for P-256.
        const QByteArray point = QByteArray(1, '\x04') + *x + *y;
        OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, size == 32 ? "prime256v1" : "secp384r1",
                                        0);
        OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()));
        key.key = fromData("EC", builder);
        OSSL_PARAM_BLD_free(builder);
        // Only the members RFC 7638 names for the thumbprint are kept, so members a client adds do
        // not change it.
        key.jwk = { { QStringLiteral("crv"), curve },
                    { QStringLiteral("kty"), type },
                    { QStringLiteral("x"), QString::fromLatin1(encode(*x)) },
                    { QStringLiteral("y"), QString::fromLatin1(encode(*y)) } };
    } else if (type == QLatin1String("RSA")) {
        const std::optional<QByteArray> n = member(jwk, "n");
        const std::optional<QByteArray> e = member(jwk, "e");
        // An exponent longer than 8 bytes, or an empty n or e, is refused.
        if (!n || !e || n->isEmpty() || e->isEmpty() || e->size() > 8)
            return { std::nullopt, Problem::badPublicKey(QStringLiteral("The RSA key is not readable.")) };
        BIGNUM* modulus = BN_bin2bn(reinterpret_cast<const unsigned char*>(n->constData()), int(n->size()), nullptr);
        BIGNUM* exponent = BN_bin2bn(reinterpret_cast<const unsigned char*>(e->constData()), int(e->size()), nullptr);
        // BN_num_bits counts from the highest set bit, so leading zero bytes of n do not count
        // toward the 2048 to 8192 bits.
        const int bits = BN_num_bits(modulus);
        if (bits < 2048 || bits > 8192) {
            BN_free(modulus);
            BN_free(exponent);
            return { std::nullopt, Problem::badPublicKey(QStringLiteral("RSA keys must have 2048 to 8192 bits.")) };
        }
        OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, modulus);
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, exponent);
        key.key = fromData("RSA", builder);
        OSSL_PARAM_BLD_free(builder);
        BN_free(modulus);
        BN_free(exponent);
        // The canonical members carry no leading zero bytes.
        auto unsigned_ = [](QByteArray bytes) {
            // One byte is always kept, so a zero value still encodes to a member.
            while (bytes.size() > 1 && bytes.at(0) == '\0')
                bytes.remove(0, 1);
            return QString::fromLatin1(encode(bytes));
        };
        key.jwk = { { QStringLiteral("e"), unsigned_(*e) },
                    { QStringLiteral("kty"), type },
                    { QStringLiteral("n"), unsigned_(*n) } };
    } else if (type == QLatin1String("OKP")) {
        const std::optional<QByteArray> x = member(jwk, "x");
        if (jwk.value(QLatin1String("crv")).toString() != QLatin1String("Ed25519"))
            return { std::nullopt, Problem::badPublicKey(QStringLiteral("OKP keys must be Ed25519 keys.")) };
        if (!x || x->size() != 32)
            return { std::nullopt, Problem::badPublicKey(QStringLiteral("The Ed25519 key is not readable.")) };
        // An Ed25519 public key is exactly its 32 raw bytes.
        key.key = owned(EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(x->constData()), size_t(x->size())));
        key.jwk = { { QStringLiteral("crv"), QStringLiteral("Ed25519") },
                    { QStringLiteral("kty"), type },
                    { QStringLiteral("x"), QString::fromLatin1(encode(*x)) } };
    } else {
        return { std::nullopt, Problem::badPublicKey(QStringLiteral("Keys must be of type EC, RSA or OKP.")) };
    }
    // Reached when libcrypto refused the key material, for instance an EC point that is not on its
    // curve.
    if (!key.key)
        return { std::nullopt, Problem::badPublicKey(QStringLiteral("The key is not a valid public key.")) };
    // QJsonDocument writes an object's members sorted and without blanks: RFC 7638's canonical form.
    key.thumbprint = QString::fromLatin1(encode(
        QCryptographicHash::hash(QJsonDocument(key.jwk).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)));
    return { key, {} };
}

Reading read(const QByteArray& body, bool requireNonce)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return { std::nullopt, malformed(QStringLiteral("The request is not a JSON object.")) };
    const QJsonObject jws = document.object();
    for (auto it = jws.begin(); it != jws.end(); ++it) {
        // Any other member, such as the "header" of an unprotected header or the "signatures" of
        // the general form, refuses the whole request.
        if (it.key() != QLatin1String("protected") && it.key() != QLatin1String("payload")
            && it.key() != QLatin1String("signature"))
            return { std::nullopt,
                     malformed(QStringLiteral(
                         "Only the flattened JWS form with protected, payload and signature is taken.")) };
    }
    const QJsonValue protectedValue = jws.value(QLatin1String("protected"));
    const QJsonValue payloadValue = jws.value(QLatin1String("payload"));
    const QJsonValue signatureValue = jws.value(QLatin1String("signature"));
    if (!protectedValue.isString() || !payloadValue.isString() || !signatureValue.isString())
        return { std::nullopt, malformed(QStringLiteral("The JWS needs protected, payload and signature strings.")) };
    const QByteArray protectedText = protectedValue.toString().toLatin1();
    const QByteArray payloadText = payloadValue.toString().toLatin1();
    const std::optional<QByteArray> header = decode(protectedText);
    const std::optional<QByteArray> payload = decode(payloadText);
    const std::optional<QByteArray> signature = decode(signatureValue.toString().toLatin1());
    // decode reads "" as no bytes, so an empty protected header is refused here. An empty payload
    // is let through for POST-as-GET.
    if (!header || !payload || !signature || protectedText.isEmpty())
        return { std::nullopt, malformed(QStringLiteral("The JWS is not base64url.")) };

    Message message;
    // The signature covers the texts exactly as sent, not a re-encoding of the decoded bytes.
    message.signingInput = protectedText + '.' + payloadText;
    message.signature = *signature;
    message.payload = *payload;
    const QJsonDocument headerDocument = QJsonDocument::fromJson(*header, &error);
    if (error.error != QJsonParseError::NoError || !headerDocument.isObject())
        return { std::nullopt, malformed(QStringLiteral("The protected header is not a JSON object.")) };
    message.header = headerDocument.object();
    message.algorithm = message.header.value(QLatin1String("alg")).toString();
    if (message.algorithm.isEmpty())
        return { std::nullopt, malformed(QStringLiteral("The protected header names no algorithm.")) };
    // "none" and every HS algorithm are refused, except HS256 when no nonce is required, as for an
    // external account binding's inner JWS, which verifyHmac checks.
    if (message.algorithm == QLatin1String("none") || message.algorithm.startsWith(QLatin1String("HS"))) {
        if (requireNonce || message.algorithm != QLatin1String("HS256"))
            return { std::nullopt,
                     Problem::badSignatureAlgorithm(
                         QStringLiteral("The algorithm %1 is not taken: use ES256, ES384, RS256 or EdDSA.")
                             .arg(message.algorithm)) };
    }
    const QJsonValue nonce = message.header.value(QLatin1String("nonce"));
    // Without requireNonce, a missing or non-string nonce is kept as "".
    if (requireNonce && (!nonce.isString() || nonce.toString().isEmpty()))
        return { std::nullopt, Problem::badNonce(QStringLiteral("The protected header has no nonce.")) };
    message.nonce = nonce.toString();
    const QJsonValue url = message.header.value(QLatin1String("url"));
    // The url is required even when no nonce is.
    if (!url.isString() || url.toString().isEmpty())
        return { std::nullopt, Problem::unauthorized(QStringLiteral("The protected header has no url.")) };
    message.url = url.toString();
    const bool hasJwk = message.header.contains(QLatin1String("jwk"));
    const bool hasKid = message.header.contains(QLatin1String("kid"));
    // A header with both jwk and kid is refused as much as one with neither.
    if (hasJwk == hasKid)
        return { std::nullopt, malformed(QStringLiteral("The protected header must have either jwk or kid.")) };
    if (hasJwk) {
        if (!message.header.value(QLatin1String("jwk")).isObject())
            return { std::nullopt, malformed(QStringLiteral("The jwk is not a JSON object.")) };
        message.jwk = message.header.value(QLatin1String("jwk")).toObject();
    } else {
        // A kid that is not a string converts to "" and is refused below.
        message.kid = message.header.value(QLatin1String("kid")).toString();
        if (message.kid.isEmpty())
            return { std::nullopt, malformed(QStringLiteral("The kid is not a string.")) };
    }
    // An empty payload leaves payloadObject empty and payloadIsObject false.
    if (!message.payload.isEmpty()) {
        const QJsonDocument payloadDocument = QJsonDocument::fromJson(message.payload, &error);
        if (error.error != QJsonParseError::NoError || !payloadDocument.isObject())
            return { std::nullopt, malformed(QStringLiteral("The payload is not a JSON object.")) };
        message.payloadObject = payloadDocument.object();
        message.payloadIsObject = true;
    }
    return { message, {} };
}

std::optional<Problem> verify(const Message& message, const Key& key)
{
    const int type = EVP_PKEY_get_base_id(key.key.get());
    const QString& alg = message.algorithm;
    const EVP_MD* digest = nullptr;
    QByteArray signature = message.signature;
    if (alg == QLatin1String("ES256") || alg == QLatin1String("ES384")) {
        const int size = alg == QLatin1String("ES256") ? 32 : 48;
        // EVP_PKEY_get_bits gives the curve's size, so ES256 with a P-384 key is refused (384 is
        // not 256).
        if (type != EVP_PKEY_EC || EVP_PKEY_get_bits(key.key.get()) != size * 8)
            return Problem::badSignatureAlgorithm(QStringLiteral("%1 does not go with this key.").arg(alg));
        // The length is checked before the conversion: ES256 needs 64 bytes, ES384 96.
        if (signature.size() != 2 * size)
            return Problem::malformed(QStringLiteral("The signature has the wrong length."));
        signature = derEcdsaSignature(signature);
        // The digest that goes with the curve: SHA-256 for P-256 and SHA-384 for P-384.
        digest = size == 32 ? EVP_sha256() : EVP_sha384();
    } else if (alg == QLatin1String("RS256")) {
        if (type != EVP_PKEY_RSA)
            return Problem::badSignatureAlgorithm(QStringLiteral("RS256 does not go with this key."));
        digest = EVP_sha256();
    } else if (alg == QLatin1String("EdDSA")) {
        if (type != EVP_PKEY_ED25519)
            return Problem::badSignatureAlgorithm(QStringLiteral("EdDSA does not go with this key."));
    } else {
        return Problem::badSignatureAlgorithm(
            QStringLiteral("The algorithm %1 is not taken: use ES256, ES384, RS256 or EdDSA.").arg(alg));
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // A libcrypto failure and a mismatched signature both give the same problem.
    bool good = context && EVP_DigestVerifyInit(context, nullptr, digest, nullptr, key.key.get()) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.signingInput.constData()),
                            size_t(message.signingInput.size()))
            == 1;
    EVP_MD_CTX_free(context);
    if (!good)
        return Problem::malformed(QStringLiteral("The JWS signature does not verify."));
    return std::nullopt;
}

bool verifyHmac(const Message& message, const QByteArray& macKey)
{
    if (message.algorithm != QLatin1String("HS256"))
        return false;
    const QByteArray expected
        = QMessageAuthenticationCode::hash(message.signingInput, macKey, QCryptographicHash::Sha256);
    // The sizes are compared first, as CRYPTO_memcmp reads the same number of bytes from each; its
    // time does not depend on where the bytes differ.
    return expected.size() == message.signature.size()
        && CRYPTO_memcmp(expected.constData(), message.signature.constData(), size_t(expected.size())) == 0;
}

} // namespace Jws
