#include "core/safety/PemStructure.h"

#include <QByteArrayView>

namespace PemStructure {

namespace {

// Deeper than any certificate or revocation list nests; a limit keeps hostile bytes from using up
// the stack.
constexpr int deepestNesting = 32;

// One DER element's header at `at`: the tag's first byte, and the length of the content that follows,
// which must lie within `der`. `at` moves to the content.
bool readHeader(QByteArrayView der, qsizetype& at, uchar& tag, qsizetype& length)
{
    if (at >= der.size())
        return false;
    tag = uchar(der[at++]);
    if ((tag & 0x1F) == 0x1F) { // a high tag number, in base-128 bytes
        do {
            if (at >= der.size())
                return false;
        } while (uchar(der[at++]) & 0x80);
    }
    if (at >= der.size())
        return false;
    const uchar first = uchar(der[at++]);
    if (first < 0x80) {
        length = first;
    } else {
        const int bytes = first & 0x7F;
        if (bytes == 0 || bytes > 4) // an indefinite length is not DER; nothing here is 4 GiB
            return false;
        length = 0;
        for (int i = 0; i < bytes; ++i) {
            if (at >= der.size())
                return false;
            length = (length << 8) | uchar(der[at++]);
        }
    }
    return length <= der.size() - at;
}

// Every element of `der`, and of each constructed element within it, fills its parent exactly.
bool wellNested(QByteArrayView der, int depth)
{
    if (depth > deepestNesting)
        return false;
    qsizetype at = 0;
    while (at < der.size()) {
        uchar tag = 0;
        qsizetype length = 0;
        if (!readHeader(der, at, tag, length))
            return false;
        if ((tag & 0x20) && !wellNested(der.sliced(at, length), depth + 1))
            return false;
        at += length;
    }
    return true;
}

// SEQUENCE { SEQUENCE, SEQUENCE, BIT STRING } and nothing after it: a certificate, a request or a
// revocation list with its signature.
bool isSignedObject(QByteArrayView der)
{
    qsizetype at = 0;
    uchar tag = 0;
    qsizetype length = 0;
    if (!readHeader(der, at, tag, length) || tag != 0x30 || at + length != der.size())
        return false;
    const QByteArrayView content = der.sliced(at, length);
    if (!wellNested(content, 1))
        return false;
    const uchar expected[] = { 0x30, 0x30, 0x03 };
    qsizetype inner = 0;
    for (const uchar wanted : expected) {
        if (!readHeader(content, inner, tag, length) || tag != wanted)
            return false;
        inner += length;
    }
    return inner == content.size();
}

// Where `line` begins a line of `content`, or -1.
qsizetype lineStart(const QByteArray& content, const QByteArray& line, qsizetype from = 0)
{
    for (qsizetype at = content.indexOf(line, from); at >= 0; at = content.indexOf(line, at + 1)) {
        if (at == 0 || content.at(at - 1) == '\n')
            return at;
    }
    return -1;
}

} // namespace

QString signedObjectProblem(const QByteArray& content, const QByteArray& label)
{
    const QByteArray beginLine = "-----BEGIN " + label + "-----";
    const QByteArray endLine = "-----END " + label + "-----";
    const qsizetype begin = lineStart(content, beginLine);
    if (begin < 0)
        return QStringLiteral("no line \"%1\"").arg(QString::fromLatin1(beginLine));
    const qsizetype bodyStart = content.indexOf('\n', begin);
    const qsizetype end = bodyStart < 0 ? -1 : lineStart(content, endLine, bodyStart);
    if (end < 0)
        return QStringLiteral("no line \"%1\"").arg(QString::fromLatin1(endLine));
    const qsizetype afterEnd = end + endLine.size();
    if (afterEnd < content.size() && content.at(afterEnd) != '\n' && content.at(afterEnd) != '\r')
        return QStringLiteral("the line \"%1\" is not whole").arg(QString::fromLatin1(endLine));

    QByteArray base64 = content.mid(bodyStart + 1, end - bodyStart - 1);
    base64.removeIf([](char c) { return c == '\n' || c == '\r'; });
    const QByteArray::FromBase64Result der
        = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!der)
        return QStringLiteral("its base64 text does not decode");
    if (!isSignedObject(*der))
        return QStringLiteral("its DER is not one whole signed object");
    return {};
}

} // namespace PemStructure
