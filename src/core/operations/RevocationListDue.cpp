/*
 * Decides whether the CA's revocation list should be signed again. It reads the list's lastUpdate
 * and nextUpdate through OpenSSL and reports the list due when the database changed after the list
 * file or when half the list's life has passed, with a sentence saying why. A missing list is due,
 * and a list that cannot be read throws a Failure.
 */
#include "core/operations/RevocationListDue.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/openssl/OpenSsl.h"

#include <QFileInfo>
#include <QLocale>

namespace RevocationListDue
{

namespace
{

// "Dec 14 02:00:00 2026 GMT", as openssl prints a list's times (a day below 10 padded with a blank).
QDateTime listTime(const QByteArray& output, const QByteArray& key)
{
    // Only the first line that starts with key= counts. With none, the result is an invalid
    // QDateTime, which check() treats as unreadable.
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith(key + '='))
            continue;
        // simplified() folds the padding blank of a one-digit day into a single space, so the day
        // matches the "d" format.
        const QString text = QString::fromLatin1(line.mid(key.size() + 1)).simplified().remove(QStringLiteral(" GMT"));
        // The C locale parses the English month abbreviation whatever the user's locale. The time
        // is then marked UTC, since the GMT suffix was removed before parsing.
        QDateTime time = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy"));
        time.setTimeSpec(Qt::UTC);
        return time;
    }
    return {};
}

} // namespace

Check check(const Session& session, const QDateTime& now)
{
    const QString list = session.path(QString::fromLatin1(WorkFiles::crl));
    const QFileInfo listFile(list);
    if (!listFile.exists())
        return { true, QStringLiteral("The CA has no revocation list yet."), {}, {} };
    const ProcessResult read = OpenSsl::run(session,
        { QStringLiteral("crl"), QStringLiteral("-in"), QString::fromLatin1(WorkFiles::crl), QStringLiteral("-noout"),
            QStringLiteral("-lastupdate"), QStringLiteral("-nextupdate") });
    Check check;
    check.lastUpdate = listTime(read.output, "lastUpdate");
    check.nextUpdate = listTime(read.output, "nextUpdate");
    if (!read.succeeded() || !check.lastUpdate.isValid() || !check.nextUpdate.isValid())
        throw Failure(QStringLiteral("The revocation list %1 cannot be read: %2").arg(list, read.failureDetail()));
    // The midpoint of the list's life: e.g. a list updated at hour 0 whose next update is 48 hours
    // later is due from hour 24.
    const QDateTime halfLife = check.lastUpdate.addSecs(check.lastUpdate.secsTo(check.nextUpdate) / 2);
    const QFileInfo database(session.path(QString::fromLatin1(WorkFiles::index)));
    // The database test comes first, so a changed database gives its reason even when the list is
    // also past half its life.
    if (database.exists() && database.lastModified() > listFile.lastModified()) {
        check.due = true;
        check.why = QStringLiteral("The CA database changed after the revocation list was signed.");
    } else if (now >= halfLife) {
        check.due = true;
        check.why = QStringLiteral("Half the life of the revocation list has passed (it ends %1 UTC).")
                        .arg(check.nextUpdate.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    } else {
        check.why = QStringLiteral("The revocation list is not due: it ends %1 UTC, and is signed again from %2 UTC.")
                        .arg(check.nextUpdate.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                            halfLife.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    return check;
}

} // namespace RevocationListDue
