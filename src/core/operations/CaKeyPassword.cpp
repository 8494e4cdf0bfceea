#include "core/operations/CaKeyPassword.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/openssl/OpenSsl.h"

#include <QFile>

namespace CaKeyPassword {

QString wrongMessage() { return QStringLiteral("The CA key password is wrong."); }

std::optional<Outcome> refusal(const Session& session)
{
    const QString key = session.path(QString::fromLatin1(WorkFiles::caKey));
    QFile file(key);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    const bool encrypted = content.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----")
        || content.contains("Proc-Type: 4,ENCRYPTED");
    if (!encrypted)
        return std::nullopt;
    const ProcessResult result = OpenSsl::run(session,
        { QStringLiteral("pkey"), QStringLiteral("-in"), QString::fromLatin1(WorkFiles::caKey),
            QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-noout") },
        OpenSsl::passwordInput(session.caPassword));
    // An encrypted key that OpenSSL reads but cannot open was given the wrong password (a wrong one may
    // also decrypt to bytes that are no key: the same verdict).
    if (!result.started || result.timedOut || result.crashed || result.succeeded())
        return std::nullopt;
    return Outcome::refusal(wrongMessage(), Outcome::Tone::Error);
}

} // namespace CaKeyPassword
