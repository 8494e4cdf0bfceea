#pragma once

#include "core/openssl/Process.h"

#include <QStringList>

struct Session;

// How Tessaro runs the OpenSSL command-line program.
namespace OpenSsl {

// The OpenSSL program of an installation directory: openssl_root + "/bin/openssl".
QString programPath(const QString& opensslRoot);

// What goes to OpenSSL's standard input for "-passin stdin" / "-passout stdin" / "-pass stdin".
QByteArray passwordInput(const QString& password);

// Runs session.openSslProgram with `arguments` in the working folder, feeding `input` to its
// standard input, and waits for its end (see Process::run).
ProcessResult run(const Session& session, const QStringList& arguments, const QByteArray& input = {});

} // namespace OpenSsl
