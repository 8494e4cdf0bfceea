#pragma once

#include "Problem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

// JSON Web Signatures as ACME sends them: the flattened JSON form, one signature, the algorithms
// ES256, ES384, RS256 (RSA of at least 2048 bits) and EdDSA (Ed25519). Signatures are checked by
// OpenSSL's libcrypto; base64url and JSON are Qt's.
namespace Jws
{

// base64url without padding, strictly: anything else (padding, '+', '/', blanks) reads as nothing.
std::optional<QByteArray> decode(const QByteArray& text);
QByteArray encode(const QByteArray& bytes);

// A public key taken from a JWK, with its RFC 7638 thumbprint.
struct Key {
    std::shared_ptr<EVP_PKEY> key;
    QJsonObject jwk; // the members that identify the key, nothing else
    QString thumbprint; // base64url of the SHA-256 of the canonical JWK
};
// The key of a JWK, or the problem with it.
struct KeyReading {
    std::optional<Key> key;
    Problem problem;
};
KeyReading keyFromJwk(const QJsonObject& jwk);

// A request's JWS, read and checked for form, not yet for its signature.
struct Message {
    QByteArray signingInput; // protected "." payload, as sent
    QByteArray signature;
    QJsonObject header;
    QString algorithm;
    QString nonce;
    QString url;
    QString kid; // "" when the header has a jwk
    std::optional<QJsonObject> jwk;
    QByteArray payload; // decoded; empty for POST-as-GET
    // The payload as a JSON object (empty when the payload is empty).
    QJsonObject payloadObject;
    bool payloadIsObject = false;
};
struct Reading {
    std::optional<Message> message;
    Problem problem;
};
// Reads a request body: the flattened JSON serialization with a protected header naming alg, nonce,
// url and exactly one of jwk and kid. `requireNonce` is false for the inner JWS of a key change and
// of an external account binding.
Reading read(const QByteArray& body, bool requireNonce = true);

// Whether `message` is signed by `key` with an algorithm it allows; the problem when not.
std::optional<Problem> verify(const Message& message, const Key& key);

// The HMAC-SHA256 signed JWS of an external account binding: its signature with `macKey`.
bool verifyHmac(const Message& message, const QByteArray& macKey);

} // namespace Jws
