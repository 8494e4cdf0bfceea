// The CA data window's name constraint boxes and its Renew CA certificate button.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "gui/CaDataDialog.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

// Relative to the fixture folder; the constraint lists are saved into this file.
const QString caConf = QStringLiteral("configurations/openssl_ca.conf");

// Finds the button by its object name, then returns the data window that is shown, or null.
CaDataDialog* openForConfiguration(GuiFixture& f)
{
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    return shownWindow<CaDataDialog>();
}

// Runs the system openssl in the folder root; its output "serial=01\n" becomes "01" once trimmed
// and stripped of its 7-character "serial=" prefix.
QString serialOf(const TestFolder& folder, const QString& certificate)
{
    return QString::fromLatin1(runProgram(systemOpenSsl(),
                                          { QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                                            QStringLiteral("-noout"), QStringLiteral("-serial") },
                                          folder.root()))
        .trimmed()
        .mid(7);
}

} // namespace

class TestCaConstraints : public QObject
{
    Q_OBJECT
private slots:
    void constraintBoxesSaveAndShowTheLists();
    void constraintBoxesRefuseWhatIsNoConstraint();
    void savedConstraintsReachTheCaCertificate();
    void issuanceOutsideIsRefused();
    void renewCaButton();
    void renewCaButtonAsksForThePassword();
};

void TestCaConstraints::constraintBoxesSaveAndShowTheLists()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    QCOMPARE(control<QLabel>(w, "permittedNamesLabel")->text(), QStringLiteral("Permitted names:"));
    QCOMPARE(control<QLabel>(w, "excludedNamesLabel")->text(), QStringLiteral("Excluded names:"));
    QCOMPARE(control<QLineEdit>(w, "permittedNamesBox")->text(), QString());
    QCOMPARE(control<QLineEdit>(w, "permittedNamesBox")->placeholderText(), QStringLiteral("example.org, 192.168.0.0/16, @example.org"));
    QCOMPARE(control<QLineEdit>(w, "excludedNamesBox")->placeholderText(), QStringLiteral("secret.example.org"));
    QVERIFY(!control<QPushButton>(w, "renewCaButton")->isVisible()); // no CA yet
    // Mixed case, a double blank and a comma with no space after it are all accepted.
    control<QLineEdit>(w, "permittedNamesBox")->setText(QStringLiteral("Example.org  10.0.0.0/8,@example.org"));
    control<QLineEdit>(w, "excludedNamesBox")->setText(QStringLiteral("secret.example.org"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    const QByteArray saved = f.folder.read(caConf);
    // The lists are normalized (lowercased domains, ", " between entries) and appended as a
    // section of their own at the end of the CA file.
    QVERIFY2(saved.endsWith("\r\n[ tessaro_ca_data ]\r\npermitted_names = example.org, 10.0.0.0/8, @example.org\r\n"
                            "excluded_names = secret.example.org\r\n"),
             saved.constData());
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);

    CaDataDialog* again = openForConfiguration(f);
    QVERIFY(again);
    QCOMPARE(control<QLineEdit>(again, "permittedNamesBox")->text(), QStringLiteral("example.org, 10.0.0.0/8, @example.org"));
    QCOMPARE(control<QLineEdit>(again, "excludedNamesBox")->text(), QStringLiteral("secret.example.org"));
    // Emptied, they are saved empty; the file keeps its section.
    control<QLineEdit>(again, "permittedNamesBox")->clear();
    control<QLineEdit>(again, "excludedNamesBox")->clear();
    QTest::mouseClick(control<QPushButton>(again, "saveButton"), Qt::LeftButton);
    // With both boxes emptied, the keys stay in the section with nothing after the '='.
    QVERIFY(f.folder.read(caConf).endsWith("\r\n[ tessaro_ca_data ]\r\npermitted_names = \r\nexcluded_names = \r\n"));
}

void TestCaConstraints::constraintBoxesRefuseWhatIsNoConstraint()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(caConf);
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("Another Root"));
    // A wildcard is not a constraint; the common name changed on the line before is not saved
    // either, since the whole save is refused and the file stays byte for byte as it was.
    control<QLineEdit>(w, "excludedNamesBox")->setText(QStringLiteral("*.example.org"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
             QStringList { QStringLiteral(
                 "\"*.example.org\" is not a name constraint. Type domains (example.org stands for every name below it "
                 "too), IP ranges (192.168.0.0/16, 2001:db8::/32), e-mail domains (@example.org) or e-mail addresses, "
                 "separated by commas or blanks. Nothing was saved.") });
    QCOMPARE(f.folder.read(caConf), before);
}

void TestCaConstraints::savedConstraintsReachTheCaCertificate()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    // Real OpenSSL and a CA password in the session, so that createCa below builds an actual CA
    // certificate.
    f.session.openSslProgram = systemOpenSsl();
    f.session.caPassword = QStringLiteral("ca secret");
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    control<QLineEdit>(w, "permittedNamesBox")->setText(QStringLiteral("example.org"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    f.main.ca().repairInterrupted();
    const Outcome created = f.main.ca().createCa(QStringLiteral("365"));
    QVERIFY2(created.done(), qPrintable(created.message + QLatin1Char('\n') + created.details));
    const QByteArray extension
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem"),
                       QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("nameConstraints") },
                     f.folder.root());
    // Only a domain is permitted, yet the certificate also excludes every IPv4 and IPv6 address,
    // so only DNS names under example.org pass.
    QCOMPARE(extension,
             QByteArray("X509v3 Name Constraints: critical\n    Permitted:\n      DNS:example.org\n    Excluded:\n"
                        "      IP:0.0.0.0/0.0.0.0\n      IP:0:0:0:0:0:0:0:0/0:0:0:0:0:0:0:0\n"));
}

void TestCaConstraints::issuanceOutsideIsRefused()
{
    using namespace LifecycleSteps;
    GuiFixture f;
    TestCa::chooseData(f.folder);
    f.main.start();
    f.session.caPassword = QStringLiteral("ca secret");
    CaDataDialog* data = openForConfiguration(f);
    QVERIFY(data);
    control<QLineEdit>(data, "permittedNamesBox")->setText(QStringLiteral("acme.example"));
    QTest::mouseClick(control<QPushButton>(data, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(data, "exitButton"), Qt::LeftButton);
    // Creates the CA through the window, so the constraints just saved go into its certificate.
    CaDataDialog* creation = createCa(f);
    QVERIFY(creation);
    QTest::mouseClick(control<QPushButton>(creation, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new key pair for the CA has been created."));

    saveCertificateData(f, QStringLiteral("Server"), QStringLiteral("www.other.example"));
    createRequest(f);
    // Clears earlier messages so the comparison below holds only those from issuing.
    f.toolkit.clearShown();
    issue(f, QStringLiteral("Server"));
    // The duration is asked first, then the refusal names the subject DNS name and the permitted
    // list; index.txt stays empty, so nothing was recorded.
    QCOMPARE(f.toolkit.texts(),
             (QStringList { QStringLiteral("Certificate life (in days):"),
                            QStringLiteral("The CA's name constraints do not permit DNS:www.other.example (permitted: "
                                           "DNS:acme.example). No certificate was issued.") }));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());

    saveCertificateData(f, QStringLiteral("Server"), QStringLiteral("www.acme.example"));
    createRequest(f);
    f.toolkit.clearShown();
    issue(f, QStringLiteral("Server"));
    // A name below the permitted domain is issued as serial 01 and verifies under -x509_strict.
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new certificate has been created (serial n. 01)."));
    QCOMPARE(TestCa::verify(f.folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-x509_strict") }), 0);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestCaConstraints::renewCaButton()
{
    GuiFixture f;
    TestCa::create(f.folder);
    const QString issued = TestCa::issue(f.folder, QStringLiteral("www.example.org"));
    // A copy of the issued certificate is kept so it can be verified after the CA certificate is
    // replaced.
    f.folder.write(QStringLiteral("issued.pem"), f.folder.read(QStringLiteral("certificates/%1.pem").arg(issued)));
    const QString oldSerial = serialOf(f.folder, QStringLiteral("cacert.pem"));
    f.startWithPassword();
    const QString endBefore = control<QLabel>(f.main, "caEndLabel")->text();
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    QVERIFY(control<QPushButton>(w, "renewCaButton")->isVisible());
    QCOMPARE(control<QPushButton>(w, "renewCaButton")->text(), QStringLiteral("Renew CA certificate"));

    // Cancel changes nothing; a validity that is none is said.
    f.toolkit.answerInput(QString());
    QTest::mouseClick(control<QPushButton>(w, "renewCaButton"), Qt::LeftButton);
    // Each answerInput scripts the reply to the next input box: an empty reply cancels, while
    // "ten" is refused with the range message, and in both cases the serial is unchanged.
    f.toolkit.answerInput(QStringLiteral("ten"));
    QTest::mouseClick(control<QPushButton>(w, "renewCaButton"), Qt::LeftButton);
    QCOMPARE(serialOf(f.folder, QStringLiteral("cacert.pem")), oldSerial);
    f.toolkit.answerInput(QStringLiteral("730"));
    QTest::mouseClick(control<QPushButton>(w, "renewCaButton"), Qt::LeftButton);
    const QString archive = QStringLiteral("revocations/cacert_%1.pem").arg(oldSerial);
    const QString prompt = QStringLiteral(
        "The CA certificate is issued again with the CA key: the same subject, key and extensions, a new serial. "
        "Every certificate issued so far verifies against the new one.\n\nDuration of the new CA certificate (days):");
    // One prompt for each of the three clicks, the range error after the second, and the success
    // message naming the archive.
    QCOMPARE(f.toolkit.texts(),
             (QStringList {
                 prompt, prompt, QStringLiteral("Type a whole number of days from 1 to 99999."), prompt,
                 QStringLiteral("The CA certificate has been renewed; the old one is kept as %1.").arg(archive) }));
    QCOMPARE(f.toolkit.shown().first().defaultText, QStringLiteral("3650"));
    QCOMPARE(f.toolkit.shown().first().title, QStringLiteral("Renew CA certificate"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
    QVERIFY(serialOf(f.folder, QStringLiteral("cacert.pem")) != oldSerial);
    // The old CA certificate is archived under a name carrying its old serial, and the certificate
    // issued before the renewal verifies against the new one.
    QCOMPARE(serialOf(f.folder, archive), oldSerial);
    QCOMPARE(TestCa::verify(f.folder, QStringLiteral("issued.pem")), 0);
    // The main window shows the new end once it is back.
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    const QDateTime end = f.main.ca().caCertificateEnd();
    // Seconds until the new end, divided by 86400 and rounded, come to the 730 days typed.
    QCOMPARE(qRound(QDateTime::currentDateTimeUtc().secsTo(end) / 86400.0), 730);
    QVERIFY(control<QLabel>(f.main, "caEndLabel")->text() != endBefore);
    QVERIFY(control<QLabel>(f.main, "caEndLabel")->text().startsWith(QStringLiteral("CA certificate ends on ")));
}

void TestCaConstraints::renewCaButtonAsksForThePassword()
{
    GuiFixture f;
    TestCa::create(f.folder);
    f.session.openSslProgram = systemOpenSsl();
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    const QByteArray before = f.folder.read(QStringLiteral("cacert.pem"));
    // No CA password is set in the session, so the button only asks for it; the first message is
    // checked and cacert.pem is left unchanged.
    QTest::mouseClick(control<QPushButton>(w, "renewCaButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts().value(0),
             QStringLiteral("Please, set the CA key password before renewing the CA certificate."));
    QCOMPARE(f.folder.read(QStringLiteral("cacert.pem")), before);
}

QTEST_MAIN(TestCaConstraints)
#include "tst_caconstraints.moc"
