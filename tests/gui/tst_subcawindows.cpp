// The windows of a CA in a hierarchy: the Sub-CA type of the main window.
#include "LifecycleSteps.h"
#include "core/database/CertificateEnd.h"
#include "support/TestCa.h"

using namespace LifecycleSteps;

namespace
{

const QString pathLengthPrompt = QStringLiteral("Path length (how many CAs may stand below the Sub-CA, 0 for none):");
const QString permittedPrompt = QStringLiteral("Permitted names, besides the CA's own constraints (host names, "
                                               ".example.org, 192.168.0.0/16, @example.org; empty for none):");
const QString excludedPrompt = QStringLiteral("Excluded names (written as the permitted names; empty for none):");

// A CA, and another CA's request pasted as a customer's.
void prepareSubCaRequest(GuiFixture& f)
{
    TestCa::create(f.folder);
    f.startWithPassword();
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    w->requestBox->setPlainText(QString::fromLatin1(customerRequest(f.folder, QStringLiteral("/O=Other/CN=Other CA"))));
    QTest::mouseClick(w->okButton, Qt::LeftButton);
    f.toolkit.clearShown();
}

} // namespace

class TestSubCaWindows : public QObject
{
    Q_OBJECT

private slots:
    void subCaTypeAsksItsLimits_data();
    void subCaTypeAsksItsLimits();
};

void TestSubCaWindows::subCaTypeAsksItsLimits_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("pathLength");
    QTest::addColumn<QString>("permitted");
    QTest::addColumn<QString>("said");
    QTest::newRow("issued") << "365"
                            << "1"
                            << "example.org"
                            << "A new certificate has been created (serial n. 01).";
    QTest::newRow("outlives the CA")
        << "5000"
        << "0"
        << ""
        << "The Sub-CA certificate would be valid until %1, after the CA certificate ends on %2: a Sub-CA may not "
           "outlive the CA that issues it. No certificate was issued.";
    QTest::newRow("names that are none")
        << "365"
        << "0"
        << "exa mple..org"
        << "\"mple..org\" is not a name constraint. Type host names (example.org, or .example.org for the names below "
           "it), IP ranges (192.168.0.0/16), e-mail domains (@example.org) or addresses, or URIs, separated by commas "
           "or blanks. No certificate was issued.";
    QTest::newRow("path length no number")
        << "365"
        << "one"
        << ""
        << "The path length must be a whole number from 0 to 99: the certificate was not issued.";
}

void TestSubCaWindows::subCaTypeAsksItsLimits()
{
    QFETCH(QString, days);
    QFETCH(QString, pathLength);
    QFETCH(QString, permitted);
    QFETCH(QString, said);
    GuiFixture f;
    prepareSubCaRequest(f);
    QCOMPARE(f.main.typeBox->itemText(3), QStringLiteral("Sub-CA"));
    f.main.typeBox->setCurrentText(QStringLiteral("Sub-CA"));
    f.toolkit.answerInput(days);
    f.toolkit.answerInput(pathLength);
    const bool asksNames = pathLength != QLatin1String("one");
    if (asksNames) {
        f.toolkit.answerInput(permitted);
        f.toolkit.answerInput(QString());
    }
    QTest::mouseClick(f.main.issueButton, Qt::LeftButton);

    QStringList prompts { QStringLiteral("Certificate life (in days):"), pathLengthPrompt };
    if (asksNames)
        prompts << permittedPrompt << excludedPrompt;
    if (said.contains(QLatin1String("%1")))
        said = said.arg(
            QDateTime::currentDateTimeUtc().addDays(days.toInt()).toString(QStringLiteral("yyyy-MM-dd")),
            CertificateEnd::ofFile(f.folder.path(QStringLiteral("cacert.pem"))).toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(f.toolkit.texts(), prompts + QStringList { said });
    // The validity proposed is at most what is left of the CA certificate.
    QCOMPARE(f.toolkit.shown().first().defaultText, QStringLiteral("3649"));
    QCOMPARE(f.toolkit.shown().at(1).title, QStringLiteral("Sub-CA"));
    QCOMPARE(f.toolkit.shown().at(1).defaultText, QStringLiteral("0"));
    const bool issued = said.startsWith(QLatin1String("A new certificate"));
    QCOMPARE(f.folder.exists(QStringLiteral("certificates/01.pem")), issued);
    if (issued) {
        const OpenSslAnswer answer = openssl(f.folder,
                                             { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"),
                                               QStringLiteral("certificates/01.pem"), QStringLiteral("-ext"),
                                               QStringLiteral("basicConstraints,nameConstraints") });
        QVERIFY2(answer.output.contains(QStringLiteral("CA:TRUE, pathlen:1")), qPrintable(answer.output));
        QVERIFY(answer.output.contains(QStringLiteral("DNS:example.org")));
        QCOMPARE(TestCa::verify(f.folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-x509_strict") }),
                 0);
    }
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestSubCaWindows)
#include "tst_subcawindows.moc"
