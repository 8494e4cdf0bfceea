/*
 * Builds what OpenSSL's ca command issues a certificate with. It collects appended configuration
 * lines (Sub-CA sections, alternative names, a signing-only key usage, publication addresses, a
 * country-free policy) together with the matching options. When nothing is appended and
 * copy_extensions is absent or "none", openssl_base.conf is used as it is. Otherwise the result is
 * a work copy of its content plus the appended lines, with copy_extensions set to none.
 */
#include "core/operations/IssuanceConfiguration.h"

#include "core/config/KeyUsages.h"
#include "core/config/SettingsFile.h"
#include "core/config/TextFile.h"
#include "core/issuance/CountryPolicy.h"
#include "core/issuance/NamesConfiguration.h"

namespace IssuanceConfiguration
{

Configuration make(const QString& baseConf, const Certificate& certificate)
{
    Configuration configuration;
    QByteArray added;
    const bool keySignsOnly = KeyUsages::signsOnly(certificate.keyAlgorithm);
    // A Sub-CA takes only its own sections and options, never the names and key-usage branch
    // below.
    if (certificate.subCa) {
        added += SubCaIssuance::configurationLines(*certificate.subCa, certificate.keyAlgorithm);
        configuration.options << SubCaIssuance::options();
        if (certificate.published)
            added += PublicationAddress::extensionLines(SubCaIssuance::extensionSection(), *certificate.published, false);
    } else if (!certificate.names.isEmpty() || keySignsOnly || certificate.published) {
        // The extension section is named even when the configuration names it itself, so that one
        // given by neither still takes the lines.
        const QString section
            = NamesConfiguration::extensionSection(SettingsFile::value(baseConf, QStringLiteral("x509_extensions")));
        if (!certificate.names.isEmpty())
            added += NamesConfiguration::appendedLines(section, certificate.names);
        if (keySignsOnly)
            added += KeyUsages::configurationLines(section, KeyUsages::signingCertificate());
        // extensionLines is also told whether openssl_base.conf gives nsCaRevocationUrl a
        // non-empty value.
        if (certificate.published)
            added += PublicationAddress::extensionLines(section, *certificate.published,
                !SettingsFile::value(baseConf, QStringLiteral("nsCaRevocationUrl")).isEmpty());
        // The section is named in the options whenever this branch runs, even when only
        // publication lines were added.
        configuration.options << QStringLiteral("-extensions") << section;
    }
    const QByteArray content = TextFile::readAll(baseConf);
    // The policy applies only to a certificate that is not a Sub-CA, whose subject the caller does
    // not give, under a CA without a country. An empty result from withoutCountry adds neither
    // lines nor -policy.
    if (!certificate.subCa && !certificate.subjectGiven && certificate.caLacksCountry) {
        if (const QByteArray policy = CountryPolicy::withoutCountry(content); !policy.isEmpty()) {
            added += policy;
            configuration.options << QStringLiteral("-policy") << QString::fromLatin1(CountryPolicy::section);
        }
    }
    const QString copyExtensions = SettingsFile::value(baseConf, QStringLiteral("copy_extensions"));
    // Example: with no added lines but copy_extensions "copyall", a work copy is still made, only
    // to set copy_extensions to none.
    if (added.isEmpty() && (copyExtensions.isEmpty() || copyExtensions == QLatin1String("none")))
        return configuration;
    configuration.workCopy
        = SettingsFile::withValue(content + added, QStringLiteral("copy_extensions"), QStringLiteral("none"));
    return configuration;
}

} // namespace IssuanceConfiguration
