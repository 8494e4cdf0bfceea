/*
 * Holds the validity bounds check and the argument list of the OpenSSL ca run that signs the
 * pending request.
 */
#include "IssuanceRun.h"

#include "app/WorkFolder.h"

namespace IssuanceRun {

// Both ends count: 1 and 18250 days pass, 0 and 18251 do not.
bool isValidValidity(int days) { return days >= shortestValidity && days <= longestValidity; }

QStringList issueArguments(int days)
{
    return { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-passin"),
        QStringLiteral("stdin"), QStringLiteral("-days"), QString::number(days), QStringLiteral("-config"),
        QString::fromLatin1(WorkFiles::baseConf), QStringLiteral("-msie_hack"), QStringLiteral("-out"),
        QString::fromLatin1(WorkFiles::issuedCert), QStringLiteral("-infiles"),
        QString::fromLatin1(WorkFiles::request) };
}

} // namespace IssuanceRun
