/*
 * Handles the pending request files. It builds the arguments of OpenSSL's req command and gets
 * temporary/req.pem and key.pem ready and protected around a run. It also turns a customer's
 * pasted request into file content and saves it.
 */
#include "core/operations/RequestFiles.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"

#include <QDir>
#include <QFile>

namespace RequestFiles {

QStringList requestArguments()
{
    return requestArguments(QString::fromLatin1(WorkFiles::baseConf), QString::fromLatin1(WorkFiles::requestKey),
        QString::fromLatin1(WorkFiles::request));
}

QStringList requestArguments(
    const QString& configuration, const QString& key, const QString& request, const std::optional<KeyType>& keyType)
{
    // Key type options come after -new and before -nodes; with no key type the list has none of
    // them.
    return QStringList { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"),
               QStringLiteral("-config"), configuration, QStringLiteral("-new") }
        + (keyType ? KeyTypes::newKeyOptions(*keyType) : QStringList())
        + QStringList { QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), request };
}

QString helpText()
{
    return QStringLiteral("The request has a format like this:\r\n\r\n-----BEGIN NEW CERTIFICATE REQUEST-----\r\n"
                          "    ... many other characters ...\r\n-----END NEW CERTIFICATE REQUEST-----");
}

void prepareRequestRun(const Session& session)
{
    QFile old(session.path(QString::fromLatin1(WorkFiles::request)));
    // A request that does not exist needs no removal. One that cannot be removed throws, since a
    // leftover would later pass for the new request.
    if (old.exists() && !old.remove())
        throw Failure(QStringLiteral("Cannot remove the old request %1: %2")
                          .arg(QDir::toNativeSeparators(old.fileName()), old.errorString()));
    protectRequestKey(session);
}

void protectRequestKey(const Session& session)
{
    const QString key = session.path(QString::fromLatin1(WorkFiles::requestKey));
    if (QFile::exists(key))
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
}

bool isBlank(const QString& text)
{
    // Any character other than a plain space ends the scan with false; an empty text counts as
    // blank.
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QByteArray customerRequestContent(const QString& text)
{
    QString lines = text;
    // Line ends are unified in order: CR LF becomes LF first, so the lone-CR pass cannot double
    // them, then every LF becomes CR LF. E.g. "a\rb\r\nc" becomes "a\r\nb\r\nc", and the final CR
    // LF is appended.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lines.toUtf8() + "\r\n";
}

void saveCustomerRequest(const Session& session, const QString& text)
{
    TextFile::replaceContent(session.path(QString::fromLatin1(WorkFiles::request)), customerRequestContent(text));
}

} // namespace RequestFiles
