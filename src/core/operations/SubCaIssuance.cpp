/*
 * Checks and writes what a Sub-CA certificate holds. readLimits takes the parent's path length
 * from the text printed by the inspectionArguments run, alongside name constraints read elsewhere.
 * planned weighs the user's settings against those limits and the issuer's end, and merges the
 * constraints into a Plan. configurationLines turns a plan into OpenSSL configuration sections,
 * and options gives the `openssl ca` arguments that select them by their fixed names, so the two
 * must be used together.
 */
#include "core/operations/SubCaIssuance.h"

#include "core/WorkFolder.h"
#include "core/config/KeyUsages.h"
#include "core/openssl/Process.h"

#include <QRegularExpression>

namespace SubCaIssuance
{

namespace
{

const QString subCaExtensionSection = QStringLiteral("tessaro_sub_ca");
const QString policySection = QStringLiteral("tessaro_sub_ca_policy");

// The date alone, in UTC, for refusal texts.
QString day(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

// Each subtree is appended only when not already present, so order is kept and no duplicate
// appears, even among repeats within `more`.
void addMissing(QList<NameSubtree>& to, const QList<NameSubtree>& more)
{
    for (const NameSubtree& subtree : more) {
        if (!to.contains(subtree))
            to << subtree;
    }
}

} // namespace

bool isSubCa(const QString& type)
{
    return type == QLatin1String(certificateType);
}

QStringList inspectionArguments()
{
    return { QStringLiteral("x509"),   QStringLiteral("-in"),  QString::fromLatin1(WorkFiles::caCert),
             QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("basicConstraints") };
}

Result<IssuerLimits> readLimits(const ProcessResult& inspection, const NameConstraintSet& constraints)
{
    if (!inspection.succeeded())
        return Fault { QStringLiteral("The CA certificate could not be read: no Sub-CA was issued.") };
    IssuerLimits limits;
    const QString text = QString::fromUtf8(inspection.output);
    // Only the pathlen form matches: "CA:TRUE, pathlen:1" gives 1; CA:TRUE without a pathlen
    // leaves pathLength empty, which means no limit.
    static const QRegularExpression pathLength(QStringLiteral("\\bCA:TRUE, pathlen:([0-9]+)"));
    if (const QRegularExpressionMatch match = pathLength.match(text); match.hasMatch())
        limits.pathLength = match.captured(1).toInt();
    limits.constraints = constraints;
    return limits;
}

Result<Plan> planned(const IssuerLimits& issuer, const Settings& settings, const QDateTime& end,
                     const QDateTime& issuerEnd)
{
    // An invalid issuerEnd skips this check.
    if (issuerEnd.isValid() && end > issuerEnd)
        return Fault { QStringLiteral("The Sub-CA certificate would be valid until %1, after the CA certificate "
                                      "ends on %2: a Sub-CA may not outlive the CA that issues it.")
                           .arg(day(end), day(issuerEnd)) };
    if (settings.pathLength < 0 || settings.pathLength > longestPathLength)
        return Fault { QStringLiteral("The path length must be a whole number from 0 to %1.").arg(longestPathLength) };
    // With a path length of 0 the next test would refuse too; this gives the case its own
    // sentence.
    if (issuer.pathLength && *issuer.pathLength == 0)
        return Fault { QStringLiteral("The CA certificate's path length is 0: it may issue no Sub-CA.") };
    // Example: an issuer path length of 2 allows 0 or 1; asking for 2 is refused with "at most 1".
    if (issuer.pathLength && settings.pathLength > *issuer.pathLength - 1)
        return Fault { QStringLiteral("The CA certificate's path length is %1: a Sub-CA it issues may have a path "
                                      "length of %2 at most.")
                           .arg(*issuer.pathLength)
                           .arg(*issuer.pathLength - 1) };
    // Any issuer subtree of kind Other, permitted or excluded, refuses the plan before the user's
    // names are even parsed.
    for (const QList<NameSubtree>& subtrees : { issuer.constraints.permitted, issuer.constraints.excluded }) {
        for (const NameSubtree& subtree : subtrees) {
            if (subtree.kind == NameSubtree::Kind::Other)
                return Fault {
                    QStringLiteral("The CA certificate's name constraint %1 cannot be carried down to a Sub-CA.")
                        .arg(subtree.shown())
                };
        }
    }
    // A refusal from parsing either list is passed on as the plan's one sentence.
    const NameConstraints::Parsed permitted = NameConstraints::parse(settings.permittedNames);
    if (!permitted.refusal.isEmpty())
        return Fault { permitted.refusal };
    const NameConstraints::Parsed excluded = NameConstraints::parse(settings.excludedNames);
    if (!excluded.refusal.isEmpty())
        return Fault { excluded.refusal };

    Plan plan { settings.pathLength, {} };
    QList<NameSubtree>& planPermitted = plan.constraints.permitted;
    QList<NameSubtree>& planExcluded = plan.constraints.excluded;
    // The names permitted of a kind narrow the CA's names of that kind; each must lie inside them.
    for (const NameSubtree& subtree : permitted.subtrees) {
        QList<NameSubtree> ofKind;
        for (const NameSubtree& own : issuer.constraints.permitted) {
            if (own.kind == subtree.kind)
                ofKind << own;
        }
        // When the CA permits nothing of this kind, ofKind is empty and any given name of the kind
        // passes; otherwise at least one of the CA's names must cover it.
        if (!ofKind.isEmpty() && std::none_of(ofKind.cbegin(), ofKind.cend(), [&](const NameSubtree& own) {
                return NameConstraints::covers(own, subtree);
            }))
            return Fault {
                QStringLiteral("The permitted name %1 lies outside the CA certificate's permitted names (%2).")
                    .arg(subtree.typed(), NameConstraints::join(ofKind))
            };
    }
    // The CA's permitted subtrees are kept only for kinds the user gave none of; for a kind the
    // user gave, the user's narrower names replace them.
    for (const NameSubtree& own : issuer.constraints.permitted) {
        if (std::none_of(permitted.subtrees.cbegin(), permitted.subtrees.cend(),
                         [&](const NameSubtree& given) { return given.kind == own.kind; }))
            planPermitted << own;
    }
    addMissing(planPermitted, permitted.subtrees);
    // All of the CA's exclusions are kept, then the user's are added after them.
    addMissing(planExcluded, issuer.constraints.excluded);
    addMissing(planExcluded, excluded.subtrees);
    // No kind of name is left open by accident: names permitted without an address range let no address in.
    if (!permitted.subtrees.isEmpty()
        && std::none_of(planPermitted.cbegin(), planPermitted.cend(),
                        [](const NameSubtree& subtree) { return subtree.kind == NameSubtree::Kind::Ip; }))
        addMissing(planExcluded, NameConstraints::everyAddress());
    return plan;
}

// The list starts with an empty entry, so the joined text opens with a line break; lines are
// joined with CRLF.
QByteArray configurationLines(const Plan& plan, const QString& keyAlgorithm)
{
    // The key usage depends on whether the request's key algorithm only signs.
    const QString keyUsage = KeyUsages::certificateAuthority(KeyUsages::signsOnly(keyAlgorithm));
    QStringList lines { QString(),
                        QStringLiteral("[ %1 ]").arg(subCaExtensionSection),
                        QStringLiteral("basicConstraints = critical, CA:TRUE, pathlen:%1").arg(plan.pathLength),
                        QStringLiteral("keyUsage = ") + keyUsage,
                        QStringLiteral("subjectKeyIdentifier = hash"),
                        QStringLiteral("authorityKeyIdentifier = keyid:always") };
    lines << QString() << QStringLiteral("[ %1 ]").arg(policySection);
    for (const char* field :
         { "countryName", "stateOrProvinceName", "localityName", "organizationName", "organizationalUnitName" })
        lines << QStringLiteral("%1 = optional").arg(QString::fromLatin1(field));
    // The trailing empty entry ends the text with a line break before NameConstraints' lines are
    // appended.
    lines << QStringLiteral("commonName = supplied") << QStringLiteral("emailAddress = optional") << QString();
    // The extension section reopened with the name constraints, when there are any.
    return lines.join(QStringLiteral("\r\n")).toUtf8()
        + NameConstraints::configurationLines(subCaExtensionSection, plan.constraints);
}

QString extensionSection() { return subCaExtensionSection; }

// These name the two sections that configurationLines writes; they only work with a configuration
// that holds that text.
QStringList options()
{
    return { QStringLiteral("-extensions"), subCaExtensionSection, QStringLiteral("-policy"), policySection };
}

QString renewalRefusal(const QString& serial)
{
    return QStringLiteral("Certificate n. %1 is a Sub-CA certificate and is not renewed from its request: issue its "
                          "request again as a Sub-CA, with its path length and names.")
        .arg(serial);
}

} // namespace SubCaIssuance
