// The expiry notice's words: which certificates, how many, the first names, the CA certificate.
#include "core/database/CertificateListModel.h"
#include "core/database/ExpiryNotice.h"
#include "support/TestFolder.h"

#include <QtTest>

namespace
{

// Every end date in the rows and in compose is counted from this one fixed instant, so the day
// counts in the expected texts stay the same from run to run.
const QDateTime now(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);

// This builds one line of an OpenSSL index.txt: status letter, end time, revocation field, serial,
// file name field and subject, separated by tabs and ending in LF.
QByteArray line(char status, int daysFromNow, const QByteArray& serial, const QByteArray& subject)
{
    const QByteArray end = now.addDays(daysFromNow).toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1();
    // Only 'R' lines get a revocation time, one day before now, with a reason; all other lines
    // leave that field empty.
    const QByteArray revoked = status == 'R'
        ? now.addDays(-1).toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1() + ",keyCompromise"
        : QByteArray();
    return status + QByteArray("\t") + end + "\t" + revoked + "\t" + serial + "\tunknown\t" + subject + "\n";
}

} // namespace

class TestExpiryNotice : public QObject
{
    Q_OBJECT

private slots:
    void compose_data();
    void compose();
};

// The CA column gives the CA certificate's end in days from now. The days column is the warning
// window for ordinary certificates.
void TestExpiryNotice::compose_data()
{
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<int>("caDaysLeft"); // 0: no CA certificate
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");

    // Left out whatever its end: revoked, expired (the letter V all the same), suspended, beyond.
    const QByteArray others = line('R', 3, "10", "/CN=revoked") + line('V', -1, "11", "/CN=ended")
        + line('E', -9, "12", "/CN=expired") + line('S', 4, "13", "/CN=suspended") + line('V', 31, "14", "/CN=later");
    // None of these counts. Revoked, expired and suspended certificates are left out; the 'V' that
    // ended a day ago is past, and the one ending in 31 days lies outside a 30-day window.
    QTest::newRow("nothing") << others << 400 << 30 << 0 << QString() << QString();
    // The name shown is the common name taken from the subject, not the whole subject.
    QTest::newRow("one") << others + line('V', 10, "01", "/C=GB/O=Org/CN=www.example") << 400 << 30 << 1
                         << QStringLiteral("Tessaro: 1 certificate ends soon")
                         << QStringLiteral("1 certificate ends within 30 days: www.example.");
    // The certificates are sorted by end, soonest first: a (2 days), the subject without a common
    // name (5), c (9). Then d (20) and e (29) are folded into "and 2 more". A subject without a CN
    // is shown whole.
    QTest::newRow("first three, soonest first")
        << line('V', 20, "01", "/CN=d") + line('V', 2, "02", "/CN=a") + others + line('V', 29, "03", "/CN=e")
            + line('V', 5, "04", "/O=No common name") + line('V', 9, "05", "/CN=c")
        << 400 << 30 << 5 << QStringLiteral("Tessaro: 5 certificates end soon")
        << QStringLiteral("5 certificates end within 30 days: a, /O=No common name, c and 2 more.");
    // With a one-day window, neither the certificate ending two days from now nor the one ending
    // exactly at now is counted.
    QTest::newRow("within one day") << line('V', 2, "01", "/CN=a") + line('V', 0, "02", "/CN=b") << 400 << 1 << 0
                                    << QString() << QString();
    // The CA is reported even though its 60 days exceed the 30-day window. Both CA rows name 90
    // days, whatever window is passed in.
    QTest::newRow("the CA certificate") << others << 60 << 30 << 0
                                        << QStringLiteral("Tessaro: the CA certificate ends soon")
                                        << QStringLiteral("The CA certificate ends on 2030-03-02, within 90 days.");
    // A CA end two days in the past gives the "ended" wording with a request to create a new one.
    // An empty database still gives a count of 0.
    QTest::newRow("the CA certificate ended")
        << QByteArray() << -2 << 30 << 0 << QStringLiteral("Tessaro: the CA certificate ends soon")
        << QStringLiteral("The CA certificate ended on 2029-12-30: create a new "
                          "one.");
    // When both apply, the body puts the certificate sentence first and the CA sentence second, on
    // separate lines, and the summary mentions both.
    QTest::newRow("both") << line('V', 3, "01", "/CN=a") << 90 << 60 << 1
                          << QStringLiteral("Tessaro: certificates and the CA certificate end soon")
                          << QStringLiteral("1 certificate ends within 60 days: a.\nThe CA certificate ends on "
                                            "2030-04-01, within 90 days.");
}

void TestExpiryNotice::compose()
{
    QFETCH(QByteArray, database);
    QFETCH(int, caDaysLeft);
    QFETCH(int, days);
    QFETCH(int, count);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // The list is loaded from a real index.txt file, so these rows also exercise the parsing in
    // CertificateListModel.
    const TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), database);
    CertificateListModel list;
    list.load(folder.path(QStringLiteral("index.txt")), now);
    const ExpiryNotice::Notice notice
        = ExpiryNotice::compose(list, caDaysLeft == 0 ? QDateTime() : now.addDays(caDaysLeft), now, days);
    QCOMPARE(notice.count, count);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
    // isEmpty must agree with an empty summary, so callers can skip showing the notice.
    QCOMPARE(notice.isEmpty(), summary.isEmpty());
}

QTEST_GUILESS_MAIN(TestExpiryNotice)
#include "tst_expirynotice.moc"
