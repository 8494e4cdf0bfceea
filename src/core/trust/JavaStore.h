#pragma once

#include "core/trust/TrustStore.h"

// The trust store (cacerts) of each JDK found, changed with that JDK's keytool. JDKs that share one
// file (Debian links every JDK's cacerts to /etc/ssl/certs/java/cacerts) make one store.
namespace JavaStore
{

// The JDKs of $JAVA_HOME and of the JDK folder (/usr/lib/jvm) that have a cacerts and a keytool.
QList<TrustStore::Store> find(const QString& javaHome, const QString& jvmFolder);

// Fail (Failure) with keytool's words when it cannot read or change the store.
TrustStore::Holding inspect(const TrustStore::Store& store, const TrustAnchor& anchor);
void install(const TrustStore::Store& store, const TrustAnchor& anchor, const TrustStore::Holding& holding);
void uninstall(const TrustStore::Store& store, const TrustAnchor& anchor);

} // namespace JavaStore
