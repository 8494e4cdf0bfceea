#pragma once

#include <QString>

class MainWindow;

namespace CaCreation {

// Creates a new CA: a new AES-256 encrypted key pair (password: the session's CA key password) and
// its self-signed certificate valid for `days` days (passed to OpenSSL as typed), as openssl_ca.conf
// directs. Both are made under temporary names first; only when both were made and read back whole
// is the old CA destroyed (CaDestruction::destroy) and the new files put in its place, all in one
// transaction, so a failed or interrupted run leaves the old CA as it was. Reports the outcome to the
// user. The CA key password must be set.
void create(MainWindow& main, const QString& days);

} // namespace CaCreation
