#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kinds of key pair Tessaro makes for the CA and for requests, and where the choice is kept: the
// line "key_type = NAME" of the [ req ] section of openssl_ca.conf or openssl_base.conf, which OpenSSL
// itself ignores. A file without that line keeps making the RSA key its default_bits gives, as it
// always did (2048 bits in the supplied files).
struct KeyType {
    enum class Algorithm { Rsa, EcP256, EcP384, Ed25519 };

    Algorithm algorithm = Algorithm::Rsa;
    int bits = 2048; // RSA only

    // The stored and command-line name: "rsa2048", "ec-p256", "ed25519".
    QString name() const;
    // What the windows show: "RSA 2048", "ECDSA P-256", "Ed25519".
    QString label() const;

    bool operator==(const KeyType&) const = default;
};

namespace KeyTypes {

// The six kinds offered, RSA 2048 first (the default).
QList<KeyType> offered();
// The offered kind of a name, or none.
std::optional<KeyType> fromName(const QString& name);
// The names of the offered kinds, in order, e.g. for a usage text.
QStringList names();

// The kind a configuration file asks for: its key_type line (none when the file has no such line or
// names no offered kind), else nothing and OpenSSL's default_bits decide.
std::optional<KeyType> stored(const QString& path);
// What the windows show for a configuration file: its key_type, else the RSA kind of its
// default_bits when that is offered, else RSA 2048.
KeyType shown(const QString& path);

// Keeps `keyType` in the file: rewrites its key_type lines, or adds one after the last default_bits
// line (or in a new [ req ] section at the end). A file without key_type that already shows
// `keyType` is left as it is. The file is replaced whole or not at all; fails (Failure) when it
// cannot be read or written.
void save(const QString& path, const KeyType& keyType);

// req: the options that make a new key pair of this kind ("-newkey" and its parameters).
QStringList newKeyOptions(const KeyType& keyType);
// genpkey: the options that choose the algorithm and its parameters.
QStringList generateOptions(const KeyType& keyType);

} // namespace KeyTypes
