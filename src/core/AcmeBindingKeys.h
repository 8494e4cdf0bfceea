#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The external account binding keys of tessaro-acme, kept in the working folder (acme/binding-keys,
// owner-only): one key a line, "KEY-ID HMAC-KEY", both in base64url. tessaro-cli makes them; the ACME
// server reads them when an account is created.
namespace AcmeBindingKeys
{

QString relativePath();

struct Key {
    QString id;
    QString hmacKey; // base64url of 32 random bytes, as ACME clients take it
};
// A new key, added to the file. Fails (Failure) when the file cannot be written.
Key create(const QString& workFolder);
// Every key of the file: id -> the HMAC key's bytes.
QHash<QString, QByteArray> read(const QString& workFolder);

} // namespace AcmeBindingKeys
