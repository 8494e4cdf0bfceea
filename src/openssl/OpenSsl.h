#pragma once

#include "Process.h"

#include <QStringList>

struct Session;

// How Tessaro runs the OpenSSL command-line program.
namespace Module1 {

// The OpenSSL program of an installation directory: openssl_root + "/bin/openssl".
QString comando_da_radice(const QString& opensslRoot);

// What goes to OpenSSL's standard input for "-passin stdin" / "-passout stdin" / "-pass stdin".
QByteArray passwordInput(const QString& password);

// Runs session.comando_openssl with `arguments` in the working folder, feeding `input` to its
// standard input, and waits for its end (see esegui_processo).
ProcessResult esegui_openssl(const Session& session, const QStringList& arguments, const QByteArray& input = {});

} // namespace Module1
