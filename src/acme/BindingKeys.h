#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The external account binding keys of the working folder (acme/binding-keys, owner-only): one key a
// line, "KEY-ID HMAC-KEY", the HMAC key in base64url as `tessaro-cli acme-key new` prints it.
namespace BindingKeys
{

QString relativePath();
QHash<QString, QByteArray> read(const QString& file);

} // namespace BindingKeys
