// A key pair and request made from the saved certificate data, and a customer's request pasted in the
// "Customer Request" window.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "support/AccessibilityCheck.h"
#include "support/TestCa.h"

#include <QLabel>
#include <QTimer>

using namespace LifecycleSteps;

namespace {

const QString request = QStringLiteral("temporary/req.pem");
const QString requestKey = QStringLiteral("temporary/key.pem");

// The certificate data the tests choose (TestCa::chooseData), a password given.
void prepare(GuiFixture& f)
{
    TestCa::chooseData(f.folder);
    f.startWithPassword();
    QDir().mkpath(f.folder.path(QStringLiteral("temporary")));
}

} // namespace

class TestRequest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newRequestWindowIsReadOnly_data();
    void newRequestWindowIsReadOnly();
    void createsKeyAndRequestFromTheSavedData();
    void requestOfTheSuppliedFilesHoldsOnlyWhatWasTyped();
    void nonAsciiSubjectStaysAsTyped();
    void anOldKeyIsMadeOwnerOnly();
    void openSslMissing();
    void anOldRequestThatCannotGoIsAFailure();
    void customerRequestWindow();
    void customerRequestIsSavedAsPasted();
    void emptyCustomerRequestShowsTheHelp_data();
    void emptyCustomerRequestShowsTheHelp();
    void lineBreaksOnlyAreRefused();
    void abortAndCloseKeepTheRequest_data();
    void abortAndCloseKeepTheRequest();
    void writeFailureKeepsTheWindowOpen();
    void customerRequestWindowForKeyboardAndScreenReaders();
    void requestsWaitForAPendingRun();
};

void TestRequest::initTestCase() { QVERIFY(!systemOpenSsl().isEmpty()); }

void TestRequest::newRequestWindowIsReadOnly_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("Server") << QStringLiteral("Server");
    QTest::newRow("E-mail") << QStringLiteral("E-mail");
}

void TestRequest::newRequestWindowIsReadOnly()
{
    QFETCH(QString, type);
    GuiFixture f;
    prepare(f);
    control<QPushButton>(f.main, "saveKeyButton")->setEnabled(false);
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    CertificateDataDialog* w = openForNewRequest(f);
    QVERIFY(w);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Have you a request from a customer ?") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::YesNo | MsgBox::Question));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Request"));
    QVERIFY(!f.main.isVisible());
    QVERIFY(control<QPushButton>(f.main, "saveKeyButton")->isEnabled());
    QCOMPARE(w->windowTitle(), type + QStringLiteral(" Certificate"));
    QCOMPARE(control<QLabel>(w, "commonNameLabel")->text(), type + QStringLiteral(" Common Name"));
    for (QLineEdit* box : { control<QLineEdit>(w, "commonNameBox"), control<QLineEdit>(w, "companyBox"), control<QLineEdit>(w, "departmentBox"), control<QLineEdit>(w, "emailBox"), control<QLineEdit>(w, "countryBox") })
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    QVERIFY(!control<QPushButton>(w, "saveButton")->isVisible());
    QVERIFY(control<QPushButton>(w, "createRequestButton")->isVisible() && control<QPushButton>(w, "createRequestButton")->isEnabled());
    QVERIFY(control<QPushButton>(w, "exitButton")->isVisible());
}

void TestRequest::createsKeyAndRequestFromTheSavedData()
{
    GuiFixture f;
    prepare(f);
    saveCertificateData(f, QStringLiteral("Server"), QStringLiteral("www.acme.example"));
    f.folder.write(request, "an older request");
    CertificateDataDialog* w = openForNewRequest(f);
    QVERIFY(w);
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(w, "createRequestButton"), Qt::LeftButton);

    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("A new request has been created.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(control<QPushButton>(w, "createRequestButton")->isEnabled());
    QVERIFY(w->isVisible());
    QVERIFY(f.folder.read(request).startsWith("-----BEGIN CERTIFICATE REQUEST-----"));
    QCOMPARE(subjectOf(f.folder, QStringLiteral("req"), request),
        QStringLiteral("C=GB,O=Company Name,OU=Department Name,CN=www.acme.example,emailAddress=admin@example.com"));
    // The private key is not encrypted, and only its owner may read it.
    QVERIFY(f.folder.read(requestKey).startsWith("-----BEGIN PRIVATE KEY-----"));
    QCOMPARE(f.folder.mode(requestKey), 0600);
    const OpenSslAnswer check = openssl(f.folder,
        { QStringLiteral("req"), QStringLiteral("-in"), request, QStringLiteral("-noout"), QStringLiteral("-verify") });
    QCOMPARE(check.exitCode, 0);

    // A second request replaces both files.
    const QByteArray firstKey = f.folder.read(requestKey);
    QTest::mouseClick(control<QPushButton>(w, "createRequestButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new request has been created."));
    QVERIFY(f.folder.read(requestKey) != firstKey);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestRequest::requestOfTheSuppliedFilesHoldsOnlyWhatWasTyped()
{
    GuiFixture f;
    f.startWithPassword();
    QDir().mkpath(f.folder.path(QStringLiteral("temporary")));
    // Nothing saved yet: no request of a subject without a name.
    CertificateDataDialog* w = openForNewRequest(f);
    QVERIFY(w);
    QTest::mouseClick(control<QPushButton>(w, "createRequestButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The certificate data have no common name: type one in the certificate data window "
                       "(\"Configure certificate data >>\") and save it."));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY(!f.folder.exists(request));
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);

    // The common name typed alone: the request's subject holds it alone.
    saveCertificateData(f, QStringLiteral("Server"), QStringLiteral("www.home.test"), QString());
    createRequest(f);
    QCOMPARE(subjectOf(f.folder, QStringLiteral("req"), request), QStringLiteral("CN=www.home.test"));
}

void TestRequest::nonAsciiSubjectStaysAsTyped()
{
    GuiFixture f;
    prepare(f);
    saveCertificateData(f, QStringLiteral("Server"), QStringLiteral("Società Ñandú €"));
    createRequest(f);
    QCOMPARE(subjectOf(f.folder, QStringLiteral("req"), request),
        QStringLiteral("C=GB,O=Company Name,OU=Department Name,CN=Società Ñandú €,emailAddress=admin@example.com"));
}

void TestRequest::anOldKeyIsMadeOwnerOnly()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(requestKey, "an older key");
    f.folder.setMode(requestKey, 0644);
    createRequest(f);
    QVERIFY(f.folder.read(requestKey).startsWith("-----BEGIN PRIVATE KEY-----"));
    QCOMPARE(f.folder.mode(requestKey), 0600);
}

void TestRequest::openSslMissing()
{
    GuiFixture f;
    prepare(f);
    f.session.openSslProgram = f.folder.path(QStringLiteral("missing/bin/openssl"));
    f.folder.write(request, "an older request");
    f.folder.write(requestKey, "an older key");
    CertificateDataDialog* w = openForNewRequest(f);
    QVERIFY(w);
    QTest::mouseClick(control<QPushButton>(w, "createRequestButton"), Qt::LeftButton);

    QCOMPARE(f.toolkit.last().text, QStringLiteral("An error has occurred, key pair not created ."));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY2(
        f.toolkit.last().details.contains(QLatin1String("could not be started")), qPrintable(f.toolkit.last().details));
    QVERIFY(!f.folder.exists(request));
    QCOMPARE(f.folder.read(requestKey), QByteArray("an older key"));
    QVERIFY(control<QPushButton>(w, "createRequestButton")->isEnabled());
}

void TestRequest::anOldRequestThatCannotGoIsAFailure()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(request + QStringLiteral("/inside"), "a folder where the request goes");
    CertificateDataDialog* w = openForNewRequest(f);
    QVERIFY(w);
    QTest::mouseClick(control<QPushButton>(w, "createRequestButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("An error has occurred, key pair not created ."));
    QVERIFY2(f.toolkit.last().details.startsWith(
                 QStringLiteral("Cannot remove the old request %1").arg(f.folder.path(request))),
        qPrintable(f.toolkit.last().details));
    QVERIFY(control<QPushButton>(w, "createRequestButton")->isEnabled());
}

void TestRequest::customerRequestWindow()
{
    GuiFixture f;
    prepare(f);
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Have you a request from a customer ?") });
    QVERIFY(!f.main.isVisible());
    QVERIFY(!control<QPushButton>(f.main, "saveKeyButton")->isEnabled());
    QCOMPARE(w->windowTitle(), QStringLiteral("Customer Request"));
    QCOMPARE(control<QLabel>(w, "promptLabel")->text(), QStringLiteral("Past your request in this text box and press OK"));
    QCOMPARE(control<QPushButton>(w, "abortButton")->text(), QStringLiteral("Abort"));
    QCOMPARE(control<QPushButton>(w, "okButton")->text(), QStringLiteral("OK"));
    QCOMPARE(control<QPlainTextEdit>(w, "requestBox")->toPlainText(), QString());
    QCOMPARE(control<QPlainTextEdit>(w, "requestBox")->font().family(), QStringLiteral("Courier"));
    QCOMPARE(control<QPlainTextEdit>(w, "requestBox")->font().pointSizeF(), 9.75);
    QVERIFY(control<QPlainTextEdit>(w, "requestBox")->font().fixedPitch());
    // Abort stands left of OK.
    QVERIFY(control<QPushButton>(w, "abortButton")->geometry().x() < control<QPushButton>(w, "okButton")->geometry().x());
    QTest::mouseClick(control<QPushButton>(w, "abortButton"), Qt::LeftButton);
}

void TestRequest::customerRequestIsSavedAsPasted()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(requestKey, "the key of the last own request");
    const QByteArray pem = customerRequest(f.folder, QStringLiteral("/C=GB/O=Customer/CN=customer.example.com"));
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(QString::fromLatin1(pem));
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);

    QCOMPARE(f.toolkit.last().text, QStringLiteral("Your request has been saved, now you can issue the certificate."));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Request"));
    QCOMPARE(f.toolkit.last().details,
        QStringLiteral("Subject: C = GB, O = Customer, CN = customer.example.com\nAlternative names: none\n"
                       "Key: RSA 2048 bits\nSignature: verified"));
    // The pasted lines with CR LF ends, and one CR LF more.
    QByteArray expected = pem;
    expected.replace("\n", "\r\n");
    QCOMPARE(f.folder.read(request), expected + "\r\n");
    QCOMPARE(f.folder.read(requestKey), QByteArray("the key of the last own request"));
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CustomerRequestDialog>() == nullptr);
    QVERIFY(!control<QPushButton>(f.main, "saveKeyButton")->isEnabled());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestRequest::emptyCustomerRequestShowsTheHelp_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("    ");
}

void TestRequest::emptyCustomerRequestShowsTheHelp()
{
    QFETCH(QString, text);
    GuiFixture f;
    prepare(f);
    f.folder.write(request, "kept");
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(text);
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList {
            QStringLiteral("The request has a format like this:\r\n\r\n-----BEGIN NEW CERTIFICATE REQUEST-----\r\n"
                           "    ... many other characters ...\r\n-----END NEW CERTIFICATE REQUEST-----") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(w->isVisible());
    QCOMPARE(control<QPlainTextEdit>(w, "requestBox")->toPlainText(), text);
    QCOMPARE(f.folder.read(request), QByteArray("kept"));
}

// A box of line breaks is no blank text, but no request either: refused, nothing saved.
void TestRequest::lineBreaksOnlyAreRefused()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(request, "kept");
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(QStringLiteral("\n\n"));
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The text is not a PEM certificate request that OpenSSL can read. Nothing was saved."));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Request"));
    QVERIFY(w->isVisible());
    QCOMPARE(f.folder.read(request), QByteArray("kept"));
}

void TestRequest::abortAndCloseKeepTheRequest_data()
{
    QTest::addColumn<bool>("abort"); // false: the window is closed
    QTest::newRow("Abort") << true;
    QTest::newRow("closed") << false;
}

void TestRequest::abortAndCloseKeepTheRequest()
{
    QFETCH(bool, abort);
    GuiFixture f;
    prepare(f);
    f.folder.write(request, "kept");
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----"));
    if (abort)
        QTest::mouseClick(control<QPushButton>(w, "abortButton"), Qt::LeftButton);
    else
        w->close();
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CustomerRequestDialog>() == nullptr);
    QCOMPARE(f.folder.read(request), QByteArray("kept"));
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Have you a request from a customer ?") });
}

void TestRequest::writeFailureKeepsTheWindowOpen()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(request, "kept");
    f.folder.setMode(request, 0444);
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(
        QString::fromLatin1(customerRequest(f.folder, QStringLiteral("/C=GB/O=Customer/CN=customer.example.com"))));
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(request)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QVERIFY(w->isVisible());
    QVERIFY(!f.main.isVisible());
    QCOMPARE(f.folder.read(request), QByteArray("kept"));
}

void TestRequest::customerRequestWindowForKeyboardAndScreenReaders()
{
    GuiFixture f;
    prepare(f);
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    QCOMPARE(AccessibilityCheck::unnamedControls(w), QStringList());
    QCOMPARE(AccessibilityCheck::nameOf(control<QPlainTextEdit>(w, "requestBox")),
        QStringLiteral("Past your request in this text box and press OK"));
    QCOMPARE(AccessibilityCheck::tabChain(control<QPlainTextEdit>(w, "requestBox")), (QStringList { "requestBox", "abortButton", "okButton" }));
    QVERIFY(control<QPlainTextEdit>(w, "requestBox")->tabChangesFocus());
}

void TestRequest::requestsWaitForAPendingRun()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(request, "kept");
    CertificateDataDialog* own = f.main.openCertificateDataDialog(CertificateDataDialog::Opening::NewRequest);
    CustomerRequestDialog* customer = f.main.openCustomerRequestDialog();
    QVERIFY(own && customer);
    control<QPlainTextEdit>(customer, "requestBox")->setPlainText(QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----"));
    f.whileAnOperationRuns([&] {
        QTest::mouseClick(control<QPushButton>(own, "createRequestButton"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(customer, "okButton"), Qt::LeftButton);
    });
    QCOMPARE(f.toolkit.shown().size(), 0);
    QCOMPARE(f.folder.read(request), QByteArray("kept"));
    QVERIFY(!f.folder.exists(requestKey));
    QVERIFY(own->isVisible() && customer->isVisible());
}

QTEST_MAIN(TestRequest)
#include "tst_request.moc"
