#pragma once

#include <QByteArray>
#include <QString>

// Single key lines of the settings file and of the OpenSSL configuration files. Paths are absolute.
namespace SettingsFile {

// The value of the last key line whose key equals `key` (exact, case counts, in any section), or ""
// when no line matches. Fails when the file cannot be read or a matching line has no "=".
QString value(const QString& path, const QString& key);

// The value of the last key line whose key equals `key` as a form shows it: everything after the
// first "=" (further "=" signs included), trimmed, with the escapes of ConfValue::escape undone; ""
// when no line matches. Fails like value.
QString formValue(const QString& path, const QString& key);

// Rewrites every key line whose key equals `key` as key, " = ", value (the value exactly as passed);
// all other lines are copied unchanged, byte for byte, and every line ends in CR LF. The key is never
// added. The new content goes to the work file path + ".old", which is then renamed over the file,
// so a failure leaves the file as it was. Fails when the file cannot be read or written.
void setValue(const QString& path, const QString& key, const QString& value);
// The content of such a file with the same change made, for a copy written elsewhere.
QByteArray withValue(const QByteArray& content, const QString& key, const QString& value);

} // namespace SettingsFile
