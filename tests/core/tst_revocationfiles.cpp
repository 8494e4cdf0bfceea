// Revocation reasons and the archive of revocation lists.
#include "core/Session.h"
#include "core/operations/Revocation.h"
#include "core/operations/RevocationReasons.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTest>

class TestRevocationFiles : public QObject {
    Q_OBJECT

private slots:
    void reasonWords_data();
    void reasonWords();
    void codesOfNoReason();
    void archiveStamp_data();
    void archiveStamp();
    void archiveCopiesTheCurrentList();
    void noCurrentListNoArchive();
};

void TestRevocationFiles::reasonWords_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("openSslWord"); // tessaro-cli's
    QTest::addColumn<bool>("fromAcme"); // an ACME client may give its code
    struct Row {
        const char* item;
        const char* word;
        const char* openSslWord;
        bool fromAcme;
    };
    // Eight reasons in list order; code 7 is not listed, so from removeFromCRL on the position (7)
    // differs from the code (8).
    const Row reasons[] = {
        { "unspecified  (0)", "unspecified", "unspecified", true },
        { "keyCompromise  (1)", "keyCompromise", "keyCompromise", true },
        { "cACompromise  (2)", "cACompromise", "CACompromise", false },
        { "affiliationChanged  (3)", "affiliationChanged", "affiliationChanged", true },
        { "superseded  (4)", "superseded", "superseded", true },
        { "cessationOfOperation  (5)", "cessationOfOperation", "cessationOfOperation", true },
        { "certificateHold  (6)", "certificateHold", "certificateHold", false },
        { "removeFromCRL  (8)", "removeFromCRL", "removeFromCRL", false },
    };
    // The position is the row index, so it is also the index into reasonItems() and
    // openSslWords().
    int position = 0;
    for (const Row& row : reasons)
        QTest::newRow(row.word) << position++ << QString::fromLatin1(row.item) << QString::fromLatin1(row.word)
                                << QString::fromLatin1(row.openSslWord) << row.fromAcme;
}

void TestRevocationFiles::reasonWords()
{
    QFETCH(int, position);
    QFETCH(QString, item);
    QFETCH(QString, word);
    QFETCH(QString, openSslWord);
    QFETCH(bool, fromAcme);
    QCOMPARE(Revocation::reasonItems().size(), 8);
    QCOMPARE(Revocation::reasonItems().at(position), item);
    QCOMPARE(Revocation::reasonWord(item), word);
    // The openssl ca command reads the password from stdin, uses the configuration path relative
    // to the CA folder, builds the certificate path from the serial and puts the reason word last.
    QCOMPARE(Revocation::revokeArguments(QStringLiteral("0A"), word),
        (QStringList { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-passin"), QStringLiteral("stdin"),
            QStringLiteral("-config"), QStringLiteral("configurations/openssl_ca.conf"), QStringLiteral("-revoke"),
            QStringLiteral("certificates/0A.pem"), QStringLiteral("-crl_reason"), word }));
    QCOMPARE(RevocationReasons::openSslWords().at(position), openSslWord);
    // The code is read from the item text: for "superseded  (4)" the part after '(' is "4)", and
    // dropping the ")" leaves 4.
    const int code = item.section(QLatin1Char('('), 1).chopped(1).toInt();
    // acmeWord maps only the codes an ACME client may send, to the openssl spelling, and gives
    // nullopt for the rest.
    QCOMPARE(RevocationReasons::acmeWord(code), fromAcme ? std::optional(openSslWord) : std::nullopt);
}

void TestRevocationFiles::codesOfNoReason()
{
    // Codes outside the list (-1, 9 and 10) and the unused 7 all give nullopt.
    for (const int code : { -1, 7, 9, 10 })
        QCOMPARE(RevocationReasons::acmeWord(code), std::nullopt);
}

void TestRevocationFiles::archiveStamp_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("stamp");
    // The stamp is year-month-day, an underscore, then hours, minutes and seconds joined by
    // underscores, each padded to two digits: always 19 characters.
    QTest::newRow("afternoon") << QDateTime(QDate(2006, 11, 24), QTime(14, 5, 9)) << QStringLiteral("2006-11-24_14_05_09");
    QTest::newRow("leading zeros") << QDateTime(QDate(2007, 2, 3), QTime(9, 7, 5)) << QStringLiteral("2007-02-03_09_07_05");
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << QStringLiteral("2024-01-01_00_00_00");
    QTest::newRow("last second of the year") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))
                                             << QStringLiteral("2023-12-31_23_59_59");
    // 10:11:12 must come out as _10_11_12, with the minutes taken from the time and not the month.
    QTest::newRow("minutes are not months") << QDateTime(QDate(2010, 3, 4), QTime(10, 11, 12))
                                            << QStringLiteral("2010-03-04_10_11_12");
}

void TestRevocationFiles::archiveStamp()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, stamp);
    QCOMPARE(Revocation::archiveStamp(moment), stamp);
    QCOMPARE(stamp.size(), 19);
    // The archive name puts the stamp between "revocations/crl_" and ".crl".
    QCOMPARE(Revocation::archiveName(moment), QStringLiteral("revocations/crl_") + stamp + QStringLiteral(".crl"));
}

void TestRevocationFiles::archiveCopiesTheCurrentList()
{
    TestFolder folder;
    folder.write(QStringLiteral("revocationslist.crl"), "the current list\n");
    // An archive of the same second already exists and is longer than the new content, so any
    // leftover tail of a partial overwrite would show in the comparison below.
    folder.write(QStringLiteral("revocations/crl_2007-02-03_09_07_05.crl"), "an older copy of the same second, longer\n");
    const Session session(folder.root());
    const Result<bool> archived = Revocation::archiveCurrentList(session, QDateTime(QDate(2007, 2, 3), QTime(9, 7, 5)));
    QCOMPARE(archived.valueOr(false), true);
    QCOMPARE(folder.read(QStringLiteral("revocations/crl_2007-02-03_09_07_05.crl")), QByteArray("the current list\n"));
    // The current list stays where it was: archiving copies it, it does not move it.
    QCOMPARE(folder.read(QStringLiteral("revocationslist.crl")), QByteArray("the current list\n"));
}

void TestRevocationFiles::noCurrentListNoArchive()
{
    TestFolder folder;
    // Only the archive folder exists; there is no current list to copy.
    QDir().mkpath(folder.path(QStringLiteral("revocations")));
    const Session session(folder.root());
    const Result<bool> archived = Revocation::archiveCurrentList(session, QDateTime(QDate(2007, 2, 3), QTime(9, 7, 5)));
    QVERIFY(archived.ok());
    // A missing current list is not an error: the result is ok with false, and nothing is written
    // into the archive folder.
    QCOMPARE(*archived, false);
    QVERIFY(QDir(folder.path(QStringLiteral("revocations"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestRevocationFiles)
#include "tst_revocationfiles.moc"
