// The windows of a CA in a hierarchy: the Sub-CA type of the main window, the CA created under another
// root, and its certificate installed.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "core/database/CertificateEnd.h"
#include "support/TestCa.h"

using namespace LifecycleSteps;

namespace
{

// Prompt texts expected, in this order after the life prompt, when the Sub-CA type is issued;
// permittedPrompt and excludedPrompt come only when the path length was accepted.
const QString pathLengthPrompt = QStringLiteral("Path length (how many CAs may stand below the Sub-CA, 0 for none):");
const QString permittedPrompt = QStringLiteral("Permitted names, besides the CA's own constraints (example.org, "
                                               "192.168.0.0/16, @example.org; empty for none):");
const QString excludedPrompt = QStringLiteral("Excluded names (written as the permitted names; empty for none):");

// A CA, and another CA's request pasted as a customer's.
void prepareSubCaRequest(GuiFixture& f)
{
    // Builds a working CA, starts with its password, and pastes a request for /O=Other/CN=Other CA
    // into the customer request dialog. clearShown then empties the record, so each test's texts()
    // holds only the messages of the issue that follows.
    TestCa::create(f.folder);
    f.startWithPassword();
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(QString::fromLatin1(customerRequest(f.folder, QStringLiteral("/O=Other/CN=Other CA"))));
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);
    f.toolkit.clearShown();
}

} // namespace

// One data-driven test of the Sub-CA issuing prompts, and one walk through a CA that a parent root
// made with openssl certifies.
class TestSubCaWindows : public QObject
{
    Q_OBJECT

private slots:
    void subCaTypeAsksItsLimits_data();
    void subCaTypeAsksItsLimits();
    void createdUnderAnotherRootThenInstalled();
};

// Each row gives the life in days, the path length, the permitted names and the last message
// expected. "issued" stays within the CA. The 5000 days of "outlives the CA" exceed the 3649
// proposed, and its %1 and %2 are filled in at run time. "exa mple..org" is split at the blank,
// and the message names the piece mple..org. "one" is refused at the path-length prompt.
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
        << "\"mple..org\" is not a name constraint. Type domains (example.org stands for every name below it too), IP "
           "ranges (192.168.0.0/16, 2001:db8::/32), e-mail domains (@example.org) or e-mail addresses, separated by "
           "commas or blanks. No certificate was issued.";
    QTest::newRow("path length no number")
        << "365"
        << "one"
        << ""
        << "The path length must be a whole number from 0 to 99: the certificate was not issued.";
}

// Answers are queued in the order the prompts appear before Issue is clicked, and the recorded
// texts are then compared with the prompts plus the row's last message.
void TestSubCaWindows::subCaTypeAsksItsLimits()
{
    QFETCH(QString, days);
    QFETCH(QString, pathLength);
    QFETCH(QString, permitted);
    QFETCH(QString, said);
    GuiFixture f;
    prepareSubCaRequest(f);
    // Index 3 of the type box is the Sub-CA type.
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->itemText(3), QStringLiteral("Sub-CA"));
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("Sub-CA"));
    f.toolkit.answerInput(days);
    f.toolkit.answerInput(pathLength);
    // A path length that is no number ends the dialog, so no name prompts follow and no answers
    // are queued for them.
    const bool asksNames = pathLength != QLatin1String("one");
    if (asksNames) {
        f.toolkit.answerInput(permitted);
        // An empty answer to the excluded-names prompt gives no excluded names.
        f.toolkit.answerInput(QString());
    }
    QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);

    QStringList prompts { QStringLiteral("Certificate life (in days):"), pathLengthPrompt };
    if (asksNames)
        prompts << permittedPrompt << excludedPrompt;
    // Only the "outlives the CA" row has placeholders: %1 is today in UTC plus the row's days, and
    // %2 is the end of cacert.pem, both as yyyy-MM-dd. For 5000 days, %1 lies about 13.7 years
    // ahead.
    if (said.contains(QLatin1String("%1")))
        said = said.arg(
            QDateTime::currentDateTimeUtc().addDays(days.toInt()).toString(QStringLiteral("yyyy-MM-dd")),
            CertificateEnd::ofFile(f.folder.path(QStringLiteral("cacert.pem"))).toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(f.toolkit.texts(), prompts + QStringList { said });
    // The validity proposed is at most what is left of the CA certificate.
    QCOMPARE(f.toolkit.shown().first().defaultText, QStringLiteral("3649"));
    // The second box is the path-length prompt, titled "Sub-CA" and proposing 0.
    QCOMPARE(f.toolkit.shown().at(1).title, QStringLiteral("Sub-CA"));
    QCOMPARE(f.toolkit.shown().at(1).defaultText, QStringLiteral("0"));
    const bool issued = said.startsWith(QLatin1String("A new certificate"));
    // certificates/01.pem exists only for the row that issued; every refusal writes nothing.
    QCOMPARE(f.folder.exists(QStringLiteral("certificates/01.pem")), issued);
    if (issued) {
        // openssl x509 -ext prints only the basic and name constraints of the issued certificate.
        const OpenSslAnswer answer = openssl(f.folder,
                                             { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"),
                                               QStringLiteral("certificates/01.pem"), QStringLiteral("-ext"),
                                               QStringLiteral("basicConstraints,nameConstraints") });
        // The row's path length 1 appears as pathlen:1, and its permitted example.org as
        // DNS:example.org.
        QVERIFY2(answer.output.contains(QStringLiteral("CA:TRUE, pathlen:1")), qPrintable(answer.output));
        QVERIFY(answer.output.contains(QStringLiteral("DNS:example.org")));
        // The new Sub-CA must also verify under the strict X.509 checks, with exit code 0.
        QCOMPARE(TestCa::verify(f.folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-x509_strict") }),
                 0);
    }
    // Every answer queued was used by a prompt.
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

namespace
{
// The system's openssl in `folder`; fails the test on error.
void run(const TestFolder& folder, const QStringList& arguments)
{
    const OpenSslAnswer answer = openssl(folder, arguments);
    if (answer.exitCode != 0)
        qFatal("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(answer.output));
}
} // namespace

// Creates a CA as a request for a parent, is refused while the certificate is awaited, installs
// first a wrong and then a right certificate, and renews it as a new request.
void TestSubCaWindows::createdUnderAnotherRootThenInstalled()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    f.main.start();
    // The CA password is set on the session directly, and a Yes answer is queued for the question
    // box that the create click brings.
    f.session.caPassword = QStringLiteral("ca secret");
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
    CaDataDialog* w = shownWindow<CaDataDialog>();
    QVERIFY(w);
    QCOMPARE(control<QComboBox>(w, "caKindBox")->itemText(0), QStringLiteral("Self-signed root CA"));
    QCOMPARE(control<QComboBox>(w, "caKindBox")->itemText(1), QStringLiteral("CA under another root (a request for its parent)"));
    QVERIFY(control<QComboBox>(w, "caKindBox")->isVisible());
    // Index 1 is the "under another root" kind; with it the days box is disabled.
    control<QComboBox>(w, "caKindBox")->setCurrentIndex(1);
    QVERIFY(!control<QLineEdit>(w, "daysBox")->isEnabled());
    f.toolkit.clearShown();
    const QString request = f.folder.path(QStringLiteral("to-parent.pem"));
    // The request is written to to-parent.pem instead of the proposed temporary/ca_request.pem,
    // and a copy is also kept as carequest.pem.
    f.toolkit.answerInput(request);
    QTest::mouseClick(control<QPushButton>(w, "issueButton"), Qt::LeftButton);
    QCOMPARE(
        f.toolkit.texts(),
        (QStringList {
            QStringLiteral("The file for the CA request to send to the parent CA (it is also kept as "
                           "carequest.pem):"),
            QStringLiteral("A new key pair and request for the CA have been created: have the request certified by "
                           "the parent CA, then install the CA certificate.") }));
    QCOMPARE(f.toolkit.shown().first().defaultText, f.folder.path(QStringLiteral("temporary/ca_request.pem")));
    QCOMPARE(f.folder.read(QStringLiteral("to-parent.pem")), f.folder.read(QStringLiteral("carequest.pem")));
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    // Until a certificate is installed, the label says it is awaited, and the CRL button is
    // refused with the message below.
    QCOMPARE(control<QLabel>(f.main, "caEndLabel")->text(), QStringLiteral("CA certificate awaited from the parent CA."));

    // Nothing is issued while the certificate is awaited.
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
             QStringList { QStringLiteral("The CA certificate is awaited: have the CA request "
                                          "(carequest.pem) certified by the parent CA and install "
                                          "the certificate first.") });

    // A parent root made with openssl certifies the request as a CA for 100 days.
    f.folder.write(QStringLiteral("parent.cnf"),
                   "[req]\ndistinguished_name = dn\n[dn]\n[root]\nbasicConstraints = critical, CA:true\n"
                   "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n[sub]\n"
                   "basicConstraints = critical, CA:true, pathlen:0\nkeyUsage = critical, keyCertSign, cRLSign\n"
                   "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    // Self-signed P-256 root for 3000 days; -nodes leaves its key unencrypted, so the next command
    // can sign without a password.
    run(f.folder,
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
          QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
          QStringLiteral("-keyout"), QStringLiteral("parent.key"), QStringLiteral("-out"), QStringLiteral("parent.pem"),
          QStringLiteral("-subj"), QStringLiteral("/CN=Parent Root"), QStringLiteral("-days"), QStringLiteral("3000"),
          QStringLiteral("-config"), QStringLiteral("parent.cnf"), QStringLiteral("-extensions"),
          QStringLiteral("root") });
    // The parent signs to-parent.pem for 100 days; -CAcreateserial makes its serial file on first
    // use.
    run(f.folder,
        { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("to-parent.pem"),
          QStringLiteral("-CA"), QStringLiteral("parent.pem"), QStringLiteral("-CAkey"), QStringLiteral("parent.key"),
          QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("100"), QStringLiteral("-extfile"),
          QStringLiteral("parent.cnf"), QStringLiteral("-extensions"), QStringLiteral("sub"), QStringLiteral("-out"),
          QStringLiteral("issued.pem") });

    // The parent's own certificate is refused, with nothing written.
    const QString title = QStringLiteral("Install the CA certificate");
    const QString certificatePrompt
        = QStringLiteral("The CA certificate the parent CA issued for the CA request (a PEM file):");
    const QString chainPrompt = QStringLiteral("The certificates above it, up to the root (a PEM file):");
    f.toolkit.clearShown();
    // The parent's own certificate is given as both certificate and chain: it certifies another
    // key, so nothing is installed and cacert.pem is not written.
    f.toolkit.answerInput(QStringLiteral("parent.pem"));
    f.toolkit.answerInput(QStringLiteral("parent.pem"));
    QTest::mouseClick(control<QPushButton>(f.main, "installCaButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
             (QStringList {
                 certificatePrompt, chainPrompt,
                 QStringLiteral("The certificate in %1 is not for the CA key: it certifies another key. Nothing was "
                                "installed.")
                     .arg(f.folder.path(QStringLiteral("parent.pem"))) }));
    QCOMPARE(f.toolkit.shown().first().title, title);
    // The certificate prompt proposes the working folder, ending in a slash; answers given as bare
    // names therefore name files in it.
    QCOMPARE(f.toolkit.shown().first().defaultText, f.folder.root() + QLatin1Char('/'));
    QCOMPARE(f.toolkit.last().title, title);
    QVERIFY(!f.folder.exists(QStringLiteral("cacert.pem")));

    f.toolkit.clearShown();
    // The certificate that the parent issued for to-parent.pem, with the parent as its chain, is
    // accepted.
    f.toolkit.answerInput(QStringLiteral("issued.pem"));
    f.toolkit.answerInput(QStringLiteral("parent.pem"));
    QTest::mouseClick(control<QPushButton>(f.main, "installCaButton"), Qt::LeftButton);
    QCOMPARE(
        f.toolkit.texts(),
        (QStringList { certificatePrompt, chainPrompt,
                       QStringLiteral("The CA certificate has been installed: the CA can issue certificates now.") }));
    // The CA's end is its own certificate's, the earlier one of the chain.
    const QDateTime end = CertificateEnd::ofFile(f.folder.path(QStringLiteral("issued.pem")));
    QVERIFY(control<QLabel>(f.main, "caEndLabel")->text().startsWith(QStringLiteral("CA certificate ends on ")));
    // The installed certificate runs 100 days and the parent 3000, so the CA's end is the earlier
    // one.
    QVERIFY(end < CertificateEnd::ofFile(f.folder.path(QStringLiteral("parent.pem"))));
    // The chain given is kept unchanged as cachain.pem.
    QCOMPARE(f.folder.read(QStringLiteral("cachain.pem")), f.folder.read(QStringLiteral("parent.pem")));

    // Renewing it writes a new request for the parent, for the same key; the certificate stays.
    const QByteArray installed = f.folder.read(QStringLiteral("cacert.pem"));
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    CaDataDialog* data = shownWindow<CaDataDialog>();
    QVERIFY(data);
    // For a CA issued by a parent, the renew button writes a new request instead of a certificate.
    QVERIFY(control<QPushButton>(data, "renewCaButton")->isVisible());
    f.toolkit.clearShown();
    f.toolkit.answerInput(QStringLiteral("renewal.pem"));
    QTest::mouseClick(control<QPushButton>(data, "renewCaButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts().first(),
        QStringLiteral("The CA certificate was issued by the parent CA, which renews it: a new CA request for the "
                       "same key is written for it, and \"Install CA certificate >>\" then installs its answer.\n\n"
                       "The file for the new CA request:"));
    QCOMPARE(f.toolkit.shown().first().title, QStringLiteral("Renew CA certificate"));
    QCOMPARE(f.toolkit.texts().last(),
        QStringLiteral("A new request for the CA certificate has been created: have it certified by the parent CA, "
                       "then install the new CA certificate."));
    QVERIFY(f.folder.exists(QStringLiteral("renewal.pem")));
    // The renewal request is also stored as carequest.pem, replacing the first request.
    QCOMPARE(f.folder.read(QStringLiteral("renewal.pem")), f.folder.read(QStringLiteral("carequest.pem")));
    QCOMPARE(f.folder.read(QStringLiteral("cacert.pem")), installed);
    QTest::mouseClick(control<QPushButton>(data, "exitButton"), Qt::LeftButton);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

// QTEST_MAIN supplies main() and runs each private slot; the moc include follows from the Q_OBJECT
// class in this .cpp file.
QTEST_MAIN(TestSubCaWindows)
#include "tst_subcawindows.moc"
