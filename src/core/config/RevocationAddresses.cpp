#include "core/config/RevocationAddresses.h"

#include "core/config/ConfLine.h"
#include "core/config/ConfValue.h"
#include "core/config/TextFile.h"

namespace RevocationAddresses
{

namespace
{

const QString distributionPointsKey = QStringLiteral("crlDistributionPoints");

// A line "#KEY = value" as the key line it comments out; a comment without "=" (the reference text's
// "#nsRevocationUrl") is none.
ConfLine::KeyLine commentedOut(const QString& line)
{
    const QString inside = ConfLine::trimBlanks(line).mid(1);
    if (ConfLine::classify(inside) != ConfLine::Kind::Key)
        return {};
    ConfLine::KeyLine keyLine = ConfLine::split(inside);
    return keyLine.hasValue() ? keyLine : ConfLine::KeyLine {};
}

QByteArray keyLine(const QString& key, const QString& value)
{
    return (value.isEmpty() ? key + QStringLiteral(" =") : key + QStringLiteral(" = ") + value).toUtf8();
}

bool given(const QString& address)
{
    return !ConfLine::trimBlanks(address).isEmpty();
}

} // namespace

QStringList keys()
{
    return { QStringLiteral("nsCaRevocationUrl"), QStringLiteral("nsRevocationUrl"), QStringLiteral("URI.1") };
}

QByteArray withAddresses(const QByteArray& content, const QStringList& addresses)
{
    const QStringList addressKeys = keys();
    const auto addressOf = [&](const QString& key) {
        const qsizetype at = addressKeys.indexOf(key);
        return at < addresses.size() ? addresses.at(at) : QString();
    };
    QByteArrayList lines = TextFile::splitLines(content);
    // A crlDistributionPoints line is the window's to switch only where the distribution point lives
    // in a URI.1 line; one written by hand with its address in it stays as it is.
    bool hasDistributionPoint = false;
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        hasDistributionPoint = hasDistributionPoint
            || (ConfLine::classify(text) == ConfLine::Kind::Key && ConfLine::split(text).key == addressKeys.at(2));
    }
    const bool pointGiven = given(addressOf(addressKeys.at(2)));
    for (QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        const ConfLine::Kind kind = ConfLine::classify(text);
        if (kind == ConfLine::Kind::Key) {
            const ConfLine::KeyLine read = ConfLine::split(text);
            if (read.key == addressKeys.at(2))
                line = keyLine(read.key, given(addressOf(read.key)) ? ConfValue::escape(addressOf(read.key)) : QString());
            else if (addressKeys.indexOf(read.key) >= 0)
                line = given(addressOf(read.key)) ? keyLine(read.key, ConfValue::escape(addressOf(read.key)))
                                                  : QByteArray("#") + keyLine(read.key, {});
            else if (read.key == distributionPointsKey && hasDistributionPoint && !pointGiven)
                line = QByteArray("#") + ConfLine::trimBlanks(text).toUtf8();
        } else if (kind == ConfLine::Kind::Comment) {
            const ConfLine::KeyLine read = commentedOut(text);
            if (read.key == distributionPointsKey && hasDistributionPoint && pointGiven)
                line = ConfLine::trimBlanks(text).mid(1).toUtf8();
            else if (!read.key.isEmpty() && read.key != addressKeys.at(2) && addressKeys.indexOf(read.key) >= 0
                     && given(addressOf(read.key)))
                line = keyLine(read.key, ConfValue::escape(addressOf(read.key)));
        }
    }
    return TextFile::joinCrLf(lines);
}

void save(const QString& path, const QStringList& addresses)
{
    TextFile::replaceContent(path, withAddresses(TextFile::readAll(path), addresses), path + QStringLiteral(".old"));
}

} // namespace RevocationAddresses
