// Sub-CA certificates: another CA's request certified as a CA under this one, with a path length and
// name constraints, proved by easy-rsa issuing under it and by openssl and gnutls verifying.
#include "core/issuance/NameConstraints.h"
#include "core/operations/CaCertificateArchive.h"
#include "support/EasyRsa.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace
{

const QString password = QStringLiteral("ca secret");
const QString subCa = QStringLiteral("Sub-CA");

// A Tessaro CA whose certificate also holds `extensions` (lines of its extension section).
void caWith(const TestFolder& folder, const QByteArray& extensions = {})
{
    // With no extensions the configuration is left as it is, so the default CA is made.
    if (!extensions.isEmpty()) {
        const QString conf = QStringLiteral("configurations/openssl_ca.conf");
        QByteArray content = folder.read(conf);
        // The match is on the exact basicConstraints line with its CRLF ending, and the extra
        // lines go straight after it. If the configuration does not hold that line word for word,
        // nothing is inserted and the CA is made without them.
        content.replace("basicConstraints = critical, CA:true\r\n",
                        "basicConstraints = critical, CA:true\r\n" + extensions);
        folder.write(conf, content);
    }
    // The CA is created only after the configuration is written back, so its certificate carries
    // the inserted extensions.
    TestCa::create(folder, password);
}

// A request made with openssl alone; its path.
QString request(const TestFolder& folder,
                const QStringList& key = { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                           QStringLiteral("ec_paramgen_curve:P-256") })
{
    // The request and its key go into the folder root under fixed names, so a second call in the
    // same folder overwrites both.
    const QString path = folder.path(QStringLiteral("sub.csr"));
    // Starts at -1, so a run that never sets the status still counts as a failure below.
    int status = -1;
    QString errors;
    // `key` is appended after the fixed arguments, so a caller picks the key type, such as RSA
    // 1024 for the weak-key row. -nodes leaves the key unencrypted.
    runProgram(systemOpenSsl(),
               QStringList { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-nodes"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Other CA"), QStringLiteral("-keyout"),
                             folder.path(QStringLiteral("sub.key")), QStringLiteral("-out"), path }
                   + key,
               folder.root(), &status, {}, &errors);
    // Every later step needs the request file, so a failed request aborts the whole run and shows
    // openssl's stderr.
    if (status != 0)
        qFatal("openssl req failed: %s", qPrintable(errors));
    return path;
}

// Runs openssl x509 -ext with a comma-separated list of extension names and returns the text
// exactly as printed. The tests match it with exact substrings, indentation and newlines included.
QString extensionsOf(const QString& certificate, const QString& names)
{
    return QString::fromUtf8(runProgram(systemOpenSsl(),
                                        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"),
                                          certificate, QStringLiteral("-ext"), names }));
}

CertificateAuthority::IssueRequest subCaRequest(const QString& requestFile, int days = 365)
{
    // `days` defaults to a year; refusedBeforeOpenSslRuns passes 4000 to outlive the CA.
    CertificateAuthority::IssueRequest issue { subCa, days, requestFile };
    // Every Sub-CA request built here has fromCustomer set.
    issue.fromCustomer = true;
    return issue;
}

} // namespace

// Each slot builds its own TestFolder, and so its own CA, so no state passes from one test to the
// next.
class TestSubCa : public QObject
{
    Q_OBJECT

private slots:
    void subtreeCovers_data();
    void subtreeCovers();
    void easyRsaIssuesUnderATessaroSubCa();
    void constraintsCarriedDown();
    void refusedBeforeOpenSslRuns_data();
    void refusedBeforeOpenSslRuns();
    void installRefused_data();
    void installRefused();
    void replacedCertificateArchived();
};

// Each row pairs an outer subtree with an inner one and says whether the outer covers the inner.
// DNS names match on whole labels, so badexample.org is not under example.org. "@.example.org"
// covers only domains strictly below example.org, not example.org itself. An IP range covers only
// a range no wider than itself. A DNS name does not cover a mail domain.
void TestSubCa::subtreeCovers_data()
{
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<bool>("covers");
    QTest::newRow("same host") << "example.org"
                               << "example.org" << true;
    QTest::newRow("host below") << "example.org"
                                << "www.example.org" << true;
    QTest::newRow("only a suffix") << "example.org"
                                   << "badexample.org" << false;
    QTest::newRow("mail domain below only") << "@.example.org"
                                            << "@example.org" << false;
    QTest::newRow("mail domain below") << "@.example.org"
                                       << "@x.example.org" << true;
    QTest::newRow("narrower range") << "10.0.0.0/8"
                                    << "10.1.0.0/16" << true;
    QTest::newRow("wider range") << "10.1.0.0/16"
                                 << "10.0.0.0/8" << false;
    QTest::newRow("IPv6 range") << "2001:db8::/32"
                                << "2001:db8:1::/48" << true;
    QTest::newRow("other kind") << "example.org"
                                << "@example.org" << false;
    QTest::newRow("mailbox in domain") << "@example.org"
                                       << "a@example.org" << true;
    QTest::newRow("mailbox below") << "@.example.org"
                                   << "a@x.example.org" << true;
}

void TestSubCa::subtreeCovers()
{
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QFETCH(bool, covers);
    // Only the first subtree of each parsed string is compared; every row gives a single name.
    QCOMPARE(NameConstraints::covers(NameConstraints::parse(outer).subtrees.constFirst(),
                 NameConstraints::parse(inner).subtrees.constFirst()),
        covers);
}

void TestSubCa::easyRsaIssuesUnderATessaroSubCa()
{
    // The test needs the easy-rsa scripts, so it is skipped rather than failed without them.
    if (!EasyRsa::installed())
        QSKIP("easy-rsa is not installed (tools/install-deps.sh installs it)");
    TestFolder folder;
    caWith(folder);
    // The easy-rsa PKI lives in its own temporary folder, apart from the Tessaro CA's folder.
    QTemporaryDir other;
    EasyRsa easyRsa(other.path(), QStringLiteral("Easy-RSA Sub CA"));
    // With "subca", build-ca makes only a CA request (reqs/ca.req) for another CA to sign; nopass
    // leaves its key unencrypted.
    QVERIFY2(easyRsa.run({ QStringLiteral("build-ca"), QStringLiteral("nopass"), QStringLiteral("subca") }),
             qPrintable(easyRsa.said()));

    TestAuthority a(folder, password);
    CertificateAuthority::IssueRequest issue = subCaRequest(easyRsa.path(QStringLiteral("reqs/ca.req")));
    // The certificate is written straight to easy-rsa's ca.crt, the file easy-rsa signs with when
    // it issues below.
    issue.certificateFile = easyRsa.path(QStringLiteral("ca.crt"));
    issue.permittedNames = QStringLiteral("example.org");
    // The Sub-CA type is prepared first, then the client rules are checked, then the certificate
    // is issued.
    QVERIFY(a.ca.prepareIssuance(subCa).done());
    const Result<QStringList, Outcome> rules = a.ca.checkClientRules(issue);
    QVERIFY(rules.ok());
    // An empty list means no client rule objects to this request.
    QCOMPARE(*rules, QStringList());
    const Outcome issued = a.ca.issueCertificate(issue);
    QVERIFY2(issued.done(), qPrintable(issued.message + issued.details));
    // As the first certificate of this CA it gets serial 01. Its .type file records the type name
    // with a trailing newline.
    QCOMPARE(folder.read(QStringLiteral("certificates/01.type")), QByteArray("Sub-CA\n"));

    const QString extensions
        = extensionsOf(easyRsa.path(QStringLiteral("ca.crt")),
                       QStringLiteral("basicConstraints,keyUsage,extendedKeyUsage,nameConstraints,subjectKeyIdentifier,"
                                      "authorityKeyIdentifier"));
    // No pathLength was set on the request, and the certificate carries pathlen:0. The Sub-CA may
    // then sign end-entity certificates but no further CA.
    QVERIFY2(extensions.contains(QStringLiteral("X509v3 Basic Constraints: critical\n    CA:TRUE, pathlen:0\n")),
             qPrintable(extensions));
    // easy-rsa's key here is EC, which only signs (RFC 5480).
    QVERIFY2(extensions.contains(
                 QStringLiteral("X509v3 Key Usage: critical\n    Digital Signature, Certificate Sign, CRL Sign\n")),
        qPrintable(extensions));
    // The Sub-CA certificate carries no extended key usage.
    QVERIFY(!extensions.contains(QStringLiteral("Extended Key Usage")));
    // Both key identifiers are required so verifiers can link the server certificate to the Sub-CA
    // and the Sub-CA to the root.
    QVERIFY(extensions.contains(QStringLiteral("X509v3 Subject Key Identifier")));
    QVERIFY(extensions.contains(QStringLiteral("X509v3 Authority Key Identifier")));
    // Only example.org was given as a permitted name, yet the excluded list holds the whole IPv4
    // and the whole IPv6 range. So no IP address can be vouched for under this Sub-CA.
    QVERIFY(extensions.contains(
        QStringLiteral("X509v3 Name Constraints: critical\n    Permitted:\n      DNS:example.org\n"
                       "    Excluded:\n      IP:0.0.0.0/0.0.0.0\n      IP:0:0:0:0:0:0:0:0/0:0:0:0:0:0:0:0\n")));

    // easy-rsa issues with the Sub-CA; the server verifies up to Tessaro's root alone.
    QVERIFY2(
        easyRsa.run({ QStringLiteral("--subject-alt-name=DNS:www.example.org"), QStringLiteral("build-server-full"),
                      QStringLiteral("www.example.org"), QStringLiteral("nopass") }),
        qPrintable(easyRsa.said()));
    // easy-rsa writes each issued certificate to issued/<name>.crt.
    const QString server = easyRsa.path(QStringLiteral("issued/www.example.org.crt"));
    QString said;
    // Only Tessaro's root is trusted. The Sub-CA is given through -untrusted as an intermediate,
    // and -x509_strict adds openssl's stricter checks. A status of 0 means the chain verified.
    QCOMPARE(TestCa::verify(folder, server,
                            { QStringLiteral("-x509_strict"), QStringLiteral("-untrusted"),
                              easyRsa.path(QStringLiteral("ca.crt")) },
                            &said),
             0);
    // certtool reads the chain from one file: the server certificate first, then the Sub-CA, with
    // Tessaro's cacert.pem as the trusted CA.
    const QString chain = other.filePath(QStringLiteral("chain.pem"));
    concatenate({ server, easyRsa.path(QStringLiteral("ca.crt")) }, chain);
    int status = -1;
    QString errors;
    const QByteArray verdict
        = runProgram(QStandardPaths::findExecutable(QStringLiteral("certtool")),
                     { QStringLiteral("--verify"), QStringLiteral("--load-ca-certificate"),
                       folder.path(QStringLiteral("cacert.pem")), QStringLiteral("--infile"), chain },
                     {}, &status, {}, &errors);
    // A second library agreeing with openssl shows the chain and its name constraints are read the
    // same way by both.
    QVERIFY2(status == 0, qPrintable(QString::fromUtf8(verdict) + errors));

    // A name outside the Sub-CA's constraints does not verify.
    QVERIFY(easyRsa.run({ QStringLiteral("--subject-alt-name=DNS:www.example.net"), QStringLiteral("build-server-full"),
                          QStringLiteral("www.example.net"), QStringLiteral("nopass") }));
    QVERIFY(TestCa::verify(folder, easyRsa.path(QStringLiteral("issued/www.example.net.crt")),
                           { QStringLiteral("-x509_strict"), QStringLiteral("-untrusted"),
                             easyRsa.path(QStringLiteral("ca.crt")) })
            != 0);
}

void TestSubCa::constraintsCarriedDown()
{
    TestFolder folder;
    // Both lines end in CRLF like the rest of the configuration. The second basicConstraints line
    // follows the one caWith matches.
    caWith(folder,
           "basicConstraints = critical, CA:true, pathlen:2\r\nnameConstraints = critical, permitted;DNS:example.org, "
           "permitted;IP:10.0.0.0/255.0.0.0, excluded;DNS:bad.example.org\r\n");
    TestAuthority a(folder, password);
    CertificateAuthority::IssueRequest issue = subCaRequest(request(folder));
    issue.certificateFile = folder.path(QStringLiteral("sub.pem"));
    // One below the CA's pathlen:2, which is the largest length the refusal rows allow.
    issue.pathLength = 1;
    issue.permittedNames = QStringLiteral("lab.example.org");
    issue.excludedNames = QStringLiteral("@example.org");
    const Outcome issued = a.ca.issueCertificate(issue);
    QVERIFY2(issued.done(), qPrintable(issued.message + issued.details));
    // The expected text traces the merge. The requested lab.example.org takes the place of the
    // CA's wider example.org. The CA's IP range is kept, since no IP subtree was asked for. Both
    // exclusions, the CA's bad.example.org and the requested mail domain, printed as
    // email:example.org, are carried down.
    QCOMPARE(extensionsOf(folder.path(QStringLiteral("sub.pem")), QStringLiteral("basicConstraints,nameConstraints")),
             QStringLiteral(
                 "X509v3 Basic Constraints: critical\n    CA:TRUE, pathlen:1\n"
                 "X509v3 Name Constraints: critical\n    Permitted:\n      IP:10.0.0.0/255.0.0.0\n"
                 "      DNS:lab.example.org\n    Excluded:\n      DNS:bad.example.org\n      email:example.org\n"));
    // sub.pem is signed directly by the root, so no -untrusted intermediate is given.
    QCOMPARE(TestCa::verify(folder, folder.path(QStringLiteral("sub.pem")), { QStringLiteral("-x509_strict") }), 0);
}

// Each row sets up one condition that makes issueCertificate refuse. `message` is the exact
// expected text, except in the weak-key row, where it is only a marker.
void TestSubCa::refusedBeforeOpenSslRuns_data()
{
    QTest::addColumn<QByteArray>("caExtensions");
    QTest::addColumn<QStringList>("key");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<QString>("permitted");
    QTest::addColumn<QString>("alternativeNames");
    QTest::addColumn<QString>("message");
    const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:P-256") };
    // Every exact message below ends with this sentence.
    const QString notIssued = QStringLiteral(" No certificate was issued.");
    // 4000 days lies past the CA certificate's end. %1 and %2 are filled with dates in the test
    // itself.
    QTest::newRow("outlives the CA") << QByteArray() << ec << 4000 << 0 << QString() << QString()
                                     << QStringLiteral("The Sub-CA certificate would be valid until %1, after the CA "
                                                       "certificate ends on %2: a Sub-CA may not outlive the CA that "
                                                       "issues it.")
            + notIssued;
    // A CA with pathlen:0 may sign no CA at all, whatever path length is asked for.
    QTest::newRow("path length 0") << QByteArray("basicConstraints = critical, CA:true, pathlen:0\r\n") << ec << 30 << 0
                                   << QString() << QString()
                                   << QStringLiteral("The CA certificate's path length is 0: it may issue no Sub-CA.")
            + notIssued;
    // A Sub-CA's path length must be at least one below its issuer's. With the CA at pathlen 2,
    // the requested 2 is refused and 1 would be the most.
    QTest::newRow("path length too long")
        << QByteArray("basicConstraints = critical, CA:true, pathlen:2\r\n") << ec << 30 << 2 << QString() << QString()
        << QStringLiteral("The CA certificate's path length is 2: a Sub-CA it issues may have a path length of 1 at "
                          "most.")
            + notIssued;
    // RSA 1024 is the only row with another key. The text is not fixed here, so the test only
    // checks that it names RSA.
    QTest::newRow("weak key") << QByteArray() << QStringList { QStringLiteral("-newkey"), QStringLiteral("rsa:1024") }
                              << 30 << 0 << QString() << QString() << QStringLiteral("weak");
    // Any alternative name on a Sub-CA request is refused, and the message points to permitted
    // names instead.
    QTest::newRow("alternative names") << QByteArray() << ec << 30 << 0 << QString()
                                       << QStringLiteral("www.example.org")
                                       << QStringLiteral("A Sub-CA certificate holds no alternative names: give the "
                                                         "names it may vouch for as permitted names.")
            + notIssued;
    // example.net is outside the CA's only permitted name, example.org.
    QTest::newRow("outside the CA's names")
        << QByteArray("nameConstraints = critical, permitted;DNS:example.org\r\n") << ec << 30 << 0
        << QStringLiteral("example.net") << QString()
        << QStringLiteral("The permitted name example.net lies outside the CA certificate's permitted names "
                          "(example.org).")
            + notIssued;
}

void TestSubCa::refusedBeforeOpenSslRuns()
{
    QFETCH(QByteArray, caExtensions);
    QFETCH(QStringList, key);
    QFETCH(int, days);
    QFETCH(int, pathLength);
    QFETCH(QString, permitted);
    QFETCH(QString, alternativeNames);
    QFETCH(QString, message);
    TestFolder folder;
    caWith(folder, caExtensions);
    TestAuthority a(folder, password);
    // The request is made with the row's key, and days is that row's validity.
    CertificateAuthority::IssueRequest issue = subCaRequest(request(folder, key), days);
    issue.pathLength = pathLength;
    issue.permittedNames = permitted;
    issue.alternativeNames = alternativeNames;
    // Whatever the user answered to the client rules, these stand.
    issue.clientRules = CertificateAuthority::ClientRulesCheck::Ignore;
    // The serial file is read before issuing, so the test can show afterwards that no serial was
    // used.
    const QByteArray serialBefore = folder.read(QStringLiteral("serial.txt"));
    const Outcome refused = a.ca.issueCertificate(issue);
    QCOMPARE(refused.status, Outcome::Status::Refused);
    // The rows are told apart by their values: the "weak" marker, then the 4000-day row, then
    // exact comparison for the rest.
    if (message == QLatin1String("weak"))
        QVERIFY2(refused.message.contains(QStringLiteral("RSA")), qPrintable(refused.message));
    else if (days == 4000)
        QCOMPARE(refused.message,
                 message.arg(QDateTime::currentDateTimeUtc().addDays(days).toString(QStringLiteral("yyyy-MM-dd")),
                             a.ca.caCertificateEnd().toString(QStringLiteral("yyyy-MM-dd"))));
    else
        QCOMPARE(refused.message, message);
    // checkClientRules alone gives the same message, so every refusal here is found by the rules
    // check, whatever clientRules says.
    QCOMPARE(a.ca.checkClientRules(issue).error().message, refused.message);
    // An unchanged serial and no 01.pem show that nothing was issued.
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), serialBefore);
    QVERIFY(!folder.exists(QStringLiteral("certificates/01.pem")));
}

namespace
{
// Runs openssl in the folder root, so relative file names such as parent.cnf resolve there; any
// failure aborts the run with openssl's stderr.
void openssl(const TestFolder& folder, const QStringList& arguments)
{
    int status = -1;
    QString errors;
    runProgram(systemOpenSsl(), arguments, folder.root(), &status, {}, &errors);
    if (status != 0)
        qFatal("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(errors));
}

// The [root] section makes a self-signed CA, [sub] a CA with no path length or name constraints,
// and [leaf] a certificate that is no CA. openssl req needs a distinguished_name section, left
// empty because -subj gives the name.
const QByteArray parentConfiguration
    = "[req]\ndistinguished_name = dn\n[dn]\n[root]\nbasicConstraints = critical, CA:true\n"
      "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n[sub]\n"
      "basicConstraints = critical, CA:true\nkeyUsage = critical, keyCertSign, cRLSign\n"
      "[leaf]\nbasicConstraints = critical, CA:false\nkeyUsage = critical, digitalSignature\n";

// A self-signed root "/CN=Parent" with its key, as parent.pem and parent.key (`name` for both).
void parentRoot(const TestFolder& folder, const QString& name)
{
    // The subject is /CN=Parent whatever `name` is, so a second call with another name makes a
    // different root with the same subject and its own key.
    openssl(folder,
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
              name + QStringLiteral(".pem"), QStringLiteral("-subj"), QStringLiteral("/CN=Parent"),
              QStringLiteral("-days"), QStringLiteral("3000"), QStringLiteral("-config"), QStringLiteral("parent.cnf"),
              QStringLiteral("-extensions"), QStringLiteral("root") });
}
// The request `request` certified by parent.pem with the extension section `extensions`, as `out`.
void certifiedByParent(const TestFolder& folder, const QString& request, const QString& extensions, const QString& out)
{
    // -CAcreateserial creates a serial file for parent.pem when there is none, so several
    // certifications in one folder get distinct serials.
    openssl(folder,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
              QStringLiteral("parent.pem"), QStringLiteral("-CAkey"), QStringLiteral("parent.key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("100"),
              QStringLiteral("-extfile"), QStringLiteral("parent.cnf"), QStringLiteral("-extensions"), extensions,
              QStringLiteral("-out"), out });
}
} // namespace

void TestSubCa::installRefused_data()
{
    QTest::addColumn<QString>("extensions");
    QTest::addColumn<bool>("otherRoot");
    QTest::addColumn<QString>("message");
    // The leaf section says CA:false and allows only digitalSignature, so the certificate cannot
    // serve as a CA certificate.
    QTest::newRow("no CA") << "leaf" << false
                           << "The certificate in %1 is no CA certificate: it must say CA:TRUE and allow signing "
                              "certificates (keyCertSign). Nothing was installed.";
    // The certificate is a proper CA certificate from Parent. The chain given is the other root
    // with the same name, whose key did not sign it.
    QTest::newRow("another root of the same name")
        << "sub" << true
        << "The certificate in %1 does not verify through the chain up to its root. Nothing was installed.";
}

void TestSubCa::installRefused()
{
    QFETCH(QString, extensions);
    QFETCH(bool, otherRoot);
    QFETCH(QString, message);
    TestFolder folder;
    // No CA certificate is made here. createSubordinateCa instead makes a key and a request for
    // the parent to certify.
    TestCa::chooseData(folder);
    TestAuthority a(folder, password);
    const QString request = folder.path(QStringLiteral("tessaro.req"));
    const Outcome created = a.ca.createSubordinateCa(request, KeyTypes::fromName(QStringLiteral("ec-p256")));
    QVERIFY2(created.done(), qPrintable(created.details));
    // While the certificate is awaited, the CA refuses to issue a revocation list and says what to
    // do first.
    QVERIFY(a.ca.awaitingCaCertificate());
    QCOMPARE(
        a.ca.issueRevocationList().message,
        QStringLiteral("The CA certificate is awaited: have the CA request (carequest.pem) certified by the parent CA "
                       "and install the certificate first."));
    // parent.cnf must be in place before parentRoot and certifiedByParent, which both read it.
    folder.write(QStringLiteral("parent.cnf"), parentConfiguration);
    parentRoot(folder, QStringLiteral("parent"));
    certifiedByParent(folder, request, extensions, QStringLiteral("issued.pem"));
    // The other root is made only after issued.pem exists, so issued.pem stays signed by Parent's
    // key.
    if (otherRoot)
        parentRoot(folder, QStringLiteral("other"));
    const QString chain = folder.path(otherRoot ? QStringLiteral("other.pem") : QStringLiteral("parent.pem"));
    const Outcome refused = a.ca.installCaCertificate(folder.path(QStringLiteral("issued.pem")), chain);
    QCOMPARE(refused.status, Outcome::Status::Refused);
    QCOMPARE(refused.message, message.arg(folder.path(QStringLiteral("issued.pem"))));
    // A refused install writes neither cacert.pem nor cachain.pem and keeps carequest.pem, so the
    // CA stays awaiting and a correct certificate can still be installed.
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
    QVERIFY(!folder.exists(QStringLiteral("cachain.pem")));
    QVERIFY(folder.exists(QStringLiteral("carequest.pem")));
}

// A CA certificate that a new one from the parent replaces is archived under its serial; a folder of
// an earlier version, which kept them as certificates/cacert-TIME.pem, goes on with its own, and
// destroying the CA takes both kinds.
void TestSubCa::replacedCertificateArchived()
{
    TestFolder folder;
    TestCa::chooseData(folder);
    TestAuthority a(folder, password);
    const QString request = folder.path(QStringLiteral("tessaro.req"));
    QVERIFY(a.ca.createSubordinateCa(request, KeyTypes::fromName(QStringLiteral("ec-p256"))).done());
    folder.write(QStringLiteral("parent.cnf"), parentConfiguration);
    parentRoot(folder, QStringLiteral("parent"));
    const QString chain = folder.path(QStringLiteral("parent.pem"));
    certifiedByParent(folder, request, QStringLiteral("sub"), QStringLiteral("first.pem"));
    const Outcome first = a.ca.installCaCertificate(folder.path(QStringLiteral("first.pem")), chain);
    QVERIFY2(first.done(), qPrintable(first.details));
    // The first install replaces no certificate, so the archive is empty.
    QVERIFY(CaCertificateArchive::all(a.session).isEmpty());

    const QString oldStyle = QStringLiteral("certificates/cacert-20240101120000.pem");
    // Only the file's name and place count for the archive listing; its content is a copy of
    // parent.pem.
    folder.write(oldStyle, folder.read(QStringLiteral("parent.pem")));
    const QString again = folder.path(QStringLiteral("again.req"));
    // Renewal writes a new request to again.req for the parent to certify.
    QVERIFY(a.ca.renewSubordinateCa(again).done());
    certifiedByParent(folder, again, QStringLiteral("sub"), QStringLiteral("second.pem"));
    const Outcome second = a.ca.installCaCertificate(folder.path(QStringLiteral("second.pem")), chain);
    QVERIFY2(second.done(), qPrintable(second.details));
    // openssl prints "serial=" followed by the serial in hex. mid(7) drops those seven characters,
    // leaving the serial as used in the archive name.
    const QString serial = QString::fromLatin1(
        runProgram(systemOpenSsl(), { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-serial"),
                                      QStringLiteral("-in"), folder.path(QStringLiteral("first.pem")) })
            .trimmed()
            .mid(7));
    const QString archived = QStringLiteral("revocations/cacert_%1.pem").arg(serial);
    // The replaced certificate is archived unchanged under its serial.
    QCOMPARE(folder.read(archived), folder.read(QStringLiteral("first.pem")));
    // The archive lists the serial-named file first, then the cacert-TIME file.
    QCOMPARE(CaCertificateArchive::all(a.session), (QStringList { archived, oldStyle }));

    // destroyCa removes archived CA certificates of both naming forms.
    QVERIFY(a.ca.destroyCa().done());
    QVERIFY(!folder.exists(archived));
    QVERIFY(!folder.exists(oldStyle));
}

QTEST_GUILESS_MAIN(TestSubCa)
#include "tst_subca.moc"
