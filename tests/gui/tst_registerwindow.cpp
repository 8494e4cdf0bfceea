// The certificate list: selection, search and the viewers.
#include "support/Controls.h"
#include "core/config/SettingsFile.h"
#include "core/database/CertificateListModel.h"
#include "gui/CertificateListMarks.h"
#include "gui/CertificateViewer.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Builds one tab-separated index.txt row: status letter, the same fixed end date for every row, an
// empty revocation field, the serial, "unknown" and the subject, ending in a newline.
QByteArray line(const char* status, const char* serial, const char* subject)
{
    return QByteArray(status) + "\t491111000000Z\t\t" + serial + "\tunknown\t" + subject + "\n";
}

// Rows 0 to 3 carry serials "01", "0A", "0100" and "10000", with statuses V, V, R and E. The
// serials differ in length and case, so the tests can check that each one is taken from its row
// unchanged.
const QByteArray fourRows = line("V", "01", "/C=GB/O=Example/CN=Example Root CA") + line("V", "0A", "/CN=server.test")
    + line("R", "0100", "/CN=www.example.com") + line("E", "10000", "/CN=mail.test");

// Only visible top-level viewers are counted, so a viewer that has been closed and hidden drops
// out of the result.
QList<CertificateViewer*> shownViewers()
{
    QList<CertificateViewer*> viewers;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* viewer = qobject_cast<CertificateViewer*>(widget); viewer && viewer->isVisible())
            viewers.append(viewer);
    }
    return viewers;
}

// The exact text of every "Find next" box, with a CR LF between its two sentences.
const QString found = QStringLiteral("Certificate found !\r\nStop the search ?");
} // namespace

class TestRegisterWindow : public QObject {
    Q_OBJECT

private slots:
    void selectionFromRowTexts_data();
    void selectionFromRowTexts();
    void searchWalk_data();
    void searchWalk();
    void searchInAnEmptyList();
    void doubleClickViewsTheSelectedCertificate();
    void caCertificateViewer();
    void viewerSaysAMissingFile();
    void severalViewersAtOnce();
    void endDatesInSight();
    void caEndingSoonIsAnnounced();
    void renewal();
    void renewalRefusals();
};

void TestRegisterWindow::selectionFromRowTexts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("serial");
    QTest::newRow("01") << 0 << QStringLiteral("01");
    QTest::newRow("0A") << 1 << QStringLiteral("0A");
    QTest::newRow("0100") << 2 << QStringLiteral("0100");
    QTest::newRow("10000") << 3 << QStringLiteral("10000");
}

void TestRegisterWindow::selectionFromRowTexts()
{
    QFETCH(int, row);
    QFETCH(QString, serial);
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"), fourRows);
    f.main.start();
    // The second click is on another row, so a stale value from the first click would make the
    // comparison fail.
    f.clickRow(3 - row); // another row first: the values follow every selection
    f.clickRow(row);
    QCOMPARE(f.main.selection().serial, serial);
    QCOMPARE(f.main.selection().row, row);
    // Refilling the list keeps the values.
    QTest::mouseClick(control<QPushButton>(f.main, "updateListButton"), Qt::LeftButton);
    QCOMPARE(f.main.selection().serial, serial);
    QCOMPARE(f.main.selection().row, row);
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestRegisterWindow::searchWalk_data()
{
    QTest::addColumn<QString>("typed");
    // Answers are queued before the click. A Yes stops the search at that find, and a No moves on
    // to the next match.
    QTest::addColumn<QList<int>>("answers"); // to the "Find next" boxes, in order
    QTest::addColumn<int>("finds");
    QTest::addColumn<int>("selectedRow"); // -1: none
    QTest::addColumn<QString>("serial");

    // "example" matches row 0 ("Example" in the subject), so matching ignores case. It also
    // matches row 2. Yes at the first find leaves row 0 selected.
    QTest::newRow("example, stop at the first") << QStringLiteral("example") << QList<int> { MsgBox::Yes } << 1 << 0
                                                << QStringLiteral("01");
    // With No at both finds the selection stays on the last match, row 2, serial "0100". No box
    // follows the last No.
    QTest::newRow("example, No to every find") << QStringLiteral("example") << QList<int> { MsgBox::No, MsgBox::No }
                                               << 2 << 2 << QStringLiteral("0100");
    // "valid" matches rows 0 and 1 through their status text. No, then Yes, stops at row 1.
    QTest::newRow("valid, stop at the second") << QStringLiteral("valid") << QList<int> { MsgBox::No, MsgBox::Yes } << 2
                                               << 1 << QStringLiteral("0A");
    // Every row's text begins with "Serial N.:", so all four rows are found and the walk ends on
    // row 3.
    QTest::newRow("Serial, No to every find")
        << QStringLiteral("Serial") << QList<int> { MsgBox::No, MsgBox::No, MsgBox::No, MsgBox::No } << 4 << 3
        << QStringLiteral("10000");
    QTest::newRow("Cancel or empty finds the first row") << QString() << QList<int> { MsgBox::Yes } << 1 << 0
                                                         << QStringLiteral("01");
    // "EXPIRED" finds only row 3, whose index letter is E, so the search looks at the status as
    // shown in the row text.
    QTest::newRow("status of a long serial") << QStringLiteral("EXPIRED") << QList<int> { MsgBox::No } << 1 << 3
                                             << QStringLiteral("10000");
    // Without a match there is one information box, and no row is selected: the row is -1 and the
    // serial is empty.
    QTest::newRow("not found") << QStringLiteral("nowhere") << QList<int> {} << 0 << -1 << QString();
}

void TestRegisterWindow::searchWalk()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, answers);
    QFETCH(int, finds);
    QFETCH(int, selectedRow);
    QFETCH(QString, serial);
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"), fourRows);
    f.main.start();
    // Queued before the click; pendingAnswers() being 0 at the end checks that every queued answer
    // was used.
    f.toolkit.answerInput(typed);
    for (int answer : answers)
        f.toolkit.answerButton(answer);
    QTest::mouseClick(control<QPushButton>(f.main, "findButton"), Qt::LeftButton);

    const QList<ScriptedToolkit::Box> boxes = f.toolkit.shown();
    QCOMPARE(boxes.first().kind, ScriptedToolkit::Kind::Input);
    QCOMPARE(boxes.first().text, QStringLiteral("Insert a string, like the Common Name, to search:"));
    QCOMPARE(boxes.first().title, QStringLiteral("Find a certificates ..."));
    QCOMPARE(boxes.first().defaultText, QString());
    if (finds == 0) {
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("Certificate not found !"));
        QCOMPARE(boxes.last().style, int(MsgBox::Information));
        QCOMPARE(boxes.last().title, QStringLiteral("Not found"));
    } else {
        // One input box, then one "Find next" box per find.
        QCOMPARE(boxes.size(), 1 + finds); // No to every find ends without a further message
        for (qsizetype i = 1; i < boxes.size(); ++i) {
            QCOMPARE(boxes.at(i).text, found);
            QCOMPARE(boxes.at(i).style, MsgBox::YesNo | MsgBox::Information);
            QCOMPARE(boxes.at(i).title, QStringLiteral("Find next"));
        }
    }
    // With nothing selected, currentIndex() is invalid and its row() is -1, which matches the -1
    // in the data.
    QCOMPARE(control<QListView>(f.main, "certificateList")->currentIndex().row(), selectedRow);
    QCOMPARE(f.main.selection().serial, serial);
    QCOMPARE(f.main.selection().row, selectedRow);
    QVERIFY(f.toolkit.unscripted().isEmpty());
    QCOMPARE(f.toolkit.pendingAnswers(), 0);
}

// With no index.txt the list is empty, so even an empty search ends in "Certificate not found !"
// and selects nothing.
void TestRegisterWindow::searchInAnEmptyList()
{
    GuiFixture f;
    f.main.start();
    f.toolkit.answerInput(QString());
    QTest::mouseClick(control<QPushButton>(f.main, "findButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts().last(), QStringLiteral("Certificate not found !"));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Not found"));
    QCOMPARE(f.main.selection().serial, QString());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestRegisterWindow::doubleClickViewsTheSelectedCertificate()
{
    GuiFixture f;
    // TestCa::issue gives serials in order here: first.example.com is 01 and second.example.com is
    // 02.
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("first.example.com"));
    TestCa::issue(f.folder, QStringLiteral("second.example.com"));
    f.startWithPassword();
    // The index is taken before the double-click so the click can be aimed at the centre of row
    // 1's visual rectangle.
    const QModelIndex second = control<QListView>(f.main, "certificateList")->model()->index(1, 0);
    f.clickRow(1);
    QTest::mouseDClick(control<QListView>(f.main, "certificateList")->viewport(), Qt::LeftButton, {},
        control<QListView>(f.main, "certificateList")->visualRect(second).center());
    QCOMPARE(f.main.selection().serial, QStringLiteral("02"));
    const QList<CertificateViewer*> viewers = shownViewers();
    QCOMPARE(viewers.size(), 1);
    QCOMPARE(viewers.first()->fileName->text(), f.folder.path(QStringLiteral("certificates/02.pem")));
    const QString content = viewers.first()->content->toPlainText();
    // The viewer text begins with a summary (subject, serial, SHA-256 fingerprint) before the full
    // "Certificate:" dump.
    QVERIFY2(content.startsWith(QStringLiteral("Subject: CN=second.example.com")), qPrintable(content));
    QVERIFY(content.contains(QStringLiteral("\nSerial number: 02\n")));
    QVERIFY(content.contains(QStringLiteral("\nSHA-256 fingerprint: ")));
    QVERIFY(content.contains(QStringLiteral("\nCertificate:\n    Data:\n")));
    QVERIFY(f.main.isVisible());
    QVERIFY(f.toolkit.shown().isEmpty());
    // busy() is false again once the viewer is open.
    QCOMPARE(f.toolkit.busy(), false);
}

void TestRegisterWindow::caCertificateViewer()
{
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    // The CA viewer reads cacert.pem at the folder root.
    QTest::mouseClick(control<QPushButton>(f.main, "showCaButton"), Qt::LeftButton);
    CertificateViewer* viewer = shownWindow<CertificateViewer>();
    QVERIFY(viewer);
    QCOMPARE(viewer->fileName->text(), f.folder.path(QStringLiteral("cacert.pem")));
    QVERIFY(viewer->content->toPlainText().startsWith(QStringLiteral(
        "Subject: C=GB, O=Example, OU=Root Certification Authority, CN=Example Root CA, emailAddress=ca@example.com\n")));
    QVERIFY(viewer->content->isReadOnly());
    QVERIFY(f.main.isVisible());
    // Closing the viewer only hides it; the main window stays open.
    QTest::mouseClick(viewer->closeButton, Qt::LeftButton);
    QVERIFY(!viewer->isVisible());
    QVERIFY(f.main.isVisible());
}

// With no cacert.pem the viewer still opens, shows the missing path in its text and raises no
// message box.
void TestRegisterWindow::viewerSaysAMissingFile()
{
    GuiFixture f;
    f.main.start();
    QTest::mouseClick(control<QPushButton>(f.main, "showCaButton"), Qt::LeftButton);
    CertificateViewer* viewer = shownWindow<CertificateViewer>();
    QVERIFY(viewer);
    QCOMPARE(viewer->content->toPlainText(), QStringLiteral("File not found: ") + f.folder.path(QStringLiteral("cacert.pem")));
    QVERIFY(f.toolkit.shown().isEmpty());
}

// Two clicks on showCaButton open two separate CA viewers. Together with the selected
// certificate's viewer, three are shown at once.
void TestRegisterWindow::severalViewersAtOnce()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one.example.com"));
    f.startWithPassword();
    QTest::mouseClick(control<QPushButton>(f.main, "showCaButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(f.main, "showCaButton"), Qt::LeftButton);
    control<QListView>(f.main, "certificateList")->setCurrentIndex(control<QListView>(f.main, "certificateList")->model()->index(0, 0));
    f.main.showSelectedCertificate();
    const QList<CertificateViewer*> viewers = shownViewers();
    QCOMPARE(viewers.size(), 3);
    QStringList files;
    for (CertificateViewer* viewer : viewers)
        files.append(viewer->fileName->text());
    // The file names are sorted so the check does not depend on the order of the top-level
    // windows.
    files.sort();
    QCOMPARE(files, (QStringList { f.folder.path(QStringLiteral("cacert.pem")), f.folder.path(QStringLiteral("cacert.pem")),
                        f.folder.path(QStringLiteral("certificates/01.pem")) }));
    QVERIFY(f.main.isVisible());
}

namespace {
// A database time `hours` from now, as OpenSSL writes it.
QByteArray fromNowOn(const QDateTime& now, int hours)
{
    // The time goes out in the yyMMddHHmmss'Z' form of index.txt. A negative hours value gives a
    // time in the past, e.g. -24 is one day ago.
    return now.addSecs(hours * 3600).toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1();
}

// The marks as the list's rows are painted with them.
struct PaintedMarks : CertificateListMarks {
    // Fills a style option through initStyleOption, so the icon and background of a row can be
    // read without painting it.
    QStyleOptionViewItem optionFor(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option;
    }
};

QString shownDate(const QDateTime& now, int hours)
{
    // The date as the notes show it, to the minute in UTC, so seconds in the index date do not
    // show.
    return now.addSecs(hours * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}
} // namespace

void TestRegisterWindow::endDatesInSight()
{
    GuiFixture f;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Row 05 has a revocation time one day ago, with the reason "superseded" after the comma. Row
    // 03 is still marked V although its date has passed.
    f.folder.write(QStringLiteral("index.txt"),
        "V\t" + fromNowOn(now, 10 * 24) + "\t\t01\tunknown\t/CN=soon\n"
        "V\t" + fromNowOn(now, 400 * 24) + "\t\t02\tunknown\t/CN=later\n"
        "V\t" + fromNowOn(now, -3 * 24) + "\t\t03\tunknown\t/CN=ended\n"
        "E\t" + fromNowOn(now, -9 * 24) + "\t\t04\tunknown\t/CN=expired\n"
        "R\t" + fromNowOn(now, 5 * 24) + "\t" + fromNowOn(now, -24) + ",superseded\t05\tunknown\t/CN=revoked\n"
        "S\t" + fromNowOn(now, 20 * 24) + "\t\t06\tunknown\t/CN=suspended\n");
    f.main.start();
    // Only row 01 counts as ending within 30 days. Rows 05 (in 5 days) and 06 (in 20 days) are
    // also within 30 days, but they are revoked and suspended. Row 03 has already ended. With no
    // cacert.pem, the CA label says there is none.
    QCOMPARE(control<QLabel>(f.main, "endingSoonLabel")->text(), QStringLiteral("Ending within 30 days: 1"));
    QCOMPARE(control<QLabel>(f.main, "caEndLabel")->text(), QStringLiteral("No CA certificate."));
    // Row 03 keeps the letter V but is described as expired from its date, the same as row 04
    // marked E.
    const QStringList notes = {
        QStringLiteral("Ends within 30 days: on %1, in 10 days.").arg(shownDate(now, 10 * 24)),
        QStringLiteral("Ends on %1, in 400 days.").arg(shownDate(now, 400 * 24)),
        QStringLiteral("Expired: ended on %1, 3 days ago.").arg(shownDate(now, -3 * 24)),
        QStringLiteral("Expired: ended on %1, 9 days ago.").arg(shownDate(now, -9 * 24)),
        QStringLiteral("Revoked. End date %1, in 5 days.").arg(shownDate(now, 5 * 24)),
        QStringLiteral("Suspended. Ends on %1, in 20 days.").arg(shownDate(now, 20 * 24)),
    };
    // A screen reader hears each row's text as it stands, and its end date as the row's description.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(control<QListView>(f.main, "certificateList"));
    QVERIFY(list);
    QCOMPARE(list->childCount(), 6);
    for (int row = 0; row < 6; ++row) {
        QAccessibleInterface* cell = list->child(row);
        // Each row's accessible name is its row text, and its accessible description and tooltip
        // carry the same end-date note.
        QCOMPARE(cell->text(QAccessible::Name), f.main.certificates().rowText(row));
        QCOMPARE(cell->text(QAccessible::Description), notes[row]);
        const QModelIndex index = f.main.certificates().index(row);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), notes[row]);
    }
    // Row text layout: serial after "Serial N.:", the status padded with dots, then the subject.
    QCOMPARE(f.main.certificates().rowText(0), QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=soon"));
    // Ending soon, expired and revoked rows are marked by an icon as well as a colour; the others not.
    const PaintedMarks marks;
    QList<qint64> icons;
    for (int row = 0; row < 6; ++row) {
        const QStyleOptionViewItem option = marks.optionFor(f.main.certificates().index(row));
        // A row has an icon exactly when it has a background brush, so colour is never the only
        // mark.
        QCOMPARE(option.icon.isNull(), option.backgroundBrush.style() == Qt::NoBrush);
        icons.append(option.icon.cacheKey());
    }
    // Row 0 (ending soon) has an icon, while rows 1 (far off) and 5 (suspended) have none. The
    // expired rows 2 and 3 share one icon, and ending soon, expired and revoked each look
    // different.
    QVERIFY(icons[0] != QIcon().cacheKey());
    QCOMPARE(icons[1], QIcon().cacheKey());
    QCOMPARE(icons[5], QIcon().cacheKey());
    QCOMPARE(icons[2], icons[3]); // expired, whatever the letter
    QVERIFY(icons[0] != icons[2] && icons[2] != icons[4] && icons[0] != icons[4]);
    QVERIFY(f.toolkit.shown().isEmpty());
}

// Once per start, after the window shows, and only for a CA certificate that ends within 90 days.
void TestRegisterWindow::caEndingSoonIsAnnounced()
{
    GuiFixture f;
    int status = -1;
    // Makes a self-signed CA certificate that ends in 20 days, with an unencrypted key written
    // beside it, straight into cacert.pem.
    runProgram(systemOpenSsl(),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), f.folder.path(QStringLiteral("short-ca.key")),
            QStringLiteral("-subj"), QStringLiteral("/CN=Short CA"), QStringLiteral("-days"), QStringLiteral("20"),
            QStringLiteral("-out"), f.folder.path(QStringLiteral("cacert.pem")) },
        f.folder.root(), &status);
    QCOMPARE(status, 0);
    // The end as OpenSSL reads it: "notAfter=2027-01-02 10:00:00Z".
    const QByteArray end = runProgram(systemOpenSsl(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-enddate"), QStringLiteral("-dateopt"),
            QStringLiteral("iso_8601"), QStringLiteral("-in"), f.folder.path(QStringLiteral("cacert.pem")) });
    // Takes the part after "=" and keeps its first 16 characters, which drops the seconds and the
    // Z, then adds " UTC" to match the label's format.
    const QString date = QString::fromLatin1(end.trimmed()).section(QLatin1Char('='), 1).left(16) + QStringLiteral(" UTC");

    f.main.start();
    QCOMPARE(control<QLabel>(f.main, "caEndLabel")->text(), QStringLiteral("CA certificate ends on %1, in 20 days.").arg(date));
    // The announcement is not shown during start(). QTRY_COMPARE then keeps the event loop running
    // until the single box arrives.
    QVERIFY(f.toolkit.shown().isEmpty()); // not during the start
    QTRY_COMPARE(f.toolkit.shown().size(), 1);
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The CA certificate ends on %1, in 20 days: after that date no certificate it issued verifies.")
            .arg(date));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("CA certificate"));
    // Showing the window again after the announcement does not repeat it. qWait(20) gives any
    // second box time to appear.
    f.main.hide();
    f.main.show();
    QTest::qWait(20);
    QCOMPARE(f.toolkit.shown().size(), 1);
}

void TestRegisterWindow::renewal()
{
    GuiFixture f;
    TestCa::create(f.folder);
    // With unique_subject = yes, openssl ca refuses a second valid certificate with the same
    // subject. The renewals below are still expected to succeed.
    f.folder.write(QStringLiteral("index.txt.attr"), "unique_subject = yes\n"); // a CA made before renewal
    SettingsFile::setValue(f.folder.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("countryName_default"), QStringLiteral("GB"));
    f.startWithPassword();
    // Makes a request and issues it as serial 01, valid 30 days, then reloads the list so the new
    // row shows.
    QVERIFY(f.main.ca().createRequest().done());
    QVERIFY(f.main.ca().issueCertificate({ QStringLiteral("Server"), 30 }).done());
    f.main.reloadCertificateList();

    f.clickRow(0);
    // Renewal asks for a life in days (40), issues serial 02, and then asks about revoking 01.
    // With No, row 01 stays valid and the list holds two certificates.
    f.toolkit.answerInput(QStringLiteral("40"));
    f.toolkit.answerButton(MsgBox::No);
    QTest::mouseClick(control<QPushButton>(f.main, "renewButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList({ QStringLiteral("Certificate life (in days):"),
            QStringLiteral("A new certificate has been created (serial n. 02)."),
            QStringLiteral("Revoke the old certificate n. 01 as superseded ?") }));
    QCOMPARE(f.main.certificates().count(), 2);
    // left(33) compares only the serial and status part of the row text.
    QCOMPARE(f.main.certificates().rowText(0).left(33), QStringLiteral("Serial N.:  01  Status: Valid...."));

    // The record of boxes is emptied, so the second renewal's texts are compared on their own.
    f.toolkit.clearShown();
    f.clickRow(0);
    f.toolkit.answerInput(QStringLiteral("40"));
    // The second renewal issues 03, and Yes revokes 01 with the reason "superseded". Both the row
    // text and index.txt show it.
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "renewButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList({ QStringLiteral("Certificate life (in days):"),
            QStringLiteral("A new certificate has been created (serial n. 03)."),
            QStringLiteral("Revoke the old certificate n. 01 as superseded ?"),
            QStringLiteral("Certificate n. 01 revoked.") }));
    QCOMPARE(f.main.certificates().rowText(0).left(33), QStringLiteral("Serial N.:  01  Status: Revoked.."));
    QVERIFY(f.folder.read(QStringLiteral("index.txt")).contains(",superseded\t01\t"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestRegisterWindow::renewalRefusals()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("before.test")); // issued before requests were kept
    f.startWithPassword();
    // The first click has no row selected and only asks for one. The second targets a certificate
    // issued without a kept request and is refused under the title "Renew".
    QTest::mouseClick(control<QPushButton>(f.main, "renewButton"), Qt::LeftButton);
    f.clickRow(0);
    QTest::mouseClick(control<QPushButton>(f.main, "renewButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList({ QStringLiteral("Select a listed certificate."),
            QStringLiteral("The request of certificate n. 01 was not kept, so it cannot be renewed: make a new request "
                           "or paste the customer's request, then issue a new certificate.") }));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Renew"));
    // Neither refusal issues anything: the list still holds one certificate.
    QCOMPARE(f.main.certificates().count(), 1);
}

QTEST_MAIN(TestRegisterWindow)
#include "tst_registerwindow.moc"
