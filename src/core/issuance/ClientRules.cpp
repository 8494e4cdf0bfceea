/*
 * Checks a planned certificate against the limits declared in ClientRules.h, proposes a validity
 * that keeps them, and words the CA certificate's coming or past end. broken gives one sentence
 * per limit crossed. proposedValidity trims a saved number of days. caExpiryWarning compares the
 * CA's end with `now`. Every function takes `now` from its caller and reads no clock of its own.
 */
#include "core/issuance/ClientRules.h"

namespace ClientRules
{

namespace
{
// Messages name the calendar day in UTC, whatever time zone the moment carries.
QString day(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

QStringList broken(const PlannedCertificate& certificate)
{
    QStringList rules;
    // Only the exact text "Server" counts, compared with case.
    const bool server = certificate.certificateType == QLatin1String("Server");
    if (server && !AlternativeNames::namesHost(certificate.alternativeNames))
        rules << QStringLiteral("This Server certificate names no host name or IP address among its alternative "
                                "names: browsers and other clients ignore the common name and will refuse it.");
    // Exactly 825 days passes; 826 adds the sentence.
    if (server && certificate.days > longestServerValidity)
        rules << QStringLiteral("This Server certificate would be valid for %1 days: Apple's systems refuse a server "
                                "certificate valid for more than %2 days (public CAs are held to 397).")
                     .arg(certificate.days)
                     .arg(longestServerValidity);
    if (certificate.keyAlgorithm == QLatin1String("RSA") && certificate.keyBits < shortestRsaKey)
        rules << QStringLiteral("The key is RSA of %1 bits: today's clients refuse RSA keys under %2 bits.")
                     .arg(certificate.keyBits)
                     .arg(shortestRsaKey);
    // The end is counted from `now`. A 30-day certificate under a CA that ends in 20 days
    // therefore reports a date ten days past the CA's end.
    const QDateTime end = certificate.now.addDays(certificate.days);
    if (certificate.caNotAfter.isValid() && end > certificate.caNotAfter)
        rules << QStringLiteral("The certificate would be valid until %1, after the CA certificate ends on %2: "
                                "clients refuse it once the CA certificate has expired.")
                     .arg(day(end), day(certificate.caNotAfter));
    return rules;
}

int proposedValidity(const QString& certificateType, int days, const QDateTime& caNotAfter, const QDateTime& now)
{
    if (certificateType == QLatin1String("Server"))
        days = qMin(days, longestServerValidity);
    // The whole days left to the CA certificate an hour from now: the certificate still ends before it
    // when it is issued a while after the proposal.
    if (caNotAfter.isValid())
        days = int(qMin(qint64(days), qMax(qint64(1), (now.secsTo(caNotAfter) - 3600) / 86400)));
    // Example: a CA ending 10 days and 30 minutes from now leaves 865800 seconds, or 862200 after
    // the hour, which is 9 whole days. A CA already past gives a negative count, which is raised
    // to 1.
    return days;
}

QString caExpiryWarning(const QDateTime& caNotAfter, const QDateTime& now)
{
    // An unknown end gives no warning. An end exactly 90 days away still warns, because only a
    // later one returns "".
    if (!caNotAfter.isValid() || caNotAfter > now.addDays(caExpiryWarningDays))
        return {};
    // An end at this very moment already counts as expired.
    if (caNotAfter <= now)
        return QStringLiteral("The CA certificate expired on %1: the certificates it issued are no longer trusted. "
                              "Create a new CA certificate.")
            .arg(day(caNotAfter));
    return QStringLiteral("The CA certificate expires on %1, within %2 days: the certificates it issued will no "
                          "longer be trusted from then on. Plan a new CA certificate.")
        .arg(day(caNotAfter))
        .arg(caExpiryWarningDays);
}

} // namespace ClientRules
