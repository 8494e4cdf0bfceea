// list: every certificate of the CA database, as rows of text or as JSON.
#include "Command.h"
#include "core/CertificateAuthority.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cli {

namespace {

// Turns the one-letter status of a database row into a word. Any other letter is shown as that
// letter, so 'X' gives "X".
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
    // An invalid time, such as the revocation time of a certificate never revoked, becomes JSON
    // null rather than an empty string.
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toUTC().toString(Qt::ISODate);
}

QJsonObject toJson(const CertificateRecord& record)
{
    // An empty reason is written as null, like the missing times.
    return {
        { QStringLiteral("serial"), record.serial },
        { QStringLiteral("status"), statusWord(record.status) },
        { QStringLiteral("notAfter"), isoTime(record.notAfter) },
        { QStringLiteral("revoked"), isoTime(record.revokedAt) },
        { QStringLiteral("reason"), record.reason.isEmpty() ? QJsonValue(QJsonValue::Null) : record.reason },
        { QStringLiteral("subject"), record.subject },
    };
}

// A valid certificate that ends within `days` days from now.
bool endsWithin(const CertificateRecord& record, int days, const QDateTime& now)
{
    // Only a certificate still marked valid counts, and the end time is inclusive. With 30 days, a
    // certificate ending exactly 30 days from now is kept; with 0, only those already at or past
    // their end remain.
    return record.status == 'V' && record.notAfter.isValid() && record.notAfter <= now.addDays(days);
}

ExitStatus list(Context& context, bool json, std::optional<int> expiringWithin)
{
    QList<CertificateRecord> records = context.ca.certificates();
    if (expiringWithin) {
        // One `now` is taken for the whole filter, so every record is compared against the same
        // instant.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        records.removeIf([&](const CertificateRecord& record) { return !endsWithin(record, *expiringWithin, now); });
    }
    if (json) {
        QJsonArray array;
        for (const CertificateRecord& record : records)
            array.append(toJson(record));
        // JSON is always printed, as "[]" when nothing is left, so a caller can parse it either
        // way.
        printResult(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return Done;
    }
    QString text;
    for (const CertificateRecord& record : records)
        text += record.rowText + QLatin1Char('\n');
    // In text mode an empty list prints nothing at all, and the status is still `Done`.
    if (!text.isEmpty())
        printResult(text);
    return Done;
}

} // namespace

Command listCommand()
{
    Command command;
    command.name = QStringLiteral("list");
    command.synopsis = QStringLiteral("[--json] [--expiring-within DAYS]");
    command.summary = QStringLiteral("List the certificates of the CA database, as text or JSON.");
    command.options = {
        { QStringLiteral("json"),
            QStringLiteral("Print a JSON array of objects with serial, status, notAfter, revoked, reason and "
                           "subject.") },
        { QStringLiteral("expiring-within"),
            QStringLiteral("List only the valid certificates that end within DAYS days from now (0 to %1).")
                .arg(longestValidity),
            QStringLiteral("DAYS") },
    };
    command.parse = [](const QCommandLineParser& parser) {
        const bool json = parser.isSet(QStringLiteral("json"));
        std::optional<int> expiringWithin;
        if (parser.isSet(QStringLiteral("expiring-within"))) {
            const QString text = parser.value(QStringLiteral("expiring-within"));
            // From 0 to `longestValidity` days; anything else is a usage error that quotes the
            // text given.
            expiringWithin = wholeNumber(text, 0, longestValidity);
            if (!expiringWithin)
                return Parsed::wrong(
                    QStringLiteral("Invalid --expiring-within '%1': give a whole number of days from 0 to %2.")
                        .arg(text)
                        .arg(longestValidity));
        }
        return Parsed::run(
            [json, expiringWithin](Context& context) { return list(context, json, expiringWithin); });
    };
    return command;
}

} // namespace Cli
