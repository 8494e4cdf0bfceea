#include "core/openssl/OpenSsl.h"

#include "core/Session.h"

namespace OpenSsl {

QString programPath(const QString& opensslRoot) { return opensslRoot + QStringLiteral("/bin/openssl"); }

QByteArray passwordInput(const QString& password) { return password.toUtf8() + '\n'; }

ProcessResult run(const Session& session, const QStringList& arguments, const QByteArray& input)
{
    ProcessRequest request;
    request.program = session.openSslProgram;
    request.arguments = arguments;
    request.workingDirectory = session.folder.root();
    request.input = input;
    request.timeLimit = session.openSslTimeLimit;
    // No run of Tessaro's checks a chain against the system's trusted certificates, yet OpenSSL 3's
    // commands load them all at every start (about 25 ms, more than the work itself).
    request.environment = { { QStringLiteral("SSL_CERT_FILE"), QStringLiteral("/dev/null") },
        { QStringLiteral("SSL_CERT_DIR"), QStringLiteral("/dev/null") } };
    if (request.program.isEmpty()) {
        ProcessResult notRun;
        notRun.errorOutput = QStringLiteral("The OpenSSL installation directory is not set (File > Config > OpenSSL Path).");
        return notRun;
    }
    return Process::run(request);
}

} // namespace OpenSsl
