#include "core/operations/IssuanceRun.h"

#include "core/safety/CaChecks.h"
#include "core/database/CaDatabase.h"
#include "core/Session.h"
#include "core/WorkFolder.h"

namespace IssuanceRun {

bool isValidValidity(int days) { return days >= shortestValidity && days <= longestValidity; }

QStringList issueArguments(int days)
{
    return { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-passin"),
        QStringLiteral("stdin"), QStringLiteral("-days"), QString::number(days), QStringLiteral("-config"),
        QString::fromLatin1(WorkFiles::baseConf), QStringLiteral("-msie_hack"), QStringLiteral("-out"),
        QString::fromLatin1(WorkFiles::issuedCert), QStringLiteral("-infiles"),
        QString::fromLatin1(WorkFiles::request) };
}

namespace {
QString certificateCopy(const QString& serial)
{
    return QStringLiteral("certificates/") + QString::fromLatin1(CaDatabase::canonicalSerial(serial.toLatin1()))
        + QStringLiteral(".pem");
}
} // namespace

CaTransaction::Files changedFiles(const QString& serial)
{
    CaTransaction::Files files = CaTransaction::openSslDatabase();
    files.copied << certificateCopy(serial);
    files.movedAside << QString::fromLatin1(WorkFiles::issuedCert);
    return files;
}

QString check(const Session& session, const ProcessResult& result, const QByteArray& databaseBefore,
    const QString& serial)
{
    QString problem = CaChecks::endedByItself(result);
    if (problem.isEmpty())
        problem = CaChecks::serialMovedOnByOne(
            serial.toLatin1(), CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::serial)));
    if (problem.isEmpty())
        problem = CaChecks::oneLineAdded(
            databaseBefore, CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::index)), serial.toLatin1());
    if (problem.isEmpty())
        problem = CaChecks::attributesWhole(session);
    if (problem.isEmpty())
        problem = CaChecks::readable(session, CaChecks::Kind::Certificate, certificateCopy(serial));
    if (problem.isEmpty())
        problem = CaChecks::sameContent(session, QString::fromLatin1(WorkFiles::issuedCert), certificateCopy(serial));
    return problem;
}

} // namespace IssuanceRun
