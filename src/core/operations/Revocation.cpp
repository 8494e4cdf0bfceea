/*
 * Supplies what a revocation and a new CRL need: OpenSSL ca argument lists, the archive naming,
 * the file sets a CaTransaction saves, and the checks run afterwards. Each check function runs its
 * checks in order and stops at the first problem, returning its text, or an empty string when all
 * pass.
 */
#include "core/operations/Revocation.h"

#include "core/operations/RevocationReasons.h"
#include "core/safety/CaChecks.h"
#include "core/database/MappedFile.h"
#include "core/Session.h"
#include "core/WorkFolder.h"

#include <QFile>

namespace Revocation {

QStringList reasonItems() { return RevocationReasons::listItems(); }

QString reasonWord(const QString& item)
{
    // E.g. "keyCompromise  (the key was stolen)" gives "keyCompromise"; an item without two blanks
    // is used whole, trimmed.
    const qsizetype twoBlanks = item.indexOf(QLatin1String("  "));
    return (twoBlanks < 0 ? item : item.left(twoBlanks)).trimmed();
}

QStringList revokeArguments(const QString& serial, const QString& reasonWord)
{
    // -batch lets OpenSSL revoke without asking for confirmation; the CA key's password comes on
    // standard input.
    return { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-passin"), QStringLiteral("stdin"),
        QStringLiteral("-config"), QString::fromLatin1(WorkFiles::caConf), QStringLiteral("-revoke"),
        WorkFiles::issuedCertificate(serial), QStringLiteral("-crl_reason"), reasonWord };
}

QStringList newListArguments()
{
    return { QStringLiteral("ca"), QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-config"),
        QString::fromLatin1(WorkFiles::caConf), QStringLiteral("-gencrl"), QStringLiteral("-out"),
        QString::fromLatin1(WorkFiles::crl) };
}

QString archiveStamp(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Each part is padded with zeros to a fixed width, so stamps from four-digit years sort as
    // text in time order.
    return QStringLiteral("%1-%2-%3_%4_%5_%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString archiveName(const QDateTime& moment)
{
    return WorkFiles::archivedList(archiveStamp(moment));
}

Result<bool> archiveCurrentList(const Session& session, const QDateTime& moment)
{
    QFile current(session.path(QString::fromLatin1(WorkFiles::crl)));
    if (!current.exists())
        return false;
    const QString archive = session.path(archiveName(moment));
    // An archive already named for this second is removed first, since QFile::copy does not
    // overwrite an existing file.
    QFile::remove(archive);
    if (!current.copy(archive))
        return Fault { current.errorString() };
    return true;
}

CaTransaction::Files revocationFiles() { return CaTransaction::openSslDatabase(); }

QString checkRevoked(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore,
    QByteArrayView databaseAfter, const QString& serial, QByteArrayView* newLine)
{
    QString problem = CaChecks::endedByItself(result);
    if (problem.isEmpty())
        problem = CaChecks::lineRevoked(databaseBefore, databaseAfter, serial.toLatin1(), newLine);
    if (problem.isEmpty())
        problem = CaChecks::attributesWhole(session);
    return problem;
}

CaTransaction::Files newListFiles(const QDateTime& moment)
{
    CaTransaction::Files files = CaTransaction::openSslDatabase();
    // The archive and the CRL number files are saved as copies so the transaction can put them
    // back; the current list is moved aside instead.
    files.copied << archiveName(moment);
    // The CRL number, where the configuration keeps one (an imported CA's), with OpenSSL's new and old
    // versions of it.
    for (const char* suffix : { "", ".new", ".old" })
        files.copied << QStringLiteral("crlnumber.txt") + QLatin1String(suffix);
    files.movedAside << QString::fromLatin1(WorkFiles::crl);
    return files;
}

QString checkNewList(const Session& session, const ProcessResult& result, QByteArrayView databaseBefore)
{
    QString problem = CaChecks::endedByItself(result);
    if (problem.isEmpty())
        problem = CaChecks::unchanged(
            databaseBefore, MappedFile(session.path(QString::fromLatin1(WorkFiles::index))).bytes());
    if (problem.isEmpty())
        problem = CaChecks::readable(session, CaChecks::Kind::RevocationList, QString::fromLatin1(WorkFiles::crl));
    return problem;
}

} // namespace Revocation
