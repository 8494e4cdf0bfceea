// list: every certificate of the CA database, as rows of text or as JSON.
#include "Command.h"
#include "core/CertificateAuthority.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cli {

namespace {

QString statusWord(char status)
{
    switch (status) {
    case 'V':
        return QStringLiteral("valid");
    case 'R':
        return QStringLiteral("revoked");
    case 'E':
        return QStringLiteral("expired");
    case 'S':
        return QStringLiteral("suspended");
    default:
        return QString(QLatin1Char(status));
    }
}

// ISO 8601 in UTC, e.g. "2027-12-13T10:00:00Z"; null for a time that is not there.
QJsonValue isoTime(const QDateTime& time)
{
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toUTC().toString(Qt::ISODate);
}

QJsonObject toJson(const CertificateRecord& record)
{
    return {
        { QStringLiteral("serial"), record.serial },
        { QStringLiteral("status"), statusWord(record.status) },
        { QStringLiteral("notAfter"), isoTime(record.notAfter) },
        { QStringLiteral("revoked"), isoTime(record.revokedAt) },
        { QStringLiteral("reason"), record.reason.isEmpty() ? QJsonValue(QJsonValue::Null) : record.reason },
        { QStringLiteral("subject"), record.subject },
    };
}

ExitStatus list(Context& context, bool json)
{
    const QList<CertificateRecord> records = context.ca.certificates();
    if (json) {
        QJsonArray array;
        for (const CertificateRecord& record : records)
            array.append(toJson(record));
        printResult(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return Done;
    }
    QString text;
    for (const CertificateRecord& record : records)
        text += record.rowText + QLatin1Char('\n');
    if (!text.isEmpty())
        printResult(text);
    return Done;
}

} // namespace

Command listCommand()
{
    Command command;
    command.name = QStringLiteral("list");
    command.synopsis = QStringLiteral("[--json]");
    command.summary = QStringLiteral("List the certificates of the CA database, as text or JSON.");
    command.options = {
        { QStringLiteral("json"),
            QStringLiteral("Print a JSON array of objects with serial, status, notAfter, revoked, reason and "
                           "subject.") },
    };
    command.parse = [](const QCommandLineParser& parser) {
        const bool json = parser.isSet(QStringLiteral("json"));
        return Parsed::run([json](Context& context) { return list(context, json); });
    };
    return command;
}

} // namespace Cli
