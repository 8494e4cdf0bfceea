// The window's History (File menu): the journal as a table with a filter box; a journal found cut
// short or edited is said at start.
#include "support/Controls.h"
#include "core/safety/Journal.h"
#include "gui/HistoryWindow.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// Two checks of the journal as the user sees it: the History window's table and filter over real
// entries, and the warning start-up shows when journal.jsonl no longer matches what was written.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void tableAndFilter();
    void brokenJournalSaidAtStart_data();
    void brokenJournalSaidAtStart();
};

void TestHistory::tableAndFilter()
{
    GuiFixture f;
    TestCa::create(f.folder);
    const QString serial = TestCa::issue(f.folder, QStringLiteral("www.example.test"));
    f.session.face = QStringLiteral("window");
    f.startWithPassword();
    f.main.ca().repairInterrupted();
    // After the journal's start, this makes two more entries: a revocation done, and one of 7F
    // that is refused.
    QVERIFY(f.main.ca().revoke(serial, QStringLiteral("superseded")).done());
    QCOMPARE(f.main.ca().revoke(QStringLiteral("7F"), QStringLiteral("superseded")).status, Outcome::Status::Refused);

    QCOMPARE(control<QAction>(f.main, "historyAction")->text(), QStringLiteral("History"));
    control<QAction>(f.main, "historyAction")->trigger();
    HistoryWindow* history = shownWindow<HistoryWindow>();
    QVERIFY(history);
    QCOMPARE(history->windowTitle(), QStringLiteral("History - Tessaro"));
    QStringList headers;
    for (int column = 0; column < history->table->model()->columnCount(); ++column)
        headers << history->table->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList { "Time (UTC)", "Face", "Operation", "Serials", "Outcome", "Message" }));
    // Three rows in the order written: the journal start, the revocation done, then the one
    // refused.
    QCOMPARE(history->shownRows(), 3);
    QCOMPARE(history->countLabel->text(), QStringLiteral("3 of 3 entries"));
    QCOMPARE(history->text(0, 2), QStringLiteral("journal start"));
    QCOMPARE(history->text(1, 1), QStringLiteral("window"));
    QCOMPARE(history->text(1, 2), QStringLiteral("revocation"));
    QCOMPARE(history->text(1, 3), serial);
    QCOMPARE(history->text(1, 4), QStringLiteral("done"));
    QCOMPARE(history->text(1, 5), QStringLiteral("Certificate n. %1 revoked.").arg(serial));
    QCOMPARE(history->text(2, 4), QStringLiteral("refused"));
    QCOMPARE(history->text(2, 5), QStringLiteral("Select a listed valid certificate."));
    // The time column must parse with exactly this format; any other layout gives an invalid
    // QDateTime and fails here.
    const QDateTime time = QDateTime::fromString(history->text(1, 0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(time.isValid());

    // Any word of a row keeps it, whatever its case.
    QTest::keyClicks(history->filterBox, QStringLiteral("REFUSED"));
    QCOMPARE(history->shownRows(), 1);
    QCOMPARE(history->countLabel->text(), QStringLiteral("1 of 3 entries"));
    QCOMPARE(history->text(0, 5), QStringLiteral("Select a listed valid certificate."));
    history->filterBox->clear();
    // "revoked" appears only in the done row's message; neither "revocation" nor the refused row's
    // text contains it, so one row stays.
    QTest::keyClicks(history->filterBox, QStringLiteral("revoked"));
    QCOMPARE(history->shownRows(), 1);
    QCOMPARE(history->text(0, 2), QStringLiteral("revocation"));
    QTest::mouseClick(history->closeButton, Qt::LeftButton);
    QVERIFY(shownWindow<HistoryWindow>() == nullptr);
    // No message box was shown beyond those the fixture scripted.
    QCOMPARE(f.toolkit.unscripted().size(), 0);
}

void TestHistory::brokenJournalSaidAtStart_data()
{
    // An empty value leaves entry 2 as written, "-" removes it, and any other value replaces its
    // outcome "failed".
    QTest::addColumn<QByteArray>("lastEntry");
    QTest::addColumn<QString>("problem");
    QTest::newRow("whole") << QByteArray() << QString();
    QTest::newRow("edited") << QByteArray("done")
                            << "Entry 2 differs from the one written: its SHA-256 is not the one kept in journal.head.";
    QTest::newRow("cut short") << QByteArray("-")
                               << "The journal ends at entry 1, but entry 2 was written: the end of the journal is "
                                  "missing.";
}

void TestHistory::brokenJournalSaidAtStart()
{
    QFETCH(QByteArray, lastEntry);
    QFETCH(QString, problem);
    GuiFixture f;
    f.main.ca().repairInterrupted();
    // An empty result means the append went through; this test relies on it to have a second entry
    // to spoil.
    QVERIFY(Journal::append(f.session, { QStringLiteral("test"), {}, {}, QStringLiteral("failed") }).isEmpty());
    QByteArrayList lines = f.folder.read(QStringLiteral("journal.jsonl")).split('\n');
    if (lastEntry == "-")
        lines.removeAt(1);
    else if (!lastEntry.isEmpty())
        lines[1].replace("failed", lastEntry);
    f.folder.write(QStringLiteral("journal.jsonl"), lines.join('\n'));
    f.main.start();
    if (problem.isEmpty()) {
        // A whole journal shows nothing at start.
        QCOMPARE(f.toolkit.shown().size(), 0);
        return;
    }
    QCOMPARE(f.toolkit.shown().size(), 1);
    QCOMPARE(f.toolkit.shown().first().text,
             QStringLiteral("The journal of this CA (journal.jsonl) is not as it was written: ") + problem);
    QCOMPARE(f.toolkit.shown().first().style, int(MsgBox::Warning));
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
