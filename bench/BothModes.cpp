/*
 * Keeps the window's rows measured offscreen in a JSON file and joins them with the same rows
 * measured on a display into a markdown table. save writes the figures of every row that is not
 * pending, and load reads them back, so the two runs can happen in separate processes. table pairs
 * rows by name and line count and checks each display ratio against a bound that only issuance and
 * revocation at a million lines carry.
 */
#include "BothModes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace BothModes {

namespace {

QString lineCount(int lines)
{
    // Whole millions print as "M" and everything else as thousands, rounded down: 1000000 gives
    // "1M", 2500000 gives "2500k" and 500 gives "0k".
    if (lines >= 1000000 && lines % 1000000 == 0)
        return QStringLiteral("%1M").arg(lines / 1000000);
    return QStringLiteral("%1k").arg(lines / 1000);
}

QString duration(double seconds)
{
    // Times under a second print in milliseconds, e.g. 0.0123 gives "12.3 ms", and 1.5 gives "1.50
    // s".
    return seconds < 1.0 ? QString::asprintf("%.1f ms", seconds * 1000) : QString::asprintf("%.2f s", seconds);
}

// Issuance and revocation, click to message, at a million lines: at most 1.2 times the bare command
// on a real display.
double displayBound(const OperationResult& result)
{
    const bool heldRow = result.name.startsWith(QLatin1String("Issuance, click"))
        || result.name.startsWith(QLatin1String("Revocation, click"));
    // Rows are chosen by name prefix; 0 means the row has no bound, and table then shows a dash.
    return heldRow && result.lines >= 1000000 ? 1.2 : 0;
}

} // namespace

bool save(const QList<OperationResult>& operations, const QString& path)
{
    QJsonArray rows;
    for (const OperationResult& result : operations) {
        // Pending rows have no figures and are left out of the file.
        if (result.pending)
            continue;
        rows.append(QJsonObject { { QStringLiteral("name"), result.name }, { QStringLiteral("lines"), result.lines },
            { QStringLiteral("tessaro"), result.tessaro }, { QStringLiteral("bare"), result.bare } });
    }
    QFile file(path);
    // The file is truncated first, so a failed write never leaves the rows of an earlier run
    // behind.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(rows).toJson()) > 0;
}

QList<OperationResult> load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<OperationResult> operations;
    // Unreadable JSON gives an empty array, so load returns an empty list. A missing key reads as
    // 0 or an empty name.
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject row = value.toObject();
        OperationResult result;
        result.name = row.value(QStringLiteral("name")).toString();
        result.lines = row.value(QStringLiteral("lines")).toInt();
        result.tessaro = row.value(QStringLiteral("tessaro")).toDouble();
        result.bare = row.value(QStringLiteral("bare")).toDouble();
        operations.append(result);
    }
    return operations;
}

QString table(const QList<OperationResult>& offscreen, const QList<OperationResult>& display)
{
    QString rows;
    for (const OperationResult& shown : display) {
        for (const OperationResult& hidden : offscreen) {
            // Pending display rows are skipped. A display row that matches more than one offscreen
            // row yields one table row for each match.
            if (hidden.name != shown.name || hidden.lines != shown.lines || shown.pending)
                continue;
            const double bound = displayBound(shown);
            QString holds = QStringLiteral("—");
            // "**no**" is markdown bold, so a broken bound stands out in the report.
            if (bound > 0)
                holds = shown.ratio() <= bound ? QStringLiteral("yes") : QStringLiteral("**no**");
            rows += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
                        .arg(shown.name, lineCount(shown.lines), duration(hidden.tessaro),
                            QString::asprintf("%.2f", hidden.ratio()), duration(shown.tessaro),
                            QString::asprintf("%.2f", shown.ratio()),
                            bound > 0 ? QString::asprintf("≤ %.2f", bound) : QStringLiteral("—"), holds);
        }
    }
    // With no matching pair, no section is added, not even the heading.
    if (rows.isEmpty())
        return {};
    return QStringLiteral("\n## Offscreen and on a real display\n\nThe same rows, measured offscreen just before "
                          "this run (same sizes and pairs) and on the display above; ratio = Tessaro / bare "
                          "command of the same run.\n\n| Operation | Lines | Offscreen | Ratio | Real display | Ratio | "
                          "Bound on a display | Holds |\n|---|---:|---:|---:|---:|---:|---:|---|\n")
        + rows;
}

} // namespace BothModes
