/*
 * Builds the text a window shows for a certificate or revocation list file by running OpenSSL on
 * it and picking lines from the output. describe first runs x509 or crl with print options for the
 * summary, then, only if that succeeded, runs it again with -text for the full dump.
 * certificateSummary and revocationListSummary turn the printed key=value lines and extension
 * blocks into "Label: value" lines, with "(none)" for anything not found. The revocation summary
 * also takes its serials from the dump, which alone lists them.
 */
#include "core/database/CertificateFile.h"

#include "core/Session.h"
#include "core/openssl/OpenSsl.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace CertificateFile {

namespace {

// The value of the first line "key=value" of OpenSSL's output.
QString printedValue(const QStringList& lines, QLatin1StringView key)
{
    for (const QString& line : lines) {
        // The key must be followed directly by "=", so "notAfter" does not match "notAfterX=...";
        // only the first match counts.
        if (line.startsWith(key) && line.size() > key.size() && line.at(key.size()) == QLatin1Char('='))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

// An extension printed by "-ext": its header line "X509v3 Name: [critical]", then its value on
// indented lines.
QString extensionValue(const QStringList& lines, QLatin1StringView header)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(header))
            continue;
        // Text after the header on the same line is only checked for "critical".
        const bool critical = lines.at(i).mid(header.size()).contains(QLatin1String("critical"));
        QStringList values;
        // The value lines are those directly below that start with a blank, and the first
        // unindented line ends the extension; two indented lines "DNS:a" and "DNS:b" give "DNS:a,
        // DNS:b".
        for (qsizetype j = i + 1; j < lines.size() && lines.at(j).startsWith(QLatin1Char(' ')); ++j)
            values.append(lines.at(j).trimmed());
        QString value = values.join(QLatin1String(", "));
        if (critical)
            value += QLatin1String(" (critical)");
        return value;
    }
    return {};
}

QString line(const QString& label, const QString& value)
{
    // An empty value, whether absent or printed empty, shows as "(none)".
    return label + QLatin1String(": ") + (value.isEmpty() ? QStringLiteral("(none)") : value) + QLatin1Char('\n');
}

QString outputText(const ProcessResult& result) { return QString::fromUtf8(result.output); }

} // namespace

QString certificateSummary(const QString& printed)
{
    const QStringList lines = printed.split(QLatin1Char('\n'));
    QString fingerprint;
    // The pattern does not fix the digest name; the first line of the form "NAME Fingerprint=" is
    // taken.
    static const QRegularExpression fingerprintLine(QStringLiteral("^\\S+ Fingerprint=(.*)$"));
    for (const QString& each : lines) {
        if (const auto match = fingerprintLine.match(each); match.hasMatch()) {
            fingerprint = match.captured(1).trimmed();
            break;
        }
    }
    return line(QStringLiteral("Subject"), printedValue(lines, QLatin1StringView("subject")))
        + line(QStringLiteral("Alternative names"),
            extensionValue(lines, QLatin1StringView("X509v3 Subject Alternative Name:")))
        + line(QStringLiteral("Issuer"), printedValue(lines, QLatin1StringView("issuer")))
        + line(QStringLiteral("Serial number"), printedValue(lines, QLatin1StringView("serial")))
        + line(QStringLiteral("Valid from"), printedValue(lines, QLatin1StringView("notBefore")))
        + line(QStringLiteral("Valid until"), printedValue(lines, QLatin1StringView("notAfter")))
        + line(QStringLiteral("Key usage"), extensionValue(lines, QLatin1StringView("X509v3 Key Usage:")))
        + line(QStringLiteral("Extended key usage"),
            extensionValue(lines, QLatin1StringView("X509v3 Extended Key Usage:")))
        + line(QStringLiteral("SHA-256 fingerprint"), fingerprint);
}

QString revocationListSummary(const QString& printed, const QString& dump)
{
    const QStringList lines = printed.split(QLatin1Char('\n'));
    // The revoked serials are listed by the text dump only, under "Revoked Certificates:".
    QStringList serials;
    bool inRevoked = false;
    static const QRegularExpression serialLine(QStringLiteral("^\\s+Serial Number: (\\S+)\\s*$"));
    for (const QString& each : dump.split(QLatin1Char('\n'))) {
        // Serials are collected from this header on; indented lines that are not Serial Number
        // lines, such as revocation dates, are skipped.
        if (each.startsWith(QLatin1String("Revoked Certificates:"))) {
            inRevoked = true;
            continue;
        }
        // The list ends at the first unindented line after the header.
        if (inRevoked && !each.startsWith(QLatin1Char(' ')))
            break;
        if (const auto match = serialLine.match(each); inRevoked && match.hasMatch())
            serials.append(match.captured(1));
    }
    return line(QStringLiteral("Issuer"), printedValue(lines, QLatin1StringView("issuer")))
        + line(QStringLiteral("Last update"), printedValue(lines, QLatin1StringView("lastUpdate")))
        + line(QStringLiteral("Next update"), printedValue(lines, QLatin1StringView("nextUpdate")))
        + line(QStringLiteral("Revoked serials"), serials.join(QLatin1String(", ")));
}

Description describe(const Session& session, const QString& relativePath, Kind kind)
{
    Description description;
    description.path = session.path(relativePath);
    // A file that does not exist is marked missing and OpenSSL is not run; the check uses the
    // session's full path while OpenSSL gets the relative one.
    if (!QFileInfo::exists(description.path)) {
        description.missing = true;
        return description;
    }

    const bool certificate = kind == Kind::Certificate;
    const QString command = certificate ? QStringLiteral("x509") : QStringLiteral("crl");
    // -noout keeps the encoded certificate or list out of both outputs.
    const QStringList fileArguments { QStringLiteral("-in"), relativePath, QStringLiteral("-noout") };
    // Names printed in UTF-8, as they were typed.
    QStringList summaryArguments = QStringList { command } + fileArguments
        + QStringList { QStringLiteral("-nameopt"), QStringLiteral("utf8"), QStringLiteral("-issuer") };
    if (certificate) {
        // -ext limits the printed extensions to these three, which extensionValue then finds by
        // their headers.
        summaryArguments += { QStringLiteral("-subject"), QStringLiteral("-serial"), QStringLiteral("-startdate"),
            QStringLiteral("-enddate"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256"), QStringLiteral("-ext"),
            QStringLiteral("subjectAltName,keyUsage,extendedKeyUsage") };
    } else {
        summaryArguments += { QStringLiteral("-lastupdate"), QStringLiteral("-nextupdate") };
    }

    const ProcessResult printed = OpenSsl::run(session, summaryArguments);
    ProcessResult dumped;
    // The dump run is skipped when the summary run failed, so at most one failure is reported.
    if (printed.succeeded())
        dumped = OpenSsl::run(session,
            QStringList { command } + fileArguments
                + QStringList { QStringLiteral("-nameopt"), QStringLiteral("oneline,-esc_msb"), QStringLiteral("-text") });
    if (!printed.succeeded() || !dumped.succeeded()) {
        // The detail comes from whichever run failed.
        const ProcessResult& failed = printed.succeeded() ? dumped : printed;
        description.problem = (certificate ? QStringLiteral("OpenSSL cannot read this file as a certificate.")
                                           : QStringLiteral("OpenSSL cannot read this file as a revocation list."))
            + QLatin1String("\n\n") + failed.failureDetail();
        return description;
    }
    // The dump is stored first because the revocation summary reads its serial list from it.
    description.dump = outputText(dumped);
    description.summary = certificate ? certificateSummary(outputText(printed))
                                      : revocationListSummary(outputText(printed), description.dump);
    return description;
}

} // namespace CertificateFile
