/*
 * Builds a RequestSummary from two readings of one request. inspectionArguments gives the OpenSSL
 * req run, and read takes that run's printed text for the signature, subject, key and extension
 * names. It then takes RequestContent's DER walk for the alternative names, common name and
 * e-mail. usableNames turns the DER names into AlternativeName values or reports the first one
 * that cannot be issued. problem, customerRefusal, keyDescription and text then judge and show the
 * filled summary.
 */
#include "core/issuance/RequestSummary.h"

#include "core/openssl/Process.h"

#include <QRegularExpression>

namespace
{

QString firstCapture(const QString& text, const QString& pattern)
{
    // The pattern is built on each call and matched line by line; only the first matching line
    // counts, trimmed.
    const QRegularExpressionMatch match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// An iPAddress's octets as text: four of IPv4, sixteen of IPv6.
QString addressText(const QByteArray& bytes)
{
    QStringList parts;
    if (bytes.size() == 4) {
        for (const char byte : bytes)
            parts << QString::number(uchar(byte));
        return parts.join(QLatin1Char('.'));
    }
    if (bytes.size() == 16) {
        // Each group is printed in hex without leading zeros and without :: shortening, e.g.
        // 2001:db8:0:0:0:0:0:1.
        for (int i = 0; i < 16; i += 2)
            parts << QString::number((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]), 16);
        return parts.join(QLatin1Char(':'));
    }
    // Any other length gives an empty text, which usableNames reports as a name of kind [7].
    return {};
}

// The request's names as Tessaro issues them; the first it cannot issue goes to `unusable`.
QList<AlternativeName> usableNames(const QList<RequestContent::Name>& names, QString& unusable)
{
    using Kind = AlternativeName::Kind;
    QList<AlternativeName> usable;
    for (const RequestContent::Name& name : names) {
        std::optional<Kind> kind;
        QString text;
        switch (name.tag) {
        case 1:
            kind = Kind::Email;
            text = QString::fromLatin1(name.bytes);
            break;
        case 2:
            kind = Kind::Dns;
            text = QString::fromLatin1(name.bytes);
            break;
        case 6:
            kind = Kind::Uri;
            text = QString::fromLatin1(name.bytes);
            break;
        case 7:
            kind = Kind::Ip;
            text = addressText(name.bytes);
            break;
        default:
            break;
        }
        const AlternativeNames::Parsed parsed
            = kind && !text.isEmpty() ? AlternativeNames::recognise(text) : AlternativeNames::Parsed {};
        // A tag outside 1, 2, 6 and 7, an empty text, or a text that recognise does not read back
        // as the tag's own kind makes the name unusable; e.g. an otherName gives "a name of kind
        // [0]".
        if (!kind || parsed.names.isEmpty() || parsed.names.constFirst().kind != *kind) {
            unusable = kind && !text.isEmpty() ? AlternativeName { *kind, text }.shown()
                                               : QStringLiteral("a name of kind [%1]").arg(name.tag);
            // The first unusable name ends the walk, so later names are dropped and the result
            // holds only those before it.
            return usable;
        }
        usable = AlternativeNames::merged(usable, parsed.names);
    }
    return usable;
}

} // namespace

QStringList RequestSummary::inspectionArguments(const QString& requestFile)
{
    // -verify reports on standard error, no_sigdump leaves the signature bytes out of the text,
    // and -esc_msb with utf8 keeps non-ASCII subject text as UTF-8 rather than escaping it.
    return { QStringLiteral("req"),
             QStringLiteral("-in"),
             requestFile,
             QStringLiteral("-noout"),
             QStringLiteral("-verify"),
             QStringLiteral("-text"),
             QStringLiteral("-reqopt"),
             QStringLiteral("no_sigdump"),
             QStringLiteral("-nameopt"),
             QStringLiteral("oneline,-esc_msb,utf8") };
}

RequestSummary RequestSummary::read(const ProcessResult& result, const QByteArray& pem)
{
    RequestSummary summary;
    const QString text = QString::fromUtf8(result.output);
    summary.readable = result.succeeded() && text.contains(QLatin1String("Certificate Request:"));
    // OpenSSL 3.0 ends with status 0 also when the signature does not verify; only its words tell.
    summary.signatureVerified = summary.readable && result.errorOutput.contains(QLatin1String("verify OK"));
    summary.subject = firstCapture(text, QStringLiteral("^\\s*Subject:(.*)$"));
    const QString algorithm = firstCapture(text, QStringLiteral("^\\s*Public Key Algorithm:(.*)$"));
    // "Public-Key: (2048 bit)" gives 2048; with no such line the value is 0.
    summary.keyBits = firstCapture(text, QStringLiteral("Public-Key: \\((\\d+) bit\\)")).toInt();
    if (algorithm == QLatin1String("rsaEncryption")) {
        summary.keyAlgorithm = QStringLiteral("RSA");
    } else if (algorithm == QLatin1String("id-ecPublicKey")) {
        summary.keyAlgorithm = QStringLiteral("EC");
        summary.curve = firstCapture(text, QStringLiteral("^\\s*NIST CURVE:(.*)$"));
    } else if (algorithm == QLatin1String("ED25519")) {
        summary.keyAlgorithm = QStringLiteral("Ed25519");
    } else {
        summary.keyAlgorithm = algorithm;
    }
    // The extensions' names stand indented by 16 under "Requested Extensions:", their values deeper.
    const qsizetype extensions = text.indexOf(QLatin1String("Requested Extensions:"));
    if (extensions >= 0) {
        static const QRegularExpression name(QStringLiteral("^ {16}(\\S[^:]*):"), QRegularExpression::MultilineOption);
        // The search starts at the heading, so lines indented by 16 earlier in the text are not
        // counted.
        for (auto it = name.globalMatch(text, extensions); it.hasNext();) {
            const QString extension = it.next().captured(1);
            // The alternative names come from the DER reading instead, so this extension is left
            // out of the list.
            if (extension != QLatin1String("X509v3 Subject Alternative Name"))
                summary.otherExtensions << extension;
        }
    }

    const RequestContent content = RequestContent::read(pem);
    // A request that OpenSSL reads but whose DER this code cannot walk still counts as unreadable.
    if (!content.readable)
        summary.readable = false;
    summary.alternativeNames = usableNames(content.alternativeNames, summary.unusableName);
    summary.commonName = content.commonName;
    summary.email = content.email;
    return summary;
}

QString RequestSummary::problem() const
{
    if (!readable)
        return QStringLiteral("The text is not a PEM certificate request that OpenSSL can read.");
    if (!unusableName.isEmpty())
        return QStringLiteral("The request asks for the alternative name \"%1\", which is no host name, IP address, "
                              "e-mail address or URI that Tessaro issues.")
            .arg(unusableName);
    return {};
}

QString RequestSummary::customerRefusal(const QByteArray& pem) const
{
    // This is checked before any reading result, so a request followed by a key or by a second
    // request is refused here.
    if (RequestContent::pemBlocks(pem) > 1)
        return QStringLiteral("The text holds more than one PEM block: paste one certificate request alone.");
    if (!readable)
        return problem();
    if (!signatureVerified)
        return QStringLiteral("The request's signature does not verify: the request was changed after it was "
                              "signed, or it is damaged.");
    if (const QString unusable = problem(); !unusable.isEmpty())
        return unusable;
    // EC keys pass on the curve name alone, so an EC key on P-521 or with no NIST name is refused;
    // e.g. RSA 1024 gives "The request's key is RSA 1024 bits: …".
    const bool strong = (keyAlgorithm == QLatin1String("RSA") && keyBits >= 2048)
        || (keyAlgorithm == QLatin1String("EC") && (curve == QLatin1String("P-256") || curve == QLatin1String("P-384")))
        || keyAlgorithm == QLatin1String("Ed25519");
    if (!strong)
        return QStringLiteral("The request's key is %1: Tessaro certifies RSA keys of at least 2048 bits, EC keys on "
                              "the curves P-256 and P-384, and Ed25519 keys.")
            .arg(keyDescription());
    return {};
}

QString RequestSummary::keyDescription() const
{
    if (keyAlgorithm == QLatin1String("RSA"))
        return QStringLiteral("RSA %1 bits").arg(keyBits);
    if (keyAlgorithm == QLatin1String("EC"))
        return curve.isEmpty() ? QStringLiteral("EC %1 bits").arg(keyBits) : QStringLiteral("EC %1").arg(curve);
    if (keyAlgorithm.isEmpty())
        return QStringLiteral("unknown");
    return keyAlgorithm;
}

QString RequestSummary::text() const
{
    QStringList names;
    for (const AlternativeName& name : alternativeNames)
        names << name.shown();
    QStringList lines {
        QStringLiteral("Subject: ") + subject,
        QStringLiteral("Alternative names: ")
            + (names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))),
        QStringLiteral("Key: ") + keyDescription(),
        QStringLiteral("Signature: ")
            + (signatureVerified ? QStringLiteral("verified") : QStringLiteral("NOT verified")),
    };
    // This line is shown only when the request asks for extensions other than the alternative
    // names.
    if (!otherExtensions.isEmpty())
        lines << QStringLiteral("Not copied into the certificate, which gets the extensions of its type: ")
                + otherExtensions.join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}
