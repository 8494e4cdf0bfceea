#include "core/config/RevocationAddresses.h"

#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/TextFile.h"

#include <algorithm>

namespace RevocationAddresses
{

namespace
{

const QString distributionPointsKey = QStringLiteral("crlDistributionPoints");

// The key of a line "#KEY = value" that comments out a key line; "" for any other comment (the
// reference text's "#nsRevocationUrl" has no "=").
QString commentedOutKey(const QString& line)
{
    const QString inside = ConfLine::trimBlanks(line).mid(1);
    if (ConfLine::classify(inside) != ConfLine::Kind::Key)
        return {};
    const ConfLine::KeyLine keyLine = ConfLine::split(inside);
    return keyLine.hasValue() ? keyLine.key : QString();
}

bool isKeyLine(const QString& line, const QString& key)
{
    return ConfLine::classify(line) == ConfLine::Kind::Key && ConfLine::split(line).key == key;
}

QByteArray keyLine(const QString& key, const QString& value)
{
    return (value.isEmpty() ? key + QStringLiteral(" =") : key + QStringLiteral(" = ") + value).toUtf8();
}

} // namespace

QStringList keys()
{
    return { QStringLiteral("nsCaRevocationUrl"), QStringLiteral("nsRevocationUrl"), QStringLiteral("URI.1") };
}

QByteArray withAddresses(const QByteArray& content, const QStringList& addresses)
{
    const QStringList addressKeys = keys();
    const QString pointKey = addressKeys.at(2);
    // The address of a key as it is written, escaped for OpenSSL; "" when none is given.
    const auto written = [&](const QString& key) {
        const qsizetype at = addressKeys.indexOf(key);
        const QString address = at >= 0 && at < addresses.size() ? addresses.at(at) : QString();
        return ConfLine::trimBlanks(address).isEmpty() ? QString() : ConfValue::escape(address);
    };
    QByteArrayList lines = TextFile::splitLines(content);
    // A crlDistributionPoints line is switched only where the distribution point lives in a URI.1
    // line; one written by hand with its address in it stays as it is.
    const bool pointInItsLine = std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray& line) {
        return isKeyLine(QString::fromUtf8(line), pointKey);
    });
    const bool pointGiven = !written(pointKey).isEmpty();
    for (QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        const ConfLine::Kind kind = ConfLine::classify(text);
        if (kind == ConfLine::Kind::Key) {
            const QString key = ConfLine::split(text).key;
            if (key == pointKey)
                line = keyLine(key, written(key));
            else if (addressKeys.contains(key))
                line = written(key).isEmpty() ? QByteArray("#") + keyLine(key, {}) : keyLine(key, written(key));
            else if (key == distributionPointsKey && pointInItsLine && !pointGiven)
                line = QByteArray("#") + ConfLine::trimBlanks(text).toUtf8();
        } else if (kind == ConfLine::Kind::Comment) {
            const QString key = commentedOutKey(text);
            if (key == distributionPointsKey && pointInItsLine && pointGiven)
                line = ConfLine::trimBlanks(text).mid(1).toUtf8();
            else if (key != pointKey && addressKeys.contains(key) && !written(key).isEmpty())
                line = keyLine(key, written(key));
        }
    }
    return TextFile::joinCrLf(lines);
}

void save(const QString& path, const QStringList& addresses)
{
    TextFile::replaceContent(path, withAddresses(TextFile::readAll(path), addresses), path + QStringLiteral(".old"));
}

} // namespace RevocationAddresses
