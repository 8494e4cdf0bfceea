/*
 * Writes results to standard output and messages to standard error as UTF-8, and maps an
 * operation's Outcome status to the exit status. printMessage folds a message onto one line and
 * indents its details below it. report and stop pair that printing with a returned status, so a
 * command can end in a single return.
 */
#include "Report.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>

namespace Cli {

namespace {

void write(std::FILE* stream, const QString& text)
{
    // Each write is flushed at once, which keeps lines from standard output and standard error in
    // order when both go to one terminal or log.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QStringList linesOf(const QString& text)
{
    // CRLF is replaced first, then any lone CR, so "a\r\nb" gives two lines, not three with an
    // empty one between.
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

} // namespace

void printResult(const QString& text)
{
    write(stdout, text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
}

void printMessage(const QString& message, const QString& details)
{
    // A message the window shows over several lines is one line here, so that each message of a
    // run is one line of its standard error.
    QStringList words;
    // Each line is trimmed and blank lines drop out, so "Can't\n  write\n" prints as "Can't
    // write".
    for (const QString& line : linesOf(message)) {
        if (!line.trimmed().isEmpty())
            words.append(line.trimmed());
    }
    QString text = words.join(QLatin1Char(' ')) + QLatin1Char('\n');
    QStringList detailLines = linesOf(details);
    // Blank detail lines at either end are dropped; blank lines between others stay, as bare line
    // ends without the indent.
    while (!detailLines.isEmpty() && detailLines.constLast().trimmed().isEmpty())
        detailLines.removeLast();
    while (!detailLines.isEmpty() && detailLines.constFirst().trimmed().isEmpty())
        detailLines.removeFirst();
    for (const QString& line : std::as_const(detailLines))
        text += line.trimmed().isEmpty() ? QStringLiteral("\n") : QStringLiteral("  ") + line + QLatin1Char('\n');
    write(stderr, text);
}

ExitStatus exitStatusOf(Outcome::Status status)
{
    switch (status) {
    case Outcome::Status::Done:
        return Done;
    case Outcome::Status::Refused:
        return Refused;
    case Outcome::Status::Failed:
        // Failed, like any value outside the listed ones, falls through to the return below.
        break;
    }
    return Failed;
}

ExitStatus report(const Outcome& outcome)
{
    // An outcome with neither a message nor details prints nothing.
    if (!outcome.message.isEmpty() || !outcome.details.isEmpty())
        printMessage(outcome.message, outcome.details);
    return exitStatusOf(outcome.status);
}

ExitStatus stop(ExitStatus status, const QString& message, const QString& details)
{
    printMessage(message, details);
    return status;
}

} // namespace Cli
