#pragma once

#include "core/trust/TrustStore.h"

// The NSS databases of the user (cert9.db), changed with NSS's certutil: Chromium's ~/.pki/nssdb and
// each Firefox profile, also those of the snap and flatpak packages. The anchor goes in trusted to
// identify TLS servers only ("C,,"), not for e-mail or code signing.
namespace NssStore
{

// The databases below `home`, each with certutil (tool "" when certutil is not installed).
QList<TrustStore::Store> find(const QString& home);

// Fail (Failure) with certutil's words when it cannot read or change the database.
TrustStore::Holding inspect(const TrustStore::Store& store, const TrustAnchor& anchor);
void install(const TrustStore::Store& store, const TrustAnchor& anchor, const TrustStore::Holding& holding);
void uninstall(const TrustStore::Store& store, const TrustAnchor& anchor);

} // namespace NssStore
