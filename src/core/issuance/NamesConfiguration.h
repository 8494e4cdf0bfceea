#pragma once

#include "core/issuance/AlternativeNames.h"

#include <QByteArray>
#include <QString>

// How alternative names reach OpenSSL: lines appended to a work copy of a configuration file, built
// from recognised names only and escaped like every value Tessaro writes, so no text from outside
// can add a line, a section or a variable. OpenSSL joins a section opened a second time with its first
// opening, and a later key wins over an earlier one.
namespace NamesConfiguration
{

// The section that holds the names.
inline constexpr char namesSection[] = "tessaro_alternative_names";
// The extension section used when the configuration names none.
inline constexpr char extensionsSection[] = "tessaro_extensions";

// The extension section to give OpenSSL (-extensions, -reqexts): `configured`, the value of the
// configuration's x509_extensions or req_extensions line, or ours when there is none. Fails (Failure)
// on a value that is no plain section name (a variable, say), whose section cannot be told.
QString extensionSection(const QString& configured);

// The lines to append: `section` reopened with subjectAltName pointing at the names' section, and
// that section with one line for each name.
QByteArray appendedLines(const QString& section, const QList<AlternativeName>& names);

} // namespace NamesConfiguration
