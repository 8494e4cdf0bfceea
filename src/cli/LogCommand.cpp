// log: the CA's journal, as lines of text or as JSON; --verify checks its hash chain.
#include "Command.h"
#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "core/database/CaDatabase.h"
#include "core/safety/Journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cli
{

namespace
{

struct LogOptions {
    bool json = false;
    bool verify = false;
    // An invalid time is the default and is the sign that no `--since` limit applies.
    QDateTime since; // invalid: from the first entry
    QString serial;
};

// "YYYY-MM-DD" (from that day's start, UTC) or an ISO 8601 time; invalid for anything else.
QDateTime sinceTime(const QString& text)
{
    // Only text exactly ten characters long is taken as a bare date, meaning the start of that day
    // in UTC; longer text falls through to the full time parse.
    QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // A time written without an offset is read as UTC, not as the machine's local time, matching
    // the option's help.
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

QJsonObject toJson(const Journal::Record& record)
{
    return {
        { QStringLiteral("n"), record.number },
        { QStringLiteral("time"), record.time.toString(Qt::ISODateWithMs) },
        { QStringLiteral("face"), record.face },
        { QStringLiteral("operation"), record.operation },
        { QStringLiteral("serials"), QJsonArray::fromStringList(record.serials) },
        { QStringLiteral("subject"), record.subject },
        { QStringLiteral("outcome"), record.outcome },
        { QStringLiteral("message"), record.message },
    };
}

ExitStatus showLog(Context& context, const LogOptions& options)
{
    const QString root = context.session.folder.root();
    if (options.verify) {
        // With `--verify` the journal is checked instead of listed. A whole chain prints its text
        // as the result and gives `Done`; otherwise the same text goes out as a message and the
        // status is `Failed`.
        const Journal::Verification verification = Journal::verify(root);
        if (verification.whole) {
            printResult(Journal::verificationText(verification));
            return Done;
        }
        printMessage(Journal::verificationText(verification));
        return Failed;
    }
    QList<Journal::Record> records = Journal::read(root);
    // The serial is compared in canonical form on both sides, so two spellings of the same number
    // both match.
    const QByteArray serial = CaDatabase::canonicalSerial(options.serial.toLatin1());
    records.removeIf([&](const Journal::Record& record) {
        // Entries strictly before `since` are dropped; an entry at exactly that time is kept.
        if (options.since.isValid() && record.time < options.since)
            return true;
        // With a serial given, an entry is kept only if one of its serials matches, so entries
        // with no serials are dropped.
        return !serial.isEmpty()
            && std::none_of(record.serials.cbegin(), record.serials.cend(), [&](const QString& each) {
                   return CaDatabase::canonicalSerial(each.toLatin1()) == serial;
               });
    });
    if (options.json) {
        QJsonArray array;
        for (const Journal::Record& record : records)
            array.append(toJson(record));
        printResult(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return Done;
    }
    QString text;
    for (const Journal::Record& record : records)
        text += QStringList { record.time.toString(Qt::ISODate),
                              record.face,
                              record.operation,
                              record.serials.isEmpty() ? QStringLiteral("-") : record.serials.join(QLatin1Char(',')),
                              record.outcome,
                              record.message }
                    .join(QStringLiteral("  "))
                    .replace(QLatin1Char('\n'), QLatin1Char(' '))
            + QLatin1Char('\n');
    if (!text.isEmpty())
        printResult(text);
    return Done;
}

} // namespace

Command logCommand()
{
    Command command;
    command.name = QStringLiteral("log");
    command.synopsis = QStringLiteral("[--json] [--since DATE] [--serial SERIAL] | --verify");
    command.summary = QStringLiteral("Show the journal of the CA's operations, or check that it is whole.");
    // An interrupted operation is finished or undone first, so that the journal read is the one it left.
    command.changesCa = true;
    command.options = {
        { QStringLiteral("json"),
          QStringLiteral("Print a JSON array of objects with n, time, face, operation, serials, subject, outcome "
                         "and message.") },
        { QStringLiteral("since"),
          QStringLiteral("Only the entries from DATE on (YYYY-MM-DD, UTC, or an ISO 8601 time)."),
          QStringLiteral("DATE") },
        { QStringLiteral("serial"), QStringLiteral("Only the entries that concern the certificate SERIAL."),
          QStringLiteral("SERIAL") },
        { QStringLiteral("verify"),
          QStringLiteral("Check the journal's hash chain and its end: exit status 0 when whole, 1 naming the first "
                         "entry that differs or the missing end.") },
    };
    command.parse = [](const QCommandLineParser& parser) {
        LogOptions options;
        options.json = parser.isSet(QStringLiteral("json"));
        options.verify = parser.isSet(QStringLiteral("verify"));
        if (parser.isSet(QStringLiteral("since"))) {
            const QString text = parser.value(QStringLiteral("since"));
            options.since = sinceTime(text);
            if (!options.since.isValid())
                return Parsed::wrong(
                    QStringLiteral("Invalid --since '%1': give a date as YYYY-MM-DD or an ISO 8601 time.").arg(text));
        }
        if (parser.isSet(QStringLiteral("serial"))) {
            options.serial = parser.value(QStringLiteral("serial"));
            // The serial is checked at parse time; text with no canonical form is a usage error.
            if (CaDatabase::canonicalSerial(options.serial.toLatin1()).isEmpty())
                return Parsed::wrong(
                    QStringLiteral("Invalid --serial '%1': give a serial number in hexadecimal.").arg(options.serial));
        }
        // `--verify` prints only the check, so combining it with any listing option is refused.
        if (options.verify && (options.json || options.since.isValid() || !options.serial.isEmpty()))
            return Parsed::wrong(QStringLiteral("Give --verify alone."));
        return Parsed::run([options](Context& context) { return showLog(context, options); });
    };
    return command;
}

} // namespace Cli
