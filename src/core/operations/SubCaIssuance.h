#pragma once

#include "core/Result.h"
#include "core/issuance/NameConstraints.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

struct ProcessResult;

// A Sub-CA certificate: another CA's request certified as a CA under this one. It may sign
// certificates and revocation lists and nothing else (no extended key usage), is held to a path length
// and carries the CA certificate's name constraints down, with more of its own. OpenSSL certifies it
// with a section of its own appended to a work copy of openssl_base.conf, so the saved profile of the
// other types stays as it is.
namespace SubCaIssuance
{

// The type's word, as the type box and the certificate's kept type show it.
inline constexpr char certificateType[] = "Sub-CA";
bool isSubCa(const QString& certificateType);

// The longest path length a Sub-CA may be given.
inline constexpr int longestPathLength = 99;

// x509: prints the CA certificate's basic constraints.
QStringList inspectionArguments();

// What the CA certificate allows the CAs under it: its path length, read from what inspectionArguments
// printed, and its name constraints (NameConstraints::ofCertificateFile); or why it could not be read.
struct IssuerLimits {
    std::optional<int> pathLength; // nothing: no limit
    NameConstraintSet constraints;
};
Result<IssuerLimits> readLimits(const ProcessResult& inspection, const NameConstraintSet& constraints);

// What the user asks of the Sub-CA.
struct Settings {
    int pathLength = 0;
    QString permittedNames; // typed as NameConstraints::parse takes them
    QString excludedNames;
};

// What the Sub-CA certificate will hold: its path length and every subtree, the CA certificate's
// permitted names of a kind replaced by those given of that kind (each inside one of them), its
// excluded names joined by those given; every address excluded when names are permitted but no
// address range is.
struct Plan {
    int pathLength = 0;
    NameConstraintSet constraints;
};

// The plan of a Sub-CA valid until `end` under a CA certificate (or chain) that ends at `issuerEnd`, or
// why it cannot be issued, one sentence.
Result<Plan> planned(const IssuerLimits& issuer, const Settings& settings, const QDateTime& end,
                     const QDateTime& issuerEnd);

// The sections appended to the work configuration, and the options that name them to `openssl ca`.
// Any subject the request holds is taken, its common name required: another CA's country or
// organisation need not be this one's. The key usage is a CA's for the request's key algorithm (as
// RequestSummary names it; KeyUsages).
QByteArray configurationLines(const Plan& plan, const QString& keyAlgorithm);
QStringList options();
// The extension section of a Sub-CA certificate in that configuration.
QString extensionSection();

// The refusal of a Sub-CA that would be renewed from its kept request: a renewal could not tell its
// path length and names.
QString renewalRefusal(const QString& serial);

} // namespace SubCaIssuance
