/*
 * Builds the arguments of the OpenSSL ca run that signs a request, lists the files that run may
 * change for the surrounding transaction, and checks afterwards what the run left. The short
 * overloads fill in temporary/req.pem and temporary/cert.cer and forward to the long ones, so both
 * paths share one argument list, one file set and one chain of checks. check needs the serial read
 * before the run and the database bytes captured before it.
 */
#include "core/operations/IssuanceRun.h"

#include "core/safety/CaChecks.h"
#include "core/database/MappedFile.h"
#include "core/database/CaDatabase.h"
#include "core/Session.h"
#include "core/WorkFolder.h"

namespace IssuanceRun {

// Both bounds are inclusive: 1 and 18250 pass, while 0 and 18251 fail.
bool isValidValidity(int days) { return days >= shortestValidity && days <= longestValidity; }

QStringList issueArguments(int days)
{
    return issueArguments(days, QString::fromLatin1(WorkFiles::request), QString::fromLatin1(WorkFiles::issuedCert));
}

// Caller options go between -msie_hack and -out. For example, days 365 with {"-extensions", "srv"}
// gives ... -days 365 ... -msie_hack -extensions srv -out CERT -infiles REQ.
QStringList issueArguments(int days, const QString& request, const QString& certificate,
    const QString& configuration, const QStringList& options)
{
    // -infiles takes every argument after it: it comes last.
    return QStringList { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"),
               QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-days"), QString::number(days),
               QStringLiteral("-config"), configuration, QStringLiteral("-msie_hack") }
        + options + QStringList { QStringLiteral("-out"), certificate, QStringLiteral("-infiles"), request };
}

namespace {
// The copy OpenSSL writes into certificates/ is named by the canonical form of the serial, so the
// name is derived here rather than taken from the serial as passed.
QString certificateCopy(const QString& serial)
{
    return WorkFiles::issuedCertificate(QString::fromLatin1(CaDatabase::canonicalSerial(serial.toLatin1())));
}
} // namespace

CaTransaction::Files changedFiles(const QString& serial)
{
    return changedFiles(serial, QString::fromLatin1(WorkFiles::issuedCert));
}

CaTransaction::Files changedFiles(const QString& serial, const QString& certificate)
{
    CaTransaction::Files files = CaTransaction::openSslDatabase();
    files.copied << certificateCopy(serial);
    files.movedAside << certificate;
    return files;
}

QString check(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore,
    const QString& serial)
{
    return check(session, result, databaseBefore, serial, QString::fromLatin1(WorkFiles::issuedCert));
}

// The checks run in order and stop at the first problem. Later checks, such as comparing the two
// certificate copies, therefore only see a run that ended by itself and moved serial.txt and
// index.txt on by one.
QString check(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore,
    const QString& serial, const QString& certificate)
{
    QString problem = CaChecks::endedByItself(result);
    if (problem.isEmpty())
        problem = CaChecks::serialMovedOnByOne(
            serial.toLatin1(), CaChecks::contentOf(session, QString::fromLatin1(WorkFiles::serial)));
    if (problem.isEmpty())
        problem = CaChecks::oneLineAdded(
            databaseBefore, MappedFile(session.path(QString::fromLatin1(WorkFiles::index))).bytes(), serial.toLatin1());
    if (problem.isEmpty())
        problem = CaChecks::attributesWhole(session);
    if (problem.isEmpty())
        problem = CaChecks::readable(session, CaChecks::Kind::Certificate, certificateCopy(serial));
    if (problem.isEmpty())
        problem = CaChecks::sameContent(session, certificate, certificateCopy(serial));
    return problem;
}

} // namespace IssuanceRun
