/*
 * Turns a loaded list into the desktop notice. compose walks every row and keeps the V lines whose
 * end date lies after now and no later than now + days. It sorts them soonest first, names the
 * first namesShown of them, and adds the CA certificate's end when that falls within caDays. It
 * then writes the body lines and a summary that matches which parts are present. forFolder loads
 * the session's index.txt, reads the CA certificate's end, then calls compose.
 */
#include "core/database/ExpiryNotice.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/database/CertificateEnd.h"
#include "core/database/CertificateListModel.h"
#include "core/database/ExpiryCheck.h"

#include <algorithm>
#include <vector>

namespace ExpiryNotice
{

namespace
{

QString day(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QString daysText(int days)
{
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

QString nameOf(const QString& subject)
{
    // The last /CN= wins. For "/C=GB/CN=a/OU=b", at is 5, start is 9 and the next slash is at 10,
    // giving "a"; when no slash follows, -1 takes the rest.
    const qsizetype at = subject.lastIndexOf(QLatin1String("/CN="));
    if (at < 0)
        return subject;
    const qsizetype start = at + 4;
    const qsizetype end = subject.indexOf(QLatin1Char('/'), start);
    return subject.mid(start, end < 0 ? -1 : end - start);
}

Notice compose(const CertificateListModel& list, const QDateTime& caEnd, const QDateTime& now, int days)
{
    // The list's own judgement: a valid line whose end date has not passed now, and has at now + days.
    const ExpiryCheck ended(now);
    const ExpiryCheck soon(now.addDays(days));
    const QByteArrayView content = list.content();
    struct Ending {
        int row;
        QByteArrayView end;
    };
    std::vector<Ending> ending;
    for (int row = 0; row < list.count(); ++row) {
        const CertificateListModel::Row& pieces = list.rows()[size_t(row)];
        // Only V lines count; revoked and suspended rows are skipped here.
        if (content.at(pieces.lineStart) != 'V')
            continue;
        const QByteArrayView end
            = ExpiryCheck::endDateOf(content.sliced(pieces.lineStart, pieces.serialStart - pieces.lineStart));
        // hasPassed includes its own moment, so a certificate ending exactly now is left out as
        // ended, and one ending exactly at now + days is kept.
        if (!ended.hasPassed(end) && soon.hasPassed(end))
            ending.push_back({ row, end });
    }
    // Compared as parsed times because the two-digit and four-digit year forms may both occur; the
    // stable sort keeps file order among equal end dates.
    std::stable_sort(ending.begin(), ending.end(), [](const Ending& a, const Ending& b) {
        return ExpiryCheck::timeOf(a.end) < ExpiryCheck::timeOf(b.end);
    });

    Notice notice;
    notice.count = int(ending.size());
    const QString subjectLabel = QStringLiteral("   Subject: ");
    for (size_t i = 0; i < ending.size() && i < size_t(namesShown); ++i) {
        const QString row = list.rowText(ending[i].row);
        const qsizetype at = row.indexOf(subjectLabel);
        // A row without the subject label gives an empty subject, and so an empty name.
        notice.names.append(nameOf(at < 0 ? QString() : row.mid(at + subjectLabel.size())));
    }
    // Also true for a CA certificate that has already ended, which the wording below then reports
    // as past.
    if (caEnd.isValid() && caEnd <= now.addDays(caDays))
        notice.caEnd = caEnd;

    QStringList lines;
    if (notice.count > 0) {
        QString names = notice.names.join(QStringLiteral(", "));
        // With a count of 5 and three names, this reads "a, b, c and 2 more".
        if (notice.count > notice.names.size())
            names += QStringLiteral(" and %1 more").arg(notice.count - notice.names.size());
        lines << QStringLiteral("%1: %2.").arg(
            notice.count == 1 ? QStringLiteral("1 certificate ends within %1").arg(daysText(days))
                              : QStringLiteral("%1 certificates end within %2").arg(notice.count).arg(daysText(days)),
            names);
    }
    if (notice.caEnd.isValid())
        lines << (notice.caEnd <= now
                      ? QStringLiteral("The CA certificate ended on %1: create a new one.").arg(day(notice.caEnd))
                      : QStringLiteral("The CA certificate ends on %1, within %2 days.")
                            .arg(day(notice.caEnd))
                            .arg(caDays));
    // Nothing to say: summary stays empty, so isEmpty() reports true.
    if (lines.isEmpty())
        return notice;
    if (notice.count > 0 && notice.caEnd.isValid())
        notice.summary = QStringLiteral("Tessaro: certificates and the CA certificate end soon");
    else if (notice.count > 0)
        notice.summary = notice.count == 1 ? QStringLiteral("Tessaro: 1 certificate ends soon")
                                           : QStringLiteral("Tessaro: %1 certificates end soon").arg(notice.count);
    else
        notice.summary = QStringLiteral("Tessaro: the CA certificate ends soon");
    notice.body = lines.join(QLatin1Char('\n'));
    return notice;
}

Notice forFolder(const Session& session, const QDateTime& now, int days)
{
    CertificateListModel list;
    list.load(session.path(QString::fromLatin1(WorkFiles::index)), now);
    return compose(list, CertificateEnd::ofFile(session.path(QString::fromLatin1(WorkFiles::caCert))), now, days);
}

} // namespace ExpiryNotice
