#pragma once

#include "core/trust/TrustStore.h"

// The system's store of Debian and its derivatives: a PEM file in /usr/local/share/ca-certificates,
// made effective by update-ca-certificates in /etc/ssl/certs (the bundle that curl, OpenSSL, GnuTLS,
// Python and Go read, and through its hooks the Java store of Debian's ca-certificates-java). Only root
// changes it.
namespace SystemStore
{

inline constexpr const char* localFolder = "/usr/local/share/ca-certificates";
inline constexpr const char* bundle = "/etc/ssl/certs/ca-certificates.crt";
inline constexpr const char* updateProgram = "/usr/sbin/update-ca-certificates";

// The store, when update-ca-certificates is installed.
QList<TrustStore::Store> find();

// The file Tessaro writes for the CA: localFolder/ENTRY.crt.
QString entryFile(const TrustAnchor& anchor);

// Fails (Failure) when a file cannot be read; so do install and uninstall when a file cannot be
// written or update-ca-certificates fails, after putting the store back as it was.
TrustStore::Holding inspect(const TrustStore::Store& store, const TrustAnchor& anchor);
void install(const TrustStore::Store& store, const TrustAnchor& anchor);
// Removes Tessaro's file and updates afresh, so the links and the hooks' copies of it go too.
void uninstall(const TrustStore::Store& store, const TrustAnchor& anchor);

} // namespace SystemStore
