// The CA's journal: an entry for each operation, a hash chain that shows an edit or a cut, and the
// start of a journal for a CA that predates it.
#include "core/WorkFolder.h"
#include "core/config/ConfLoad.h"
#include "core/config/KeyTypes.h"
#include "core/safety/Journal.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace
{

// Later checks search the journal file for this text to show it never appears there.
const QString password = QStringLiteral("journal secret");

// A CA made without Tessaro, with one certificate, then three operations of the core: an issuance, a
// revocation, a refused revocation.
void runOperations(TestFolder& folder, TestAuthority& a, QString& issued)
{
    // The issuance is prepared for the Server kind before it is made, in that order.
    QVERIFY(a.ca.prepareIssuance(QStringLiteral("Server")).done());
    const Outcome issuance = a.ca.issueCertificate({ QStringLiteral("Server"), 30 });
    QVERIFY2(issuance.done(), qPrintable(issuance.message + issuance.details));
    // The serial is handed back so callers can match it against the journal's records.
    issued = issuance.serial;
    QVERIFY(a.ca.revoke(issued, QStringLiteral("keyCompromise")).done());
    // The CA never issued 7F, so this revocation is refused. It still adds an entry, the fourth in
    // entriesOfOperations.
    QCOMPARE(a.ca.revoke(QStringLiteral("7F"), QStringLiteral("keyCompromise")).status, Outcome::Status::Refused);
    Q_UNUSED(folder);
}

// The file ends with '\n', so split leaves an empty last element, which is dropped here. An empty
// file yields an empty list.
QByteArrayList journalLines(const TestFolder& folder)
{
    QByteArrayList lines = folder.read(QStringLiteral("journal.jsonl")).split('\n');
    lines.removeLast();
    return lines;
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void entriesOfOperations();
    void configurationSavesAreJournaled();
    void changesShow_data();
    void changesShow();
    void interruptedAppendIsWhole();
    void cutIsKeptInTheChain();
    void readSinceReadsFromTheEnd_data();
    void readSinceReadsFromTheEnd();
};

// The journal gets four entries: a start entry written because the CA predates it, then one each
// for the issuance, the revocation and the refused revocation.
void TestJournal::entriesOfOperations()
{
    TestFolder folder;
    TestCa::create(folder, password);
    TestCa::issue(folder, QStringLiteral("before.example.test"), password);
    // index.txt is read before TestAuthority is built, so its hash is of the database as found,
    // the one the start entry must quote.
    const QByteArray database = folder.read(QStringLiteral("index.txt"));
    TestAuthority a(folder, password);
    a.session.face = QStringLiteral("test face");
    QString issued;
    runOperations(folder, a, issued);

    const QList<Journal::Record> records = Journal::read(folder.root());
    QCOMPARE(records.size(), 4);
    // The CA predates the journal: its first entry records the database as it was found.
    QCOMPARE(records.at(0).operation, QStringLiteral("journal start"));
    QCOMPARE(records.at(0).message,
             QStringLiteral("The journal starts here. index.txt held 1 lines, SHA-256 %1.")
                 .arg(QString::fromLatin1(QCryptographicHash::hash(database, QCryptographicHash::Sha256).toHex())));
    QCOMPARE(records.at(1).operation, QStringLiteral("certificate issuance"));
    QCOMPARE(records.at(1).outcome, QStringLiteral("done"));
    QCOMPARE(records.at(1).serials, QStringList { issued });
    QCOMPARE(records.at(1).face, QStringLiteral("test face"));
    QVERIFY(records.at(1).subject.contains(QStringLiteral("before.example.test")));
    QCOMPARE(records.at(2).operation, QStringLiteral("revocation"));
    QCOMPARE(records.at(2).message, QStringLiteral("Certificate n. %1 revoked.").arg(issued));
    QCOMPARE(records.at(3).outcome, QStringLiteral("refused"));
    QCOMPARE(records.at(3).message, QStringLiteral("Select a listed valid certificate."));
    // Every time is in UTC and within ten minutes of now.
    for (const Journal::Record& record : records) {
        QCOMPARE(record.time.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(record.time.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    }
    // Never a password or a key.
    const QByteArray journal = folder.read(QStringLiteral("journal.jsonl"));
    QVERIFY(!journal.contains(password.toUtf8()));
    QVERIFY(!journal.contains("PRIVATE KEY"));
    // Also decodes the whole file as Base64, so a key hidden in an encoded field would be caught
    // too.
    QVERIFY(!QByteArray::fromBase64(journal).contains("PRIVATE KEY"));
    const Journal::Verification verification = Journal::verify(folder.root());
    QVERIFY(verification.whole);
    // verify must find the chain unbroken across all four entries.
    QCOMPARE(Journal::verificationText(verification), QStringLiteral("The journal is whole: 4 entries."));
}

// The data windows' saves are changes like any other: each runs under the folder's lock and has its
// entry, done or refused.
void TestJournal::configurationSavesAreJournaled()
{
    // The journal ends with three records: the start entry, then one save that is done and one
    // that is refused.
    TestFolder folder;
    TestCa::create(folder, password);
    TestAuthority a(folder, password);
    SubjectFields fields;
    ConfLoad::load(a.session.confTable, a.session.path(QString::fromLatin1(WorkFiles::baseConf)), fields);
    fields.commonName = QStringLiteral("saved.example.test");
    // The first offered kind is rsa2048, by the order that TestKeyTypes::names checks.
    const KeyType keyType = KeyTypes::offered().constFirst();
    const Outcome saved = a.ca.saveCertificateData({ QStringLiteral("Server"), fields, keyType });
    QVERIFY(saved.done());
    QCOMPARE(saved.message, QStringLiteral("Configuration saved !"));
    QCOMPARE(saved.title, QStringLiteral("Save Configuration"));
    QVERIFY(folder.read(QStringLiteral("configurations/openssl_base.conf")).contains("saved.example.test"));
    // The common name is cleared, so the second save is refused as lacking a required field.
    fields.commonName.clear();
    const Outcome refused = a.ca.saveCertificateData({ QStringLiteral("Server"), fields, keyType });
    QCOMPARE(refused.status, Outcome::Status::Refused);
    QCOMPARE(refused.message, QStringLiteral("Please insert all the required fields !"));
    // The refused save leaves the name written by the first save in the file.
    QVERIFY(folder.read(QStringLiteral("configurations/openssl_base.conf")).contains("saved.example.test"));

    const QList<Journal::Record> records = Journal::read(folder.root());
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(1).operation, QStringLiteral("save of the certificate data"));
    QCOMPARE(records.at(1).outcome, QStringLiteral("done"));
    QCOMPARE(records.at(2).operation, QStringLiteral("save of the certificate data"));
    QCOMPARE(records.at(2).outcome, QStringLiteral("refused"));
}

// Each row names a change made to a four-entry journal and the exact problem verify must report.
void TestJournal::changesShow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem");
    QTest::newRow("an entry edited") << "edit"
                                     << "Entry 4 differs from the one written: the SHA-256 it records of the entry "
                                        "before it does not match (entry 3 or entry 4 was changed, or entries were "
                                        "removed between them).";
    QTest::newRow("the last entry edited") << "edit last"
                                           << "Entry 4 differs from the one written: its SHA-256 is not the one kept "
                                              "in journal.head.";
    QTest::newRow("cut short") << "cut"
                               << "The journal ends at entry 2, but entry 4 was written: the end of the journal is "
                                  "missing.";
    QTest::newRow("an entry removed") << "remove"
                                      << "Entry 3 differs from the one written: it carries the number 4.";
    QTest::newRow("the head removed") << "no head"
                                      << "journal.head, the second record of the last entry, is missing or "
                                         "unreadable: the journal's end cannot be checked.";
    QTest::newRow("the journal removed") << "no journal"
                                         << "journal.jsonl is missing, but its head records 4 entries.";
}

// Builds the four entries of runOperations, then alters the file. "edit" rewrites entry 3, so
// entry 4's recorded hash of its predecessor no longer matches. "edit last" alters entry 4, which
// no entry follows, so only journal.head can show it. "cut" keeps two entries while the head says
// four. "remove" drops entry 3, leaving entry 4 in third place.
void TestJournal::changesShow()
{
    QFETCH(QString, change);
    QFETCH(QString, problem);
    TestFolder folder;
    TestCa::create(folder, password);
    TestCa::issue(folder, QStringLiteral("before.example.test"), password);
    TestAuthority a(folder, password);
    QString issued;
    runOperations(folder, a, issued);
    QByteArrayList lines = journalLines(folder);
    QCOMPARE(lines.size(), 4);
    if (change == QLatin1String("edit"))
        lines[2].replace("keyCompromise", "superseded").replace("revoked.", "revoked!");
    else if (change == QLatin1String("edit last"))
        lines[3].replace("refused", "done");
    else if (change == QLatin1String("cut"))
        lines = lines.mid(0, 2);
    else if (change == QLatin1String("remove"))
        lines.removeAt(2);
    // When a file is removed, the lines are not written back. Every other change rewrites
    // journal.jsonl with a final line end.
    if (change == QLatin1String("no head"))
        folder.remove(QStringLiteral("journal.head"));
    else if (change == QLatin1String("no journal"))
        folder.remove(QStringLiteral("journal.jsonl"));
    else
        folder.write(QStringLiteral("journal.jsonl"), lines.join('\n') + '\n');
    const Journal::Verification verification = Journal::verify(folder.root());
    QVERIFY(!verification.whole);
    QCOMPARE(verification.problem, problem);
}

// Checks both ways an append can be interrupted: the head lagging the file by one entry, and a
// half-written last line.
void TestJournal::interruptedAppendIsWhole()
{
    TestFolder folder;
    TestCa::create(folder, password);
    TestCa::issue(folder, QStringLiteral("before.example.test"), password);
    TestAuthority a(folder, password);
    QString issued;
    runOperations(folder, a, issued);
    // The head and the file are saved as they stand after four entries, to rebuild the interrupted
    // states below.
    const QByteArray head = folder.read(QStringLiteral("journal.head"));
    const QByteArray journal = folder.read(QStringLiteral("journal.jsonl"));
    // The power went after an entry was flushed, before the head was written: the entry chains.
    QVERIFY(Journal::append(a.session, { QStringLiteral("test"), {}, {}, QStringLiteral("done") }).isEmpty());
    // Restoring the old head leaves the file one entry past its head, and verify still finds the
    // journal whole.
    folder.write(QStringLiteral("journal.head"), head);
    QVERIFY(Journal::verify(folder.root()).whole);
    // ... or while the entry was being written: the part never counted, and goes at the next append.
    folder.write(QStringLiteral("journal.jsonl"), journal + "{\"face\":\"core\",\"mess");
    QCOMPARE(Journal::verify(folder.root()).problem,
             QStringLiteral("Entry 5 is cut short: the journal ends inside it."));
    // The next append replaces the fragment, so the chain reads as five whole entries.
    QVERIFY(Journal::append(a.session, { QStringLiteral("test"), {}, {}, QStringLiteral("done") }).isEmpty());
    QCOMPARE(Journal::verificationText(Journal::verify(folder.root())),
             QStringLiteral("The journal is whole: 5 entries."));
}

// Entries 3 and 4 are removed, then a new operation runs. Its entry carries a "break" key, and
// verify keeps reporting the cut, so later appends do not hide it.
void TestJournal::cutIsKeptInTheChain()
{
    TestFolder folder;
    TestCa::create(folder, password);
    TestCa::issue(folder, QStringLiteral("before.example.test"), password);
    TestAuthority a(folder, password);
    QString issued;
    runOperations(folder, a, issued);
    // Entries removed from the end, then an operation: its entry records the cut, which stays visible.
    folder.write(QStringLiteral("journal.jsonl"), journalLines(folder).mid(0, 2).join('\n') + '\n');
    QVERIFY(a.ca.issueRevocationList().done());
    const QList<Journal::Record> records = Journal::read(folder.root());
    // Two kept entries plus the revocation list's entry make three.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.last().operation, QStringLiteral("new revocation list"));
    QVERIFY(QJsonDocument::fromJson(records.last().line).object().contains(QStringLiteral("break")));
    QVERIFY(Journal::verify(folder.root())
                .problem.startsWith(QStringLiteral(
                    "Entry 3 records that the journal was found cut short or changed before it: the journal ended at "
                    "entry 2, but its head records entry 4")));
}

// Entry n is timed 60 × n seconds after the start, so since is both a number and a time. 601 lies
// beyond the last whole entry.
void TestJournal::readSinceReadsFromTheEnd_data()
{
    QTest::addColumn<int>("since"); // the number of the first entry wanted
    QTest::newRow("all") << 1;
    QTest::newRow("across blocks") << 150;
    QTest::newRow("last") << 600;
    QTest::newRow("none") << 601;
}

// The journal is written directly, with no hash chain or head. That is about 3 MB of compact JSON
// lines plus a trailing fragment with no line end, which must not be returned.
void TestJournal::readSinceReadsFromTheEnd()
{
    QFETCH(int, since);
    // 600 entries of 5 KB, a minute apart, over several of the blocks it reads; a last entry cut short.
    TestFolder folder;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QByteArray journal;
    for (int n = 1; n <= 600; ++n)
        journal += QJsonDocument(
                       QJsonObject { { QStringLiteral("n"), n },
                                     { QStringLiteral("time"), start.addSecs(60 * n).toString(Qt::ISODateWithMs) },
                                     { QStringLiteral("face"), QStringLiteral("test") },
                                     { QStringLiteral("message"), QString(5000, QLatin1Char('x')) } })
                       .toJson(QJsonDocument::Compact)
            + '\n';
    folder.write(QStringLiteral("journal.jsonl"), journal + "{\"n\":601,\"time\":\"2027");

    // Asks for entries from the time of entry since onward. The expected list below runs newest
    // first, from 600 down to since.
    const QList<Journal::Record> records = Journal::readSince(folder.root(), start.addSecs(60 * since));
    QList<qint64> numbers;
    for (const Journal::Record& record : records)
        numbers << record.number;
    QList<qint64> expected;
    for (qint64 n = 600; n >= since; --n)
        expected << n;
    QCOMPARE(numbers, expected);
    if (!records.isEmpty())
        QCOMPARE(records.constLast().line, journal.split('\n').at(since - 1));
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
