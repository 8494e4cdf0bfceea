#include "core/operations/SubCaIssuance.h"

#include "core/WorkFolder.h"
#include "core/openssl/Process.h"

#include <QRegularExpression>

namespace SubCaIssuance
{

namespace
{

const QString extensionSection = QStringLiteral("tessaro_sub_ca");
const QString namesSection = QStringLiteral("tessaro_sub_ca_names");
const QString policySection = QStringLiteral("tessaro_sub_ca_policy");

QString day(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

QString shownList(const QList<NameConstraint>& subtrees)
{
    QStringList shown;
    for (const NameConstraint& subtree : subtrees)
        shown << subtree.value;
    return shown.join(QStringLiteral(", "));
}

void addMissing(QList<NameConstraint>& to, const QList<NameConstraint>& more)
{
    for (const NameConstraint& subtree : more) {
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
             QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("basicConstraints,nameConstraints") };
}

IssuerLimits readLimits(const ProcessResult& inspection)
{
    IssuerLimits limits;
    if (!inspection.succeeded()) {
        limits.problem = QStringLiteral("The CA certificate could not be read: no Sub-CA was issued.");
        return limits;
    }
    const QString text = QString::fromUtf8(inspection.output);
    static const QRegularExpression pathLength(QStringLiteral("\\bCA:TRUE, pathlen:([0-9]+)"));
    if (const QRegularExpressionMatch match = pathLength.match(text); match.hasMatch())
        limits.pathLength = match.captured(1).toInt();
    limits.constraints = NameConstraints::fromExtensionText(text);
    return limits;
}

QString planned(const IssuerLimits& issuer, const Settings& settings, const QDateTime& end, const QDateTime& issuerEnd,
                Plan& plan)
{
    if (!issuer.problem.isEmpty())
        return issuer.problem;
    if (issuerEnd.isValid() && end > issuerEnd)
        return QStringLiteral("The Sub-CA certificate would be valid until %1, after the CA certificate ends on %2: "
                              "a Sub-CA may not outlive the CA that issues it.")
            .arg(day(end), day(issuerEnd));
    if (settings.pathLength < 0 || settings.pathLength > longestPathLength)
        return QStringLiteral("The path length must be a whole number from 0 to %1.").arg(longestPathLength);
    if (issuer.pathLength && *issuer.pathLength == 0)
        return QStringLiteral("The CA certificate's path length is 0: it may issue no Sub-CA.");
    if (issuer.pathLength && settings.pathLength > *issuer.pathLength - 1)
        return QStringLiteral("The CA certificate's path length is %1: a Sub-CA it issues may have a path length of "
                              "%2 at most.")
            .arg(*issuer.pathLength)
            .arg(*issuer.pathLength - 1);
    if (!issuer.constraints.unhandled.isEmpty())
        return QStringLiteral("The CA certificate's name constraint %1 cannot be carried down to a Sub-CA.")
            .arg(issuer.constraints.unhandled);
    const NameConstraints::Parsed permitted = NameConstraints::parse(settings.permittedNames);
    if (!permitted.refusal.isEmpty())
        return permitted.refusal;
    const NameConstraints::Parsed excluded = NameConstraints::parse(settings.excludedNames);
    if (!excluded.refusal.isEmpty())
        return excluded.refusal;

    plan = Plan { settings.pathLength, {}, {} };
    // The names permitted of a kind narrow the CA's names of that kind; each must lie inside them.
    for (const NameConstraint& subtree : permitted.constraints) {
        QList<NameConstraint> ofKind;
        for (const NameConstraint& own : issuer.constraints.permitted) {
            if (own.kind == subtree.kind)
                ofKind << own;
        }
        if (!ofKind.isEmpty() && std::none_of(ofKind.cbegin(), ofKind.cend(), [&](const NameConstraint& own) {
                return own.covers(subtree);
            }))
            return QStringLiteral("The permitted name %1 lies outside the CA certificate's permitted names (%2).")
                .arg(subtree.value, shownList(ofKind));
    }
    for (const NameConstraint& own : issuer.constraints.permitted) {
        if (std::none_of(permitted.constraints.cbegin(), permitted.constraints.cend(),
                         [&](const NameConstraint& given) { return given.kind == own.kind; }))
            plan.permitted << own;
    }
    addMissing(plan.permitted, permitted.constraints);
    addMissing(plan.excluded, issuer.constraints.excluded);
    addMissing(plan.excluded, excluded.constraints);
    // No kind of name is left open by accident: names permitted without an address range let no address in.
    if (!permitted.constraints.isEmpty()
        && std::none_of(plan.permitted.cbegin(), plan.permitted.cend(),
                        [](const NameConstraint& subtree) { return subtree.kind == NameConstraint::Kind::Ip; }))
        addMissing(plan.excluded, NameConstraints::everyAddress());
    return {};
}

QByteArray configurationLines(const Plan& plan)
{
    QStringList lines { QString(),
                        QStringLiteral("[ %1 ]").arg(extensionSection),
                        QStringLiteral("basicConstraints = critical, CA:TRUE, pathlen:%1").arg(plan.pathLength),
                        QStringLiteral("keyUsage = critical, keyCertSign, cRLSign"),
                        QStringLiteral("subjectKeyIdentifier = hash"),
                        QStringLiteral("authorityKeyIdentifier = keyid:always") };
    if (!plan.permitted.isEmpty() || !plan.excluded.isEmpty())
        lines << QStringLiteral("nameConstraints = critical, @%1").arg(namesSection);
    lines << QString() << QStringLiteral("[ %1 ]").arg(policySection);
    for (const char* field :
         { "countryName", "stateOrProvinceName", "localityName", "organizationName", "organizationalUnitName" })
        lines << QStringLiteral("%1 = optional").arg(QString::fromLatin1(field));
    lines << QStringLiteral("commonName = supplied") << QStringLiteral("emailAddress = optional") << QString();
    QByteArray content = lines.join(QStringLiteral("\r\n")).toUtf8();
    if (!plan.permitted.isEmpty() || !plan.excluded.isEmpty())
        content += NameConstraints::sectionLines(namesSection, plan.permitted, plan.excluded);
    return content;
}

QStringList options()
{
    return { QStringLiteral("-extensions"), extensionSection, QStringLiteral("-policy"), policySection };
}

QString renewalRefusal(const QString& serial)
{
    return QStringLiteral("Certificate n. %1 is a Sub-CA certificate and is not renewed from its request: issue its "
                          "request again as a Sub-CA, with its path length and names.")
        .arg(serial);
}

} // namespace SubCaIssuance
