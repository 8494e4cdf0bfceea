// The ACME server's reading of a request body on any bytes: the flattened JWS, its protected header,
// its payload and the key of a jwk, then a signature check that must refuse rather than crash. The
// base64url reading is strict and round-trips.
#include "FuzzSupport.h"
#include "acme/Jws.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool requireNonce : { true, false }) {
        const Jws::Reading reading = Jws::read(bytes, requireNonce);
        if (!reading.message) {
            require(!reading.problem.type.isEmpty(), "a refusal names its problem");
            continue;
        }
        require(!reading.message->algorithm.isEmpty() && !reading.message->url.isEmpty(), "a read JWS has alg and url");
        require(reading.message->jwk.has_value() == reading.message->kid.isEmpty(), "jwk or kid, never both");
        if (reading.message->jwk) {
            const Jws::KeyReading key = Jws::keyFromJwk(*reading.message->jwk);
            if (key.key) {
                require(key.key->thumbprint.size() == 43, "a thumbprint is a SHA-256 in base64url");
                Jws::verify(*reading.message, *key.key);
            }
        }
    }
    if (const std::optional<QByteArray> decoded = Jws::decode(bytes))
        require(Jws::encode(*decoded) == bytes, "strict base64url round-trips");
    require(Jws::decode(Jws::encode(bytes)) == bytes, "encoded bytes decode back");
    return 0;
}
