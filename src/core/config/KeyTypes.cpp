/*
 * Names and labels the key kinds offered, turns each into OpenSSL command-line options, and reads
 * or writes the key_type line of a configuration file. name() is the identity used throughout:
 * fromName finds an offered kind by comparing names, stored reads the key_type value through
 * SettingsFile, and shown falls back to default_bits and then to the first offered kind. save
 * edits the file's lines, rewriting every key_type line or inserting one, and then replaces the
 * whole file through TextFile.
 */
#include "core/config/KeyTypes.h"

#include "core/config/ConfLine.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"

namespace {

const QString keyTypeKey = QStringLiteral("key_type");

QString curve(KeyType::Algorithm algorithm)
{
    // Only EcP384 maps to P-384; every other algorithm gives P-256, so this is meaningful only for
    // the two EC kinds its callers pass.
    return algorithm == KeyType::Algorithm::EcP384 ? QStringLiteral("P-384") : QStringLiteral("P-256");
}

bool isKeyLine(const QString& line, const QString& key)
{
    return ConfLine::classify(line) == ConfLine::Kind::Key && ConfLine::split(line).key == key;
}

} // namespace

QString KeyType::name() const
{
    switch (algorithm) {
    case Algorithm::Rsa:
        return QStringLiteral("rsa%1").arg(bits);
    case Algorithm::EcP256:
        return QStringLiteral("ec-p256");
    case Algorithm::EcP384:
        return QStringLiteral("ec-p384");
    case Algorithm::Ed25519:
        return QStringLiteral("ed25519");
    }
    // Reached only when algorithm holds a value outside the enumeration, since the switch covers
    // all four.
    return {};
}

QString KeyType::label() const
{
    switch (algorithm) {
    case Algorithm::Rsa:
        return QStringLiteral("RSA %1").arg(bits);
    case Algorithm::EcP256:
    case Algorithm::EcP384:
        return QStringLiteral("ECDSA ") + curve(algorithm);
    case Algorithm::Ed25519:
        return QStringLiteral("Ed25519");
    }
    return {};
}

namespace KeyTypes {

QList<KeyType> offered()
{
    using A = KeyType::Algorithm;
    // Order matters: the first entry is the fallback of shown() and the order of names(). The
    // non-RSA kinds carry bits 0, and operator== compares that field too.
    return { { A::Rsa, 2048 }, { A::Rsa, 3072 }, { A::Rsa, 4096 }, { A::EcP256, 0 }, { A::EcP384, 0 },
        { A::Ed25519, 0 } };
}

std::optional<KeyType> fromName(const QString& name)
{
    // Matching by name means "rsa1024", or any size not offered, gives none.
    for (const KeyType& keyType : offered()) {
        if (keyType.name() == name)
            return keyType;
    }
    return std::nullopt;
}

QStringList names()
{
    QStringList result;
    for (const KeyType& keyType : offered())
        result << keyType.name();
    return result;
}

std::optional<KeyType> stored(const QString& path)
{
    return fromName(SettingsFile::value(path, keyTypeKey));
}

KeyType shown(const QString& path)
{
    if (const std::optional<KeyType> keyType = stored(path))
        return *keyType;
    // A default_bits of 3072 gives RSA 3072. A missing or non-numeric value becomes 0 through
    // toInt, which no offered kind matches, so RSA 2048 is shown.
    const KeyType rsa { KeyType::Algorithm::Rsa, SettingsFile::value(path, QStringLiteral("default_bits")).toInt() };
    return offered().contains(rsa) ? rsa : offered().constFirst();
}

void save(const QString& path, const KeyType& keyType)
{
    const QString line = keyTypeKey + QStringLiteral(" = ") + keyType.name();
    // Works on byte lines and decodes only copies for inspection, so the content of lines that are
    // not rewritten is kept as read.
    QByteArrayList lines = TextFile::readByteLines(path);
    bool rewritten = false;
    qsizetype lastDefaultBits = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines.at(i));
        // Every key_type line is rewritten, not only the first, so duplicates all end up naming
        // the new kind.
        if (isKeyLine(text, keyTypeKey)) {
            lines[i] = line.toUtf8();
            rewritten = true;
        } else if (isKeyLine(text, QStringLiteral("default_bits"))) {
            lastDefaultBits = i;
        }
    }
    if (!rewritten) {
        // With no key_type line, a file that already shows the chosen kind is not rewritten; for
        // example, a file without default_bits shows RSA 2048, so choosing RSA 2048 leaves it
        // alone.
        if (shown(path) == keyType)
            return;
        // Without default_bits, an empty line, a new [ req ] header and the key_type line go at
        // the end; OpenSSL joins a reopened section with its first opening.
        if (lastDefaultBits >= 0)
            lines.insert(lastDefaultBits + 1, line.toUtf8());
        else
            lines << QByteArray() << QByteArray("[ req ]") << line.toUtf8();
    }
    TextFile::replaceContent(path, TextFile::joinCrLf(lines));
}

QStringList newKeyOptions(const KeyType& keyType)
{
    switch (keyType.algorithm) {
    case KeyType::Algorithm::Rsa:
        // For req, RSA takes its size inline, as in rsa:4096, while EC names the curve through a
        // separate -pkeyopt.
        return { QStringLiteral("-newkey"), QStringLiteral("rsa:%1").arg(keyType.bits) };
    case KeyType::Algorithm::EcP256:
    case KeyType::Algorithm::EcP384:
        return { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:") + curve(keyType.algorithm) };
    case KeyType::Algorithm::Ed25519:
        return { QStringLiteral("-newkey"), QStringLiteral("ed25519") };
    }
    return {};
}

QStringList generateOptions(const KeyType& keyType)
{
    switch (keyType.algorithm) {
    case KeyType::Algorithm::Rsa:
        // genpkey sets the RSA size through -pkeyopt, as in rsa_keygen_bits:3072.
        return { QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
            QStringLiteral("rsa_keygen_bits:%1").arg(keyType.bits) };
    case KeyType::Algorithm::EcP256:
    case KeyType::Algorithm::EcP384:
        return { QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:") + curve(keyType.algorithm) };
    case KeyType::Algorithm::Ed25519:
        return { QStringLiteral("-algorithm"), QStringLiteral("ED25519") };
    }
    return {};
}

} // namespace KeyTypes
