#include "core/database/RowText.h"

namespace RowText {

namespace {
// The serial begins after "Serial N.:  ", the first twelve characters of a row.
constexpr qsizetype serialStart = 12;
constexpr QLatin1StringView statusLabel("  Status: ");
constexpr QLatin1StringView subjectLabel("   Subject: ");
} // namespace

QString serial(const QString& row)
{
    if (row.size() <= serialStart)
        return {};
    // From the blank before the serial up to the status label; OpenSSL's serials are hexadecimal
    // digits, so the label cannot occur inside one.
    const qsizetype end = row.indexOf(statusLabel, serialStart);
    const QStringView piece = QStringView(row).mid(serialStart - 1, end < 0 ? -1 : end - (serialStart - 1));
    return piece.trimmed().toString();
}

QString status(const QString& row)
{
    const qsizetype label = row.indexOf(statusLabel, serialStart);
    if (label < 0)
        return {};
    const qsizetype start = label + statusLabel.size();
    const qsizetype end = row.indexOf(subjectLabel, start);
    if (end < 0)
        return {};
    return row.mid(start, end - start);
}

} // namespace RowText
