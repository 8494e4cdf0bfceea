// Revoking a certificate, issuing revocation lists and viewing the current one.
#include "support/Controls.h"
#include "gui/RevokeDialog.h"
#include "core/database/CertificateListModel.h"
#include "gui/CertificateViewer.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
QByteArray line(const char* status, const char* serial, const char* subject)
{
    return QByteArray(status) + "\t491111000000Z\t\t" + serial + "\tunknown\t" + subject + "\n";
}

// The revocation field (date and reason) of the database line of `serial`.
QString revocationField(const TestFolder& folder, const QString& serial)
{
    for (const QByteArray& each : folder.read(QStringLiteral("index.txt")).split('\n')) {
        const QList<QByteArray> fields = each.split('\t');
        if (fields.size() >= 6 && fields.at(3) == serial.toLatin1())
            return QString::fromLatin1(fields.at(2));
    }
    return QStringLiteral("<no such serial>");
}

int verify(const TestFolder& folder, const QString& certificate, QString* errors)
{
    int exitCode = -1;
    const QByteArray output = runProgram(systemOpenSsl(),
        { QStringLiteral("verify"), QStringLiteral("-crl_check"), QStringLiteral("-CRLfile"),
            QStringLiteral("revocationslist.crl"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"), certificate },
        folder.root(), &exitCode, {}, errors);
    errors->append(QString::fromUtf8(output));
    return exitCode;
}

QStringList archived(const TestFolder& folder)
{
    return QDir(folder.path(QStringLiteral("revocations"))).entryList(QDir::Files | QDir::Hidden);
}

const QString refused = QStringLiteral("Select a listed valid certificate.");
const QString newList = QStringLiteral("A new CRL has been created.");
const QString listFailed = QStringLiteral("An error has occurred, perhaps the CA key password isn't correct.");
} // namespace

class TestRevocation : public QObject {
    Q_OBJECT

private slots:
    void openingRules_data();
    void openingRules();
    void revokeWindow();
    void revocationWithEveryReason_data();
    void revocationWithEveryReason();
    void closingWithoutRevoking_data();
    void closingWithoutRevoking();
    void wrongPassword();
    void revokingWithoutASerial();
    void firstAndSecondList();
    void wrongPasswordOnTheList();
    void listThatCannotBeArchivedIsKept();
    void revokedCertificateFailsVerification();
    void viewingAMissingList();
};

void TestRevocation::openingRules_data()
{
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<int>("row"); // -1: no row selected
    QTest::addColumn<bool>("accepted");
    const QByteArray rows = line("V", "01", "/CN=v") + line("E", "02", "/CN=e") + line("R", "03", "/CN=r")
        + line("S", "0A", "/CN=s") + line("E", "0100", "/CN=vAlId...") + line("R", "10000", "/CN=x suspend. y")
        + "V\t201231235959Z\t\t0B\tunknown\t/CN=old\n" + "V\t20200101000000Z\t\t0C\tunknown\t/CN=older\n"
        + "S\t201231235959Z\t201201000000Z,certificateHold\t0D\tunknown\t/CN=old held\n"
        + "V\t20600101000000Z\t\t0E\tunknown\t/CN=later\n";
    QTest::newRow("no row selected") << rows << -1 << false;
    QTest::newRow("valid") << rows << 0 << true;
    QTest::newRow("expired") << rows << 1 << false;
    QTest::newRow("revoked") << rows << 2 << false;
    QTest::newRow("suspended") << rows << 3 << true;
    // The database decides, not the words a subject holds.
    QTest::newRow("expired, subject holding vAlId...") << rows << 4 << false;
    QTest::newRow("revoked, subject holding suspend.") << rows << 5 << false;
    // OpenSSL keeps V and S until `openssl ca -updatedb`: their end dates decide.
    QTest::newRow("valid letter, past its end date") << rows << 6 << false;
    QTest::newRow("valid letter, past its end date, generalized time") << rows << 7 << false;
    QTest::newRow("suspended letter, past its end date") << rows << 8 << false;
    QTest::newRow("valid, generalized time") << rows << 9 << true;
}

void TestRevocation::openingRules()
{
    QFETCH(QByteArray, database);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"), database);
    f.main.start();
    if (row >= 0)
        f.clickRow(row);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    if (accepted) {
        QVERIFY(f.toolkit.shown().isEmpty());
        QVERIFY(shownWindow<RevokeDialog>());
        QVERIFY(!f.main.isVisible());
    } else {
        QCOMPARE(f.toolkit.texts(), QStringList { refused });
        QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
        QCOMPARE(f.toolkit.last().title, QStringLiteral("Revoke"));
        QVERIFY(!shownWindow<RevokeDialog>());
        QVERIFY(f.main.isVisible());
    }
}

void TestRevocation::revokeWindow()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a") + line("V", "0A", "/CN=b"));
    f.main.start();
    f.clickRow(1);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    RevokeDialog* revoke = shownWindow<RevokeDialog>();
    QVERIFY(revoke);
    QCOMPARE(revoke->windowTitle(), QStringLiteral("Revoke Certificate"));
    QCOMPARE(control<QLabel>(revoke, "reasonLabel")->text(), QStringLiteral("Revocation reason:"));
    QCOMPARE(control<QPushButton>(revoke, "revokeButton")->text(), QStringLiteral("Revoke certificate N. 0A"));
    QVERIFY(!control<QComboBox>(revoke, "reasonBox")->isEditable());
    QCOMPARE(control<QComboBox>(revoke, "reasonBox")->currentIndex(), 0);
    QStringList items;
    for (int i = 0; i < control<QComboBox>(revoke, "reasonBox")->count(); ++i)
        items.append(control<QComboBox>(revoke, "reasonBox")->itemText(i));
    QCOMPARE(items, (QStringList { QStringLiteral("unspecified  (0)"), QStringLiteral("keyCompromise  (1)"),
                        QStringLiteral("cACompromise  (2)"), QStringLiteral("affiliationChanged  (3)"),
                        QStringLiteral("superseded  (4)"), QStringLiteral("cessationOfOperation  (5)"),
                        QStringLiteral("certificateHold  (6)"), QStringLiteral("removeFromCRL  (8)") }));
    for (const char* name : { "reasonLabel", "reasonBox", "revokeButton" })
        QVERIFY2(revoke->findChild<QWidget*>(QLatin1String(name)), name);
}

void TestRevocation::revocationWithEveryReason_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("stored"); // as OpenSSL writes the reason in index.txt
    QTest::newRow("unspecified") << 0 << QStringLiteral("unspecified");
    QTest::newRow("keyCompromise") << 1 << QStringLiteral("keyCompromise");
    QTest::newRow("cACompromise") << 2 << QStringLiteral("CACompromise");
    QTest::newRow("affiliationChanged") << 3 << QStringLiteral("affiliationChanged");
    QTest::newRow("superseded") << 4 << QStringLiteral("superseded");
    QTest::newRow("cessationOfOperation") << 5 << QStringLiteral("cessationOfOperation");
    QTest::newRow("certificateHold") << 6 << QStringLiteral("certificateHold");
    QTest::newRow("removeFromCRL") << 7 << QStringLiteral("removeFromCRL");
}

void TestRevocation::revocationWithEveryReason()
{
    QFETCH(int, position);
    QFETCH(QString, stored);
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one.example.com"));
    f.startWithPassword();
    f.clickRow(0);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    QPointer<RevokeDialog> revoke = shownWindow<RevokeDialog>();
    QVERIFY(revoke);
    control<QComboBox>(revoke, "reasonBox")->setCurrentIndex(position);
    QSignalSpy listReread(&f.main.certificates(), &QAbstractItemModel::modelReset);
    QSignalSpy rowChanged(&f.main.certificates(), &QAbstractItemModel::dataChanged);
    QTest::mouseClick(control<QPushButton>(revoke, "revokeButton"), Qt::LeftButton);

    QVERIFY(!revoke || !revoke->isVisible());
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Certificate n. 01 revoked.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(!f.toolkit.busy());
    QVERIFY(f.toolkit.busyCount() > 0);
    QVERIFY(f.main.certificates().rowText(0).startsWith(QStringLiteral("Serial N.:  01  Status: Revoked..   Subject: ")));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 1"));
    QCOMPARE(revocationField(f.folder, QStringLiteral("01")).section(QLatin1Char(','), 1), stored);
    // The list shows the revocation from the line it wrote, without reading the file again.
    QCOMPARE(listReread.count(), 0);
    QCOMPARE(rowChanged.count(), 1);
    // As after a refill, no row is selected, so a second press is refused.
    QVERIFY(!control<QListView>(f.main, "certificateList")->selectionModel()->hasSelection());
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { refused });
}

void TestRevocation::closingWithoutRevoking_data()
{
    QTest::addColumn<QByteArray>("subject");
    QTest::newRow("plain subject") << QByteArray("/CN=a");
    // The report looks at the row's status, not at words of its subject.
    QTest::newRow("subject holding Revoked.") << QByteArray("/CN=Revoked.. soon");
}

void TestRevocation::closingWithoutRevoking()
{
    QFETCH(QByteArray, subject);
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"), line("E", "02", "/CN=b") + line("V", "0A", subject.constData()));
    f.main.start();
    f.clickRow(1);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    RevokeDialog* revoke = shownWindow<RevokeDialog>();
    QVERIFY(revoke);
    revoke->close();
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Error, certificate n. 0A not revoked.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(f.toolkit.last().details, QString());
    QCOMPARE(f.main.selection().serial, QStringLiteral("0A"));
    QCOMPARE(f.main.selection().row, 1);
    QVERIFY(!control<QListView>(f.main, "certificateList")->selectionModel()->hasSelection());
}

void TestRevocation::wrongPassword()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one.example.com"));
    const QByteArray database = f.folder.read(QStringLiteral("index.txt"));
    f.startWithPassword(QStringLiteral("not the password"));
    f.clickRow(0);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(shownWindow<RevokeDialog>(), "revokeButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Error, certificate n. 01 not revoked.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY2(f.toolkit.last().details.contains(QStringLiteral("bad decrypt"), Qt::CaseInsensitive)
            || f.toolkit.last().details.contains(QStringLiteral("unable to load"), Qt::CaseInsensitive)
            || f.toolkit.last().details.contains(QStringLiteral("Could not read CA private key")),
        qPrintable(f.toolkit.last().details));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), database);
    QVERIFY(f.main.certificates().rowText(0).contains(QStringLiteral("Status: Valid....")));
    QVERIFY(f.main.isVisible());
}

void TestRevocation::revokingWithoutASerial()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a"));
    f.main.start();
    // A window opened for no certificate.
    f.main.selection().serial.clear();
    f.main.openRevokeDialog();
    QTest::mouseClick(control<QPushButton>(shownWindow<RevokeDialog>(), "revokeButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), (QStringList { QStringLiteral("Select a valid listed certificate."),
                                    QStringLiteral("Error, certificate n.  not revoked.") }));
    QCOMPARE(f.toolkit.shown().first().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.shown().first().title, QStringLiteral("Revoke"));
    QCOMPARE(f.toolkit.busyCount(), 0);
    QVERIFY(!shownWindow<RevokeDialog>());
    QVERIFY(f.main.isVisible());
}

void TestRevocation::firstAndSecondList()
{
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { newList });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(archived(f.folder).isEmpty());
    const QByteArray first = f.folder.read(QStringLiteral("revocationslist.crl"));
    QVERIFY(first.startsWith("-----BEGIN X509 CRL-----"));

    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(f.toolkit.texts(), (QStringList { newList, newList }));
    const QStringList files = archived(f.folder);
    QCOMPARE(files.size(), 1);
    const QRegularExpressionMatch name
        = QRegularExpression(QStringLiteral("^crl_(\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d)\\.crl$")).match(files.first());
    QVERIFY2(name.hasMatch(), qPrintable(files.first()));
    const QDateTime stamp = QDateTime::fromString(name.captured(1), QStringLiteral("yyyy-MM-dd_HH_mm_ss"));
    QVERIFY(stamp >= before && stamp <= after);
    QCOMPARE(f.folder.read(QStringLiteral("revocations/") + files.first()), first);
    int exitCode = -1;
    QString errors;
    runProgram(systemOpenSsl(),
        { QStringLiteral("crl"), QStringLiteral("-in"), QStringLiteral("revocationslist.crl"), QStringLiteral("-CAfile"),
            QStringLiteral("cacert.pem"), QStringLiteral("-noout") },
        f.folder.root(), &exitCode, {}, &errors);
    QCOMPARE(exitCode, 0);
    QVERIFY(!f.toolkit.busy());
}

void TestRevocation::wrongPasswordOnTheList()
{
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    const QByteArray previous = f.folder.read(QStringLiteral("revocationslist.crl"));
    f.session.caPassword = QStringLiteral("not the password");
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { listFailed });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(!f.toolkit.last().details.isEmpty());
    QVERIFY(!f.folder.exists(QStringLiteral("revocationslist.crl")));
    const QStringList files = archived(f.folder);
    QCOMPARE(files.size(), 1);
    QCOMPARE(f.folder.read(QStringLiteral("revocations/") + files.first()), previous);
}

// The archive copy fails (here revocations/ is a file, not a folder): the current list stays, and no
// new list is issued.
void TestRevocation::listThatCannotBeArchivedIsKept()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::makeCrl(f.folder, QStringLiteral("revocationslist.crl"));
    const QByteArray previous = f.folder.read(QStringLiteral("revocationslist.crl"));
    QDir(f.folder.root()).rmdir(QStringLiteral("revocations"));
    f.folder.write(QStringLiteral("revocations"), "not a folder");
    f.startWithPassword();
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.shown().size(), 1);
    const QString archive = QRegularExpression::escape(f.folder.path(QStringLiteral("revocations/crl_")));
    const QRegularExpression refusal(QStringLiteral("^The current revocation list could not be copied to "
                                                    "%1\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.crl \\(.+\\)\\. It "
                                                    "was left as it was, and no new list was issued\\.$")
                                         .arg(archive));
    QVERIFY2(refusal.match(f.toolkit.last().text).hasMatch(), qPrintable(f.toolkit.last().text));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.folder.read(QStringLiteral("revocationslist.crl")), previous);
    QVERIFY(!f.folder.exists(QStringLiteral(".tessaro-backup")));
    QVERIFY(!f.toolkit.busy());
}

void TestRevocation::revokedCertificateFailsVerification()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("revoked.example.com"));
    TestCa::issue(f.folder, QStringLiteral("kept.example.com"));
    f.startWithPassword();
    f.clickRow(0);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    control<QComboBox>(shownWindow<RevokeDialog>(), "reasonBox")->setCurrentIndex(1);
    QTest::mouseClick(control<QPushButton>(shownWindow<RevokeDialog>(), "revokeButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), (QStringList { QStringLiteral("Certificate n. 01 revoked."), newList }));

    QString errors;
    QVERIFY(verify(f.folder, QStringLiteral("certificates/01.pem"), &errors) != 0);
    QVERIFY2(errors.contains(QStringLiteral("certificate revoked")), qPrintable(errors));
    errors.clear();
    QVERIFY2(verify(f.folder, QStringLiteral("certificates/02.pem"), &errors) == 0, qPrintable(errors));

    QTest::mouseClick(control<QPushButton>(f.main, "showCrlButton"), Qt::LeftButton);
    CertificateViewer* viewer = shownWindow<CertificateViewer>();
    QVERIFY(viewer);
    QCOMPARE(viewer->fileName->text(), f.folder.path(QStringLiteral("revocationslist.crl")));
    const QString content = viewer->content->toPlainText();
    QVERIFY2(content.contains(QStringLiteral("\nRevoked serials: 01\n")), qPrintable(content));
    QVERIFY(content.contains(QStringLiteral("Certificate Revocation List (CRL):")));
    QVERIFY(f.main.isVisible());
}

void TestRevocation::viewingAMissingList()
{
    GuiFixture f;
    f.main.start();
    QTest::mouseClick(control<QPushButton>(f.main, "showCrlButton"), Qt::LeftButton);
    CertificateViewer* viewer = shownWindow<CertificateViewer>();
    QVERIFY(viewer);
    QCOMPARE(viewer->content->toPlainText(),
        QStringLiteral("File not found: ") + f.folder.path(QStringLiteral("revocationslist.crl")));
    QVERIFY(f.toolkit.shown().isEmpty());
}

QTEST_MAIN(TestRevocation)
#include "tst_revocation.moc"
