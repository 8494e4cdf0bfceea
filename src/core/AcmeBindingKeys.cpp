/*
 * Keeps ACME binding keys in acme/binding-keys under a work folder, one line per key: an id and an
 * HMAC key, both in unpadded base64url and separated by a space. create appends a fresh random
 * pair while keeping earlier lines, and returns the new pair. read parses each well-formed line
 * back into a map from id to decoded key bytes.
 */
#include "AcmeBindingKeys.h"

#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QSaveFile>

namespace AcmeBindingKeys
{

namespace
{

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// count must be a multiple of four, since fillRange writes count / 4 whole 32-bit words from the
// system generator: 3 words for 12 bytes and 8 for 32.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

} // namespace

QString relativePath()
{
    return QStringLiteral("acme/binding-keys");
}

Key create(const QString& workFolder)
{
    const QString folder = QDir(workFolder).filePath(QStringLiteral("acme"));
    if (!QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    // The folder is restricted to its owner on every call, not only when mkpath creates it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(workFolder).filePath(relativePath());
    QByteArray content;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw Failure(
                QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), existing.errorString()));
        content = existing.readAll();
        // A last line without a newline gets one, so the new pair starts its own line instead of
        // joining the previous one.
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
    }
    // 12 random bytes give a 16-character id and 32 give a 43-character key, with no "=" padding.
    Key key { QString::fromLatin1(randomBytes(12).toBase64(base64url)),
              QString::fromLatin1(randomBytes(32).toBase64(base64url)) };
    content += key.id.toLatin1() + ' ' + key.hmacKey.toLatin1() + '\n';
    // QSaveFile writes the content aside and replaces the file only on commit, so a failed write
    // leaves the old keys in place. The owner-only permissions are set before any key text is
    // written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(content) != content.size() || !file.commit())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return key;
}

QHash<QString, QByteArray> read(const QString& workFolder)
{
    QHash<QString, QByteArray> keys;
    QFile input(QDir(workFolder).filePath(relativePath()));
    // A missing or unreadable file yields an empty map rather than a Failure.
    if (!input.open(QIODevice::ReadOnly))
        return keys;
    // simplified trims and collapses blanks, so a line must have exactly two space-separated
    // fields. Blank lines, other field counts and undecodable or empty keys are skipped, and a
    // repeated id keeps its last key.
    for (const QByteArray& line : input.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2)
            continue;
        const QByteArray::FromBase64Result key
            = QByteArray::fromBase64Encoding(fields.at(1), base64url | QByteArray::AbortOnBase64DecodingErrors);
        if (key && !key.decoded.isEmpty())
            keys.insert(QString::fromLatin1(fields.at(0)), key.decoded);
    }
    return keys;
}

} // namespace AcmeBindingKeys
