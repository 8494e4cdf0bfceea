/*
 * Reads the binding-key file into a map from key id to decoded HMAC key bytes; relativePath gives
 * where that file sits in the working folder.
 */
#include "BindingKeys.h"

#include "Jws.h"

#include <QFile>
#include <QList>

namespace BindingKeys
{

QString relativePath()
{
    return QStringLiteral("acme/binding-keys");
}

QHash<QString, QByteArray> read(const QString& file)
{
    QHash<QString, QByteArray> keys;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray& line : input.readAll().split('\n')) {
        // simplified trims and collapses whitespace, so blank lines and lines without exactly two
        // words are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2)
            continue;
        // A key that fails to decode, or decodes to nothing, is dropped. A repeated id keeps the
        // later line.
        if (const std::optional<QByteArray> key = Jws::decode(fields.at(1)); key && !key->isEmpty())
            keys.insert(QString::fromLatin1(fields.at(0)), *key);
    }
    return keys;
}

} // namespace BindingKeys
