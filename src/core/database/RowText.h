#pragma once

#include <QString>

// Reading a row of the certificate list back: "Serial N.:  " + serial + "  Status: " + status word
// + "   Subject: " + subject.
namespace RowText {

// The serial number of a row, whole however long it is ("0A", "0100", "10000"); "" for a text that
// holds none (no row selected).
QString serial(const QString& row);

// The status word of a row ("Valid....", "Revoked..", or the letter OpenSSL wrote); "" when the
// text is not a row.
QString status(const QString& row);

} // namespace RowText
