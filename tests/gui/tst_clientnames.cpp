// Certificates that today's clients accept, made through the windows: alternative names typed in the
// certificate data window or carried by a customer's request, each proved by a TLS handshake with a
// client that never falls back to the common name; the customer request checks; the Yes/No warnings
// for the rules of today's clients; the warning of a CA certificate near its end.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "support/TestCa.h"

#include <QStandardPaths>

using namespace LifecycleSteps;

namespace
{

const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
const QString ruleQuestion = QStringLiteral("\r\n\r\nIssue the certificate all the same ?");
const QString savedRequest = QStringLiteral("Your request has been saved, now you can issue the certificate.");

// Builds the message shown after issuing; the tests pass "01", the serial that the first
// certificate of a freshly created CA gets.
QString issued(const QString& serial)
{
    return QStringLiteral("A new certificate has been created (serial n. %1).").arg(serial);
}

// Which of `names` a client that matches subjectAltName only accepts `certificate` for, served with
// `key` by openssl s_server, the folder's CA certificate its only trust anchor: "NAME accepted" or
// "NAME refused" for each.
QStringList tlsAnswers(const TestFolder& folder, const QString& certificate, const QString& key,
                       const QStringList& names)
{
    // The TLS check runs through python3, so a missing interpreter stops the whole run with qFatal
    // instead of failing one row.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        qFatal("python3 is needed for the TLS checks");
    // Starts at -1 so that unless runProgram reports exit code 0, the script's error output is
    // logged.
    int exitCode = -1;
    QString errors;
    // The script named by TESSARO_TLS_NAMES gets, in this order, the openssl program, the CA
    // certificate, the certificate, the key and then each name to try, and runs from the folder
    // root so relative paths still resolve.
    const QByteArray output = runProgram(python,
                                         QStringList { QStringLiteral(TESSARO_TLS_NAMES), systemOpenSsl(),
                                                       folder.path(QStringLiteral("cacert.pem")),
                                                       folder.path(certificate), folder.path(key) }
                                             + names,
                                         folder.root(), &exitCode, {}, &errors);
    // A failing script only warns: its answers still go back, so the caller's QCOMPARE shows which
    // names are missing or wrong.
    if (exitCode != 0)
        qWarning("%s", qPrintable(errors));
    // One answer per output line; SkipEmptyParts drops the piece after the final newline, so "a
    // accepted\nb refused\n" gives two entries.
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "Configure certificate data >>" for `type` with the common name and alternative names typed,
// "Save configuration" and "Exit"; the box shown on saving is returned.
ScriptedToolkit::Box saveData(GuiFixture& f, const QString& type, const QString& commonName, const QString& names)
{
    // The type is chosen before the window opens because the window is opened for the type
    // selected in the main window's box.
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* w = shownWindow<CertificateDataDialog>();
    // A default Box comes back when the window did not open; its text differs from "Configuration
    // saved !", so the caller's QCOMPARE fails there.
    if (!w)
        return {};
    control<QLineEdit>(w, "commonNameBox")->setText(commonName);
    control<QLineEdit>(w, "countryBox")->setText(QStringLiteral("GB"));
    control<QLineEdit>(w, "alternativeNamesBox")->setText(names);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    // The saving box is taken before Exit is pressed, so anything that Exit shows cannot take its
    // place as the last box.
    const ScriptedToolkit::Box box = f.toolkit.last();
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    return box;
}

// A CA, the data saved with `names`, and the request made of them.
void prepare(GuiFixture& f, const QString& type, const QString& commonName, const QString& names)
{
    TestCa::create(f.folder);
    f.startWithPassword();
    QCOMPARE(saveData(f, type, commonName, names).text, QStringLiteral("Configuration saved !"));
    createRequest(f);
    // Drops the boxes of saving and of the request, so the caller's texts() lists only what
    // issuing shows.
    f.toolkit.clearShown();
}

// A customer's request made with the system's openssl, its key written to `keyFile`.
QByteArray customerRequest(const TestFolder& folder, const QStringList& keyOptions, const QString& keyFile,
                           const QStringList& extensions = {})
{
    // -nodes leaves the key unencrypted so that s_server can load it with no passphrase, and
    // -batch stops openssl from asking for subject fields; -subj sets them instead.
    QStringList arguments { QStringLiteral("req"),
                            QStringLiteral("-new"),
                            QStringLiteral("-nodes"),
                            QStringLiteral("-keyout"),
                            folder.path(keyFile),
                            QStringLiteral("-subj"),
                            QStringLiteral("/C=GB/O=Customer/CN=app.customer.test"),
                            QStringLiteral("-batch") };
    // The key options choose the key, e.g. -newkey rsa:2048, or ec with -pkeyopt for the curve,
    // and may add a -config of their own.
    arguments << keyOptions;
    // Each extension goes in with its own -addext, so the request carries it among its requested
    // extensions.
    for (const QString& extension : extensions)
        arguments << QStringLiteral("-addext") << extension;
    QString errors;
    const QByteArray pem = runProgram(systemOpenSsl(), arguments, folder.root(), nullptr, {}, &errors);
    // With no -out, openssl writes the request to standard output; any other output means it
    // failed, and every later step needs the request, so the run stops.
    if (!pem.startsWith("-----BEGIN CERTIFICATE REQUEST-----"))
        qFatal("cannot make a customer request: %s", qPrintable(errors));
    return pem;
}

// The key goes to customer.key; the default of 2048 bits is the smallest RSA size that the refusal
// message in customerRequestRefused_data says is certified.
QByteArray rsaRequest(const TestFolder& folder, int bits = 2048)
{
    return customerRequest(folder, { QStringLiteral("-newkey"), QStringLiteral("rsa:%1").arg(bits) },
                           QStringLiteral("customer.key"));
}

// The request with one bit of its signature turned over.
QByteArray withBadSignature(const QByteArray& pem)
{
    // The first and last lines are the BEGIN and END markers; the lines between are the base64
    // body, joined back into one string before decoding.
    const QList<QByteArray> lines = pem.trimmed().split('\n');
    QByteArray der = QByteArray::fromBase64(lines.mid(1, lines.size() - 2).join());
    // The signature is the last element of the DER, so the byte three from the end lies inside it
    // (a 2048-bit RSA signature takes the last 256 bytes): the request still parses, but its
    // signature no longer verifies.
    der[der.size() - 3] = char(der[der.size() - 3] ^ 0x01);
    QByteArray out = "-----BEGIN CERTIFICATE REQUEST-----\n";
    const QByteArray base64 = der.toBase64();
    // Encodes again in lines of 64 characters, as PEM is written, each ending with a newline.
    for (qsizetype at = 0; at < base64.size(); at += 64)
        out += base64.mid(at, 64) + '\n';
    return out + "-----END CERTIFICATE REQUEST-----\n";
}

// Pastes `pem` into "Customer Request" and presses OK; the window, still open after a refusal.
CustomerRequestDialog* pasteRequest(GuiFixture& f, const QByteArray& pem)
{
    CustomerRequestDialog* w = openCustomerRequest(f);
    if (!w)
        return nullptr;
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(QString::fromLatin1(pem));
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);
    // After an accepted request the window is closed and this returns null; after a refusal it
    // returns the open window, so callers tell the two cases apart by the pointer.
    return shownWindow<CustomerRequestDialog>();
}

} // namespace

class TestClientNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverNamesTyped_data();
    void serverNamesTyped();
    void namesSavedAndShownAgain();
    void badNameRefused_data();
    void badNameRefused();
    void customerRequestWithItsNames_data();
    void customerRequestWithItsNames();
    void customerRequestRefused_data();
    void customerRequestRefused();
    void clientRuleWarnings_data();
    void clientRuleWarnings();
    void caCertificateNearItsEnd();
};

void TestClientNames::initTestCase()
{
    // Both tools are checked once, before any test, so a missing one fails plainly at the start
    // and not halfway through a test.
    QVERIFY(!systemOpenSsl().isEmpty());
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty());
}

void TestClientNames::serverNamesTyped_data()
{
    // Each answer is "NAME accepted" or "NAME refused"; the test takes the names to try from the
    // first words of these answers.
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("answers");
    // No names are typed, yet localhost is accepted: the client never reads the common name, so
    // this proves the common name is written among the alternative names.
    QTest::newRow("localhost") << QStringLiteral("localhost") << QString()
                               << QStringList { "localhost accepted", "otherhost refused" };
    QTest::newRow("names and an address")
        << QStringLiteral("www.example.test") << QStringLiteral("api.example.test, 10.1.2.3")
        << QStringList { "www.example.test accepted", "api.example.test accepted", "10.1.2.3 accepted",
                         "mail.example.test refused", "10.1.2.4 refused" };
    // The common name is no host name; the wildcard covers exactly one label, so a.shop… is
    // accepted while the bare shop.example.test and the two-label a.b.shop… are refused.
    QTest::newRow("wildcard") << QStringLiteral("Example Shops") << QStringLiteral("*.shop.example.test")
                              << QStringList { "a.shop.example.test accepted", "shop.example.test refused",
                                               "a.b.shop.example.test refused" };
}

void TestClientNames::serverNamesTyped()
{
    QFETCH(QString, commonName);
    QFETCH(QString, names);
    QFETCH(QStringList, answers);
    GuiFixture f;
    prepare(f, QStringLiteral("Server"), commonName, names);
    issue(f, QStringLiteral("Server"));
    // Exactly two boxes: the prompt for the life in days and the serial 01 message; any warning
    // among them would make the compare fail.
    QCOMPARE(f.toolkit.texts(), (QStringList { QStringLiteral("Certificate life (in days):"), issued("01") }));

    QStringList asked;
    for (const QString& answer : answers)
        asked << answer.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(tlsAnswers(f.folder, QStringLiteral("temporary/cert.cer"), QStringLiteral("temporary/key.pem"), asked),
             answers);
    // openssl verify exits with 0 only if the certificate chains to cacert.pem and fits the
    // sslserver purpose.
    QCOMPARE(openssl(f.folder,
                     { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"),
                       QStringLiteral("-purpose"), QStringLiteral("sslserver"), QStringLiteral("temporary/cert.cer") })
                 .exitCode,
             0);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestClientNames::namesSavedAndShownAgain()
{
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    // The text mixes a non-ASCII host name, two blanks as a separator, a URI with $ and #, and a
    // comma with no blank before an IP address.
    const QString typed = QStringLiteral("bücher.example  https://x.example/a?b=$c#d,10.1.2.3");
    QCOMPARE(saveData(f, QStringLiteral("Server"), QStringLiteral("www.example.test"), typed).text,
             QStringLiteral("Configuration saved !"));
    // Saved after the e-mail address, escaped like every value; shown again as it will be issued.
    QVERIFY(f.folder.read(baseConf).contains("emailAddress_default = admin@example.com\r\n"
                                             "subjectAltName_default = xn--bcher-kva.example, "
                                             "https://x.example/a?b=\\$c\\#d, 10.1.2.3\r\n"));
    // Reopening reads the file back, so the box shows the values unescaped, in the IDNA form of
    // the host name, joined by comma and blank.
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* w = shownWindow<CertificateDataDialog>();
    QVERIFY(w);
    QCOMPARE(control<QLineEdit>(w, "alternativeNamesBox")->text(),
             QStringLiteral("xn--bcher-kva.example, https://x.example/a?b=$c#d, 10.1.2.3"));
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);

    // The request carries them; the certificate has them and the common name.
    createRequest(f);
    f.toolkit.clearShown();
    issue(f, QStringLiteral("Server"));
    QCOMPARE(f.toolkit.last().text, issued("01"));
    const OpenSslAnswer names
        = openssl(f.folder,
                  { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("temporary/cert.cer"),
                    QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("subjectAltName") });
    // openssl x509 -ext prints a heading line and then the values, so value(1) is the indented
    // second line; value() gives an empty string if that line is missing, and the compare then
    // fails without crashing.
    QCOMPARE(names.output.split(QLatin1Char('\n')).value(1).trimmed(),
             QStringLiteral("DNS:www.example.test, DNS:xn--bcher-kva.example, URI:https://x.example/a?b=$c#d, "
                            "IP Address:10.1.2.3"));
}

void TestClientNames::badNameRefused_data()
{
    QTest::addColumn<QString>("typed");
    // The quoted name is the piece that the error message quotes, which is not always the whole
    // typed text.
    QTest::addColumn<QString>("named");
    // Blanks separate names, so "a.test" passes and only "bad_name", the first bad piece, is
    // quoted.
    QTest::newRow("underscore") << QStringLiteral("a.test bad_name") << QStringLiteral("bad_name");
    // Lines that would make every certificate a CA, were they written as typed.
    QTest::newRow("lines of a section") << QStringLiteral(
        "a.test\n[ certificate_extensions ]\nbasicConstraints=CA:TRUE")
                                        << QStringLiteral("[");
    // The piece uses openssl's ${…} variable syntax, and the whole piece is quoted.
    QTest::newRow("a variable") << QStringLiteral("${ENV::HOME}.test") << QStringLiteral("${ENV::HOME}.test");
}

void TestClientNames::badNameRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    // Kept so the test can show that a refusal leaves the file unchanged byte for byte.
    const QByteArray before = f.folder.read(baseConf);
    const ScriptedToolkit::Box box = saveData(f, QStringLiteral("Server"), QStringLiteral("www.example.test"), typed);
    QCOMPARE(box.text,
             QStringLiteral("\"%1\" is not an alternative name. Type host names (www.example.org, *.example.org), IP "
                            "addresses, e-mail addresses or URIs, separated by commas or blanks. Nothing was saved.")
                 .arg(named));
    QCOMPARE(box.style, int(MsgBox::Error));
    QCOMPARE(box.title, QStringLiteral("Input Data"));
    // Nothing is written, not even the fields that were valid.
    QCOMPARE(f.folder.read(baseConf), before);
}

void TestClientNames::customerRequestWithItsNames_data()
{
    // An empty row leaves the file as it is; the other row adds a CA_default section with CRLF
    // line ends, like the rest of the file.
    QTest::addColumn<QByteArray>("configured"); // appended to openssl_base.conf
    QTest::newRow("as supplied") << QByteArray();
    // With copy_extensions = copyall, openssl ca would copy the request's extensions, yet the
    // expected outcome is the same for both rows.
    QTest::newRow("copy_extensions = copyall") << QByteArray("\r\n[ CA_default ]\r\ncopy_extensions = copyall\r\n");
}

void TestClientNames::customerRequestWithItsNames()
{
    QFETCH(QByteArray, configured);
    GuiFixture f;
    TestCa::create(f.folder);
    // Written before the start, so the program reads the changed file.
    f.folder.write(baseConf, f.folder.read(baseConf) + configured);
    f.startWithPassword();
    // It asks for CA:TRUE and a key usage of a CA too: the certificate gets the Server profile.
    const QByteArray pem = customerRequest(f.folder,
                                           { QStringLiteral("-newkey"), QStringLiteral("ec"),
                                             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256") },
                                           QStringLiteral("customer.key"),
                                           { QStringLiteral("subjectAltName=DNS:shop.customer.test,IP:127.0.0.1"),
                                             QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                             QStringLiteral("keyUsage=critical,keyCertSign") });
    // A null pointer means the window closed, i.e. the request was accepted.
    QVERIFY(!pasteRequest(f, pem));
    QCOMPARE(f.toolkit.last().text, savedRequest);
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Request"));
    // The details list the subject, the alternative names, the key, the signature check and the
    // requested extensions that the type's profile replaces.
    QCOMPARE(f.toolkit.last().details,
             QStringLiteral("Subject: C = GB, O = Customer, CN = app.customer.test\n"
                            "Alternative names: DNS:shop.customer.test, IP Address:127.0.0.1\n"
                            "Key: EC P-256\n"
                            "Signature: verified\n"
                            "Not copied into the certificate, which gets the extensions of its type: X509v3 Basic "
                            "Constraints, X509v3 Key Usage"));

    // Cleared so that texts() below holds only the boxes of issuing.
    f.toolkit.clearShown();
    issue(f, QStringLiteral("Server"));
    QCOMPARE(f.toolkit.texts(), (QStringList { QStringLiteral("Certificate life (in days):"), issued("01") }));
    // The server is run with the customer's own key, which matches the public key in the request
    // and so in the certificate.
    QCOMPARE(tlsAnswers(f.folder, QStringLiteral("temporary/cert.cer"), QStringLiteral("customer.key"),
                        { QStringLiteral("app.customer.test"), QStringLiteral("shop.customer.test"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("other.customer.test") }),
             (QStringList { "app.customer.test accepted", "shop.customer.test accepted", "127.0.0.1 accepted",
                            "other.customer.test refused" }));
    const OpenSslAnswer extensions
        = openssl(f.folder,
                  { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("temporary/cert.cer"),
                    QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("basicConstraints,keyUsage") });
    // CA:FALSE and no Certificate Sign show that the profile replaced the CA extensions asked for,
    // even in the copyall row.
    QVERIFY2(extensions.output.contains(QLatin1String("CA:FALSE")), qPrintable(extensions.output));
    QVERIFY2(!extensions.output.contains(QLatin1String("Certificate Sign")), qPrintable(extensions.output));
}

void TestClientNames::customerRequestRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Every refusal message ends with this sentence.
    const QString nothingSaved = QStringLiteral(" Nothing was saved.");
    QTest::newRow("bad signature") << QStringLiteral("bad signature")
                                   << QStringLiteral("The request's signature does not verify: the request was changed "
                                                     "after it was signed, or it is damaged.")
            + nothingSaved;
    QTest::newRow("RSA 1024") << QStringLiteral("RSA 1024")
                              << QStringLiteral("The request's key is RSA 1024 bits: Tessaro certifies RSA keys of at "
                                                "least 2048 bits, EC keys on the curves P-256 and P-384, and Ed25519 "
                                                "keys.")
            + nothingSaved;
    QTest::newRow("two requests") << QStringLiteral("two requests")
                                  << QStringLiteral("The text holds more than one PEM block: paste one certificate "
                                                    "request alone.")
            + nothingSaved;
    // The DNS name holds a comma and text that look like a second name.
    QTest::newRow("a name hiding another")
        << QStringLiteral("a name hiding another")
        << QStringLiteral("The request asks for the alternative name \"DNS:shop.customer.test, IP Address:10.9.9.9\", "
                          "which is no host name, IP address, e-mail address or URI that Tessaro issues.")
            + nothingSaved;
    // The body between the PEM markers is no DER request.
    QTest::newRow("no request") << QStringLiteral("no request")
                                << QStringLiteral("The text is not a PEM certificate request that OpenSSL can read.")
            + nothingSaved;
}

void TestClientNames::customerRequestRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    // A request already in place lets the test show that a refusal neither overwrites it nor
    // writes any other file.
    f.folder.write(QStringLiteral("temporary/req.pem"), "the request before\r\n");
    QByteArray pem;
    if (kind == QLatin1String("bad signature"))
        pem = withBadSignature(rsaRequest(f.folder));
    else if (kind == QLatin1String("RSA 1024"))
        pem = rsaRequest(f.folder, 1024);
    else if (kind == QLatin1String("two requests"))
        pem = rsaRequest(f.folder) + rsaRequest(f.folder);
    else if (kind == QLatin1String("a name hiding another")) {
        // OpenSSL's text form would show it as two names, the second an address.
        f.folder.write(
            QStringLiteral("hiding.cnf"),
            "[ req ]\ndistinguished_name = dn\nreq_extensions = ext\n[ dn ]\n[ ext ]\nsubjectAltName = @names\n"
            "[ names ]\nDNS.1 = shop.customer.test, IP Address:10.9.9.9\n");
        // The -config file sets the request's extensions from its ext section, so the DNS.1 value
        // with its comma goes in as a single name.
        pem = customerRequest(f.folder,
                              { QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-config"),
                                f.folder.path(QStringLiteral("hiding.cnf")) },
                              QStringLiteral("customer.key"));
    } else
        pem = "-----BEGIN CERTIFICATE REQUEST-----\nAAAA\n-----END CERTIFICATE REQUEST-----\n";
    CustomerRequestDialog* w = pasteRequest(f, pem);
    // The window stays open holding the text, for another try.
    QVERIFY(w); // still open with the text, for another try
    QCOMPARE(f.toolkit.last().text, message);
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Request"));
    QCOMPARE(f.folder.read(QStringLiteral("temporary/req.pem")), QByteArray("the request before\r\n"));
    // temporary holds only req.pem afterwards, so no partial file was left by the refusal.
    QCOMPARE(QDir(f.folder.path(QStringLiteral("temporary"))).entryList(QDir::Files), QStringList { "req.pem" });
    // Abort closes the window, which is left open after the refusal.
    QTest::mouseClick(control<QPushButton>(w, "abortButton"), Qt::LeftButton);
}

void TestClientNames::clientRuleWarnings_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("commonName");
    // keyBits replaces default_bits in the configuration, days answers the life prompt, and the
    // first of rules must open the warning.
    QTest::addColumn<QString>("keyBits");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QStringList>("rules");
    // Used with the common name "Tessaro Server", which is no host name, and with no alternative
    // names typed.
    const QString noHost = QStringLiteral("This Server certificate names no host name or IP address among its "
                                          "alternative names: browsers and other clients ignore the common name and "
                                          "will refuse it.");
    // 900 days is over the limit of 825 days that the message gives.
    const QString tooLong
        = QStringLiteral("This Server certificate would be valid for 900 days: Apple's systems refuse "
                         "a server certificate valid for more than 825 days (public CAs are held to "
                         "397).");
    const QString weakKey
        = QStringLiteral("The key is RSA of 1024 bits: today's clients refuse RSA keys under 2048 bits.");
    // End of a certificate valid 4000 days from today in UTC, as the warning writes it; the row
    // holds the message only up to "ends on ", since the CA's end date depends on how TestCa made
    // it.
    const QString end = QDateTime::currentDateTimeUtc().addDays(4000).toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("no host") << "Server"
                             << "Tessaro Server"
                             << "2048"
                             << "365" << QStringList { noHost };
    QTest::newRow("900 days") << "Server"
                              << "www.example.test"
                              << "2048"
                              << "900" << QStringList { tooLong };
    // Only this row changes default_bits; the others keep 2048, so the replacement leaves their
    // file as it was.
    QTest::newRow("RSA 1024") << "Application"
                              << "Tessaro Signer"
                              << "1024"
                              << "365" << QStringList { weakKey };
    QTest::newRow("after the CA") << "E-mail"
                                  << "Mario Rossi"
                                  << "2048"
                                  << "4000"
                                  << QStringList { QStringLiteral("The certificate would be valid until %1, after the "
                                                                  "CA certificate ends on ")
                                                       .arg(end) };
}

void TestClientNames::clientRuleWarnings()
{
    QFETCH(QString, type);
    QFETCH(QString, commonName);
    QFETCH(QString, keyBits);
    QFETCH(QString, days);
    QFETCH(QStringList, rules);
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    QByteArray conf = f.folder.read(baseConf);
    // The request is made with the configured key size, so this decides the key that the warning
    // judges.
    conf.replace("default_bits = 2048", "default_bits = " + keyBits.toLatin1());
    f.folder.write(baseConf, conf);
    QCOMPARE(saveData(f, type, commonName, {}).text, QStringLiteral("Configuration saved !"));
    createRequest(f);
    // Kept to show that answering No changes neither the CA database nor the next serial.
    const QByteArray index = f.folder.read(QStringLiteral("index.txt"));
    const QByteArray serial = f.folder.read(QStringLiteral("serial.txt"));

    // No: nothing is issued.
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    f.toolkit.clearShown();
    // Both answers are scripted before the click: the days for the life prompt and No for the
    // warning.
    f.toolkit.answerInput(days);
    f.toolkit.answerButton(MsgBox::No);
    QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);
    // Two boxes: the life prompt and the warning.
    QCOMPARE(f.toolkit.shown().size(), 2);
    const ScriptedToolkit::Box warning = f.toolkit.last();
    // Only the start is compared, since the row for a certificate outliving the CA holds just a
    // prefix of its message.
    QVERIFY2(warning.text.startsWith(rules.constFirst()), qPrintable(warning.text));
    QVERIFY(warning.text.endsWith(ruleQuestion));
    QCOMPARE(warning.style, int(MsgBox::YesNo | MsgBox::Warning));
    QCOMPARE(warning.title, QStringLiteral("Client rules"));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), index);
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), serial);
    QVERIFY(!f.folder.exists(QStringLiteral("temporary/cert.cer")));

    // Yes: issued as asked.
    f.toolkit.clearShown();
    f.toolkit.answerInput(days);
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);
    // The prompt, the same warning again and the issued message; the serial is still 01 because
    // the No left serial.txt unchanged.
    QCOMPARE(f.toolkit.texts().size(), 3);
    QCOMPARE(f.toolkit.texts().at(1), warning.text);
    QCOMPARE(f.toolkit.last().text, issued("01"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestClientNames::caCertificateNearItsEnd()
{
    GuiFixture f;
    TestCa::create(f.folder);
    f.startWithPassword();
    // Remakes the self-signed CA certificate with the existing CA key, valid for only 30 days, the
    // passphrase fed on standard input.
    const OpenSslAnswer remade = openssl(
        f.folder,
        { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-new"), QStringLiteral("-x509"),
          QStringLiteral("-key"), QStringLiteral("private/cakey.pem"), QStringLiteral("-passin"),
          QStringLiteral("stdin"), QStringLiteral("-out"), QStringLiteral("cacert.pem"), QStringLiteral("-days"),
          QStringLiteral("30"), QStringLiteral("-config"), QStringLiteral("configurations/openssl_ca.conf") },
        "ca secret\n");
    QCOMPARE(remade.exitCode, 0);
    // Opening the CA data window is what shows the warning, once.
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    QVERIFY(shownWindow<CaDataDialog>());
    // The same end date as the remade certificate: 30 days from now in UTC, inside the 90 days
    // that the warning names.
    const QString end = QDateTime::currentDateTimeUtc().addDays(30).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(
        f.toolkit.texts(),
        QStringList { QStringLiteral("The CA certificate expires on %1, within 90 days: the certificates it issued "
                                     "will no longer be trusted from then on. Plan a new CA certificate.")
                          .arg(end) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Warning));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("CA Admin"));
}

QTEST_MAIN(TestClientNames)
#include "tst_clientnames.moc"
