// Certificates made from the data saved through the two windows verify with OpenSSL for their
// purpose, and so does a revocation list; typed subject values reach the certificates unchanged.
#include "support/Controls.h"
#include "gui/CaDataDialog.h"
#include "core/config/ConfLoad.h"
#include "core/config/ConfWrite.h"
#include "gui/CertificateDataDialog.h"
#include "core/config/SubjectFields.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The company value holds quotes, a hash, a dollar sign and backslashes, characters that the
// configuration syntax can give meaning to; the subject checks expect it back in the certificates
// unchanged.
const QString company = QStringLiteral("O'Brien \"Best\" # 1 $bar C:\\temp\\");

struct OpenSslAnswer {
    // Starts at -1, so a run that never reports an exit code cannot pass a check for 0.
    int exitCode = -1;
    QString output; // standard output and standard error
};

// Runs the system openssl with the folder's root as working directory, so relative paths such as
// cacert.pem resolve there. Standard error is appended after standard output, so one string can be
// matched.
OpenSslAnswer openssl(const TestFolder& folder, const QStringList& arguments)
{
    OpenSslAnswer answer;
    QString errors;
    answer.output = QString::fromUtf8(runProgram(systemOpenSsl(), arguments, folder.root(), &answer.exitCode, {}, &errors));
    answer.output += errors;
    return answer;
}

// The utf8 name option keeps non-ASCII text readable, and sep_comma_plus_space gives the ", "
// separators that the expected subjects use.
QString subjectOf(const TestFolder& folder, const QString& certificate)
{
    return openssl(folder,
        { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"), QStringLiteral("-subject"),
            QStringLiteral("-nameopt"), QStringLiteral("utf8,sep_comma_plus_space") })
        .output.trimmed();
}

// Fills only the common name, company and country in the CA window, then saves and exits.
// clearShown empties the message record so later checks see only their own messages.
void saveCaDataThroughTheWindow(GuiFixture& f)
{
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    CaDataDialog* w = shownWindow<CaDataDialog>();
    QVERIFY(w);
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("Tessaro Test Root"));
    control<QLineEdit>(w, "companyBox")->setText(company);
    control<QLineEdit>(w, "countryBox")->setText(QStringLiteral("GB"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    f.toolkit.clearShown();
}

// Clicks the main window's button without showing it, so the main window must already be visible,
// as saveCaDataThroughTheWindow leaves it after Exit.
void saveCertificateDataThroughTheWindow(GuiFixture& f, const QString& type, const QString& commonName)
{
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* w = shownWindow<CertificateDataDialog>();
    QVERIFY(w);
    control<QLineEdit>(w, "commonNameBox")->setText(commonName);
    control<QLineEdit>(w, "companyBox")->setText(company);
    control<QLineEdit>(w, "departmentBox")->setText(QStringLiteral("Zürich € office"));
    control<QLineEdit>(w, "emailBox")->setText(QStringLiteral("user@example.com"));
    control<QLineEdit>(w, "countryBox")->setText(QStringLiteral("GB")); // the CA's country, as the policy demands
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    f.toolkit.clearShown();
}

} // namespace

class TestCertificatesVerify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachTypeVerifiesForItsPurpose_data();
    void eachTypeVerifiesForItsPurpose();
    void revocationListVerifies();
    void aCaWithoutCertificateSigningFails();
};

// Every test runs openssl, and a failure in initTestCase stops the remaining tests from running.
void TestCertificatesVerify::initTestCase() { QVERIFY(!systemOpenSsl().isEmpty()); }

// The Application row has no purpose, so its certificate gets only a plain chain check.
void TestCertificatesVerify::eachTypeVerifiesForItsPurpose_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("purpose"); // empty: a plain verify
    QTest::newRow("Server") << QStringLiteral("Server") << QStringLiteral("sslserver");
    QTest::newRow("E-mail") << QStringLiteral("E-mail") << QStringLiteral("smimesign");
    QTest::newRow("Application") << QStringLiteral("Application") << QString();
}

void TestCertificatesVerify::eachTypeVerifiesForItsPurpose()
{
    QFETCH(QString, type);
    QFETCH(QString, purpose);
    GuiFixture f;
    // The order matters: the CA data is saved and the CA created before the certificate data is
    // saved and issued, because issuing signs with the CA made from that data.
    saveCaDataThroughTheWindow(f);
    TestCa::create(f.folder);
    saveCertificateDataThroughTheWindow(f, type, QStringLiteral("host.example.com"));
    TestCa::issueSaved(f.folder);

    QStringList verify { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem") };
    if (!purpose.isEmpty())
        verify << QStringLiteral("-purpose") << purpose;
    verify << QStringLiteral("temporary/cert.cer");
    const OpenSslAnswer answer = openssl(f.folder, verify);
    // The output must be exactly the OK line, so any warning written to standard error fails the
    // test as well.
    QCOMPARE(answer.output, QStringLiteral("temporary/cert.cer: OK\n"));
    QCOMPARE(answer.exitCode, 0);

    // The CA orders the subject as its policy section does.
    QCOMPARE(subjectOf(f.folder, QStringLiteral("temporary/cert.cer")),
        QStringLiteral("subject=CN=host.example.com, O=") + company
            + QStringLiteral(", OU=Zürich € office, C=GB, emailAddress=user@example.com"));
    // The CA's subject holds what was typed, and nothing else.
    QCOMPARE(subjectOf(f.folder, QStringLiteral("cacert.pem")),
        QStringLiteral("subject=C=GB, O=") + company + QStringLiteral(", CN=Tessaro Test Root"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestCertificatesVerify::revocationListVerifies()
{
    GuiFixture f;
    saveCaDataThroughTheWindow(f);
    TestCa::create(f.folder);
    saveCertificateDataThroughTheWindow(f, QStringLiteral("Server"), QStringLiteral("revoked.example.com"));
    // The result of issueSaved identifies the certificate that revoke marks in the CA's records
    // before the list is made.
    TestCa::revoke(f.folder, TestCa::issueSaved(f.folder));
    TestCa::makeCrl(f.folder, QStringLiteral("revocationslist.crl"));

    // The crl command checks the list's signature against cacert.pem.
    const OpenSslAnswer answer = openssl(f.folder,
        { QStringLiteral("crl"), QStringLiteral("-in"), QStringLiteral("revocationslist.crl"), QStringLiteral("-CAfile"),
            QStringLiteral("cacert.pem"), QStringLiteral("-noout") });
    QCOMPARE(answer.output, QStringLiteral("verify OK\n"));
    QCOMPARE(answer.exitCode, 0);
}

// The CA profile "dataEncipherment" / "serverAuth" makes a CA whose certificates do not verify:
// the reason the CA profile carries keyCertSign and cRLSign.
void TestCertificatesVerify::aCaWithoutCertificateSigningFails()
{
    // The configuration layer is called directly rather than the window, so that any profile can
    // be written into the CA configuration.
    TestFolder folder;
    TestCa::chooseData(folder);
    const QString caConf = folder.path(QStringLiteral("configurations/openssl_ca.conf"));
    ConfTable table;
    SubjectFields fields;
    ConfLoad::load(table, caConf, fields);
    const Profile unsigned_ { QStringLiteral("sslCA,emailCA,objCA"), QStringLiteral("dataEncipherment"),
        QStringLiteral("serverAuth") };
    // The save has to succeed, or the failure checked below would come from the setup instead of
    // the profile.
    QCOMPARE(ConfWrite::save(table, caConf, fields, unsigned_).outcome, SaveOutcome::Saved);
    TestCa::create(folder);
    TestCa::issue(folder, QStringLiteral("host.example.com"));

    const OpenSslAnswer answer = openssl(folder,
        { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"), QStringLiteral("-purpose"),
            QStringLiteral("sslserver"), QStringLiteral("temporary/cert.cer") });
    QVERIFY(answer.exitCode != 0);
    // Either message is accepted, and the whole output is printed if neither appears.
    QVERIFY2(answer.output.contains(QStringLiteral("invalid CA certificate"))
            || answer.output.contains(QStringLiteral("key usage does not include certificate signing")),
        qPrintable(answer.output));
}

QTEST_MAIN(TestCertificatesVerify)
#include "tst_certificatesverify.moc"
