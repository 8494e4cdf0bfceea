// Issuing certificates from the main window: the road from an empty folder through CA creation, a
// request and issuance of each type; a customer's request; the validity box; and the failures.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "core/database/CertificateListModel.h"
#include "support/TestCa.h"

#include <QLabel>
#include <QSignalSpy>

using namespace LifecycleSteps;

namespace {

const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
const QString refusal = QStringLiteral(
    "An error has occurred, perhaps the password isn't correct or the CA country is different from User country.");

QString issued(const QString& serial)
{
    return QStringLiteral("A new certificate has been created (serial n. %1).").arg(serial);
}

QString row(const QString& serial, const QString& commonName,
    const QString& tail = QStringLiteral("/O=Company Name/OU=Department Name/C=GB/emailAddress=admin@example.com"))
{
    return QStringLiteral("Serial N.:  %1  Status: Valid....   Subject: /CN=%2%3").arg(serial, commonName, tail);
}

// A CA made with the system's openssl, a saved Server subject of the CA's country and its request.
void prepare(GuiFixture& f, const QString& country = QStringLiteral("GB"))
{
    TestCa::create(f.folder);
    f.startWithPassword();
    saveCertificateData(f, QStringLiteral("Server"), QStringLiteral("www.acme.example"), country);
    createRequest(f);
    f.toolkit.clearShown();
}

int lineCount(const QByteArray& content) { return int(content.count('\n')); }

} // namespace

class TestIssuance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fromAnEmptyFolder_data();
    void fromAnEmptyFolder();
    void customerRequestIsIssued();
    void noCaKey();
    void validity_data();
    void validity();
    void refusedByOpenSsl_data();
    void refusedByOpenSsl();
    void openSslMissing();
    void serialFileUnusable_data();
    void serialFileUnusable();
    void defaultValidityUnusable();
};

void TestIssuance::initTestCase() { QVERIFY(!systemOpenSsl().isEmpty()); }

void TestIssuance::fromAnEmptyFolder_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("purpose"); // empty: a plain verify
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QStringList>("profile");
    QTest::newRow("Server") << QStringLiteral("Server") << QStringLiteral("sslserver")
                            << QStringLiteral("www.acme.example")
                            << QStringList { "nsCertType = server",
                                   "keyUsage = digitalSignature,dataEncipherment,nonRepudiation,keyEncipherment",
                                   "extendedKeyUsage = serverAuth" };
    QTest::newRow("E-mail") << QStringLiteral("E-mail") << QStringLiteral("smimesign") << QStringLiteral("Società")
                            << QStringList { "nsCertType = client, email",
                                   "keyUsage = digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment",
                                   "extendedKeyUsage = clientAuth, emailProtection, 1.3.6.1.4.1.311.20.2.2" };
    QTest::newRow("Application") << QStringLiteral("Application") << QString() << QStringLiteral("Tessaro Signer")
                                 << QStringList { "nsCertType = client, objsign",
                                        "keyUsage = keyEncipherment, dataEncipherment",
                                        "extendedKeyUsage = codeSigning" };
}

void TestIssuance::fromAnEmptyFolder()
{
    QFETCH(QString, type);
    QFETCH(QString, purpose);
    QFETCH(QString, commonName);
    QFETCH(QStringList, profile);
    GuiFixture f;
    TestCa::chooseData(f.folder);
    f.main.start();
    f.session.caPassword = QStringLiteral("my CA password");
    CaDataDialog* caWindow = createCa(f);
    QVERIFY(caWindow);
    QTest::mouseClick(control<QPushButton>(caWindow, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new key pair for the CA has been created."));
    saveCertificateData(f, type, commonName);
    createRequest(f);
    f.toolkit.clearShown();
    issue(f, type);

    QCOMPARE(f.toolkit.texts(), (QStringList { QStringLiteral("Certificate life (in days):"), issued("01") }));
    const ScriptedToolkit::Box validityBox = f.toolkit.shown().first();
    QCOMPARE(validityBox.kind, ScriptedToolkit::Kind::Input);
    QCOMPARE(validityBox.title, QStringLiteral("Durata"));
    // default_days of the supplied data, no more than clients accept: at most 825 days for a Server
    // certificate, and never past the end of the CA certificate made for 3650 days a moment ago.
    QCOMPARE(validityBox.defaultText, type == QLatin1String("Server") ? QStringLiteral("825") : QStringLiteral("3649"));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(f.session.validityDays, 365);

    // The files OpenSSL wrote, and the keys readable by their owner only.
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("02\n"));
    QCOMPARE(lineCount(f.folder.read(QStringLiteral("index.txt"))), 1);
    QCOMPARE(f.folder.read(QStringLiteral("certificates/01.pem")), f.folder.read(QStringLiteral("temporary/cert.cer")));
    QCOMPARE(f.folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/key.pem")), 0600);
    const QStringList lines = QString::fromUtf8(f.folder.read(baseConf)).split(QStringLiteral("\r\n"));
    for (const QString& line : profile)
        QVERIFY2(lines.contains(line), qPrintable(line));

    // The subject as typed, in the certificate and in the list.
    QCOMPARE(subjectOf(f.folder, QStringLiteral("x509"), QStringLiteral("temporary/cert.cer")),
        QStringLiteral("CN=%1,O=Company Name,OU=Department Name,C=GB,emailAddress=admin@example.com").arg(commonName));
    QCOMPARE(f.main.certificates().count(), 1);
    QCOMPARE(f.main.certificates().rowText(0), row(QStringLiteral("01"), commonName));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 1"));

    QStringList verify { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem") };
    if (!purpose.isEmpty())
        verify << QStringLiteral("-purpose") << purpose;
    verify << QStringLiteral("certificates/01.pem");
    const OpenSslAnswer answer = openssl(f.folder, verify);
    QCOMPARE(answer.output, QStringLiteral("certificates/01.pem: OK\n"));
    QCOMPARE(answer.exitCode, 0);
    QVERIFY(f.main.isVisible());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestIssuance::customerRequestIsIssued()
{
    GuiFixture f;
    prepare(f);
    issue(f, QStringLiteral("Server"));
    QCOMPARE(f.toolkit.last().text, issued("01"));

    const QByteArray pem = customerRequest(f.folder, QStringLiteral("/C=GB/O=Customer/CN=app.customer.example"));
    CustomerRequestDialog* w = openCustomerRequest(f);
    QVERIFY(w);
    control<QPlainTextEdit>(w, "requestBox")->setPlainText(QString::fromLatin1(pem));
    QTest::mouseClick(control<QPushButton>(w, "okButton"), Qt::LeftButton);
    QVERIFY(!control<QPushButton>(f.main, "saveKeyButton")->isEnabled());
    f.toolkit.clearShown();
    QSignalSpy listReread(&f.main.certificates(), &QAbstractItemModel::modelReset);
    QSignalSpy rowsAdded(&f.main.certificates(), &QAbstractItemModel::rowsInserted);
    issue(f, QStringLiteral("Application"));

    QCOMPARE(f.toolkit.texts(), (QStringList { QStringLiteral("Certificate life (in days):"), issued("02") }));
    // The list shows the issuance from the line it wrote, without reading the file again.
    QCOMPARE(listReread.count(), 0);
    QCOMPARE(rowsAdded.count(), 1);
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("03\n"));
    QCOMPARE(f.main.certificates().count(), 2);
    QCOMPARE(f.main.certificates().rowText(1),
        row(QStringLiteral("02"), QStringLiteral("app.customer.example"), QStringLiteral("/O=Customer/C=GB")));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 2"));
    const OpenSslAnswer answer = openssl(f.folder,
        { QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("cacert.pem"),
            QStringLiteral("certificates/02.pem") });
    QCOMPARE(answer.exitCode, 0);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestIssuance::noCaKey()
{
    GuiFixture f;
    prepare(f);
    f.folder.remove(QStringLiteral("private/cakey.pem"));
    const QByteArray conf = f.folder.read(baseConf);
    issue(f, QStringLiteral("E-mail"));
    QCOMPARE(
        f.toolkit.texts(), QStringList { QStringLiteral("An error has occurred, CA is not configured properly.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(f.folder.read(baseConf), conf);
    QCOMPARE(f.toolkit.pendingAnswers(), 1); // the validity box was not shown
}

void TestIssuance::validity_data()
{
    QTest::addColumn<QString>("answer"); // empty: Cancel
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    const int plain = MsgBox::OkOnly;
    const QString tessaro = QStringLiteral("Tessaro");
    const QString invalid = QStringLiteral("Valore immesso non valido");
    const QString validityTitle = QStringLiteral("Durata certificato");
    QTest::newRow("1") << QStringLiteral("1") << issued("01") << int(MsgBox::Information) << tessaro;
    QTest::newRow("18250") << QStringLiteral("18250") << issued("01") << int(MsgBox::Information) << tessaro;
    QTest::newRow("0") << QStringLiteral("0") << invalid << int(MsgBox::Error) << validityTitle;
    QTest::newRow("-5") << QStringLiteral("-5") << invalid << int(MsgBox::Error) << validityTitle;
    QTest::newRow("18251") << QStringLiteral("18251") << invalid << int(MsgBox::Error) << validityTitle;
    QTest::newRow("40000") << QStringLiteral("40000")
                           << QStringLiteral("\"40000\" is out of range: the number must lie between -32768 and 32767.")
                           << plain << tessaro;
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("\"abc\" is not a number.") << plain << tessaro;
    QTest::newRow("Cancel") << QString() << QStringLiteral("No validity was entered: the certificate was not issued.")
                            << plain << tessaro;
}

void TestIssuance::validity()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(int, style);
    QFETCH(QString, title);
    GuiFixture f;
    prepare(f);
    // Beyond the CA certificate's end the user is asked first, and says Yes.
    const bool outlivesCa = answer == QLatin1String("18250");
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerInput(answer);
    if (outlivesCa)
        f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);

    QStringList texts = f.toolkit.texts();
    if (outlivesCa) {
        QVERIFY2(texts.value(1).startsWith(QStringLiteral("The certificate would be valid until ")), qPrintable(texts.value(1)));
        texts.removeAt(1);
    }
    QCOMPARE(texts, (QStringList { QStringLiteral("Certificate life (in days):"), message }));
    QCOMPARE(f.toolkit.last().style, style);
    QCOMPARE(f.toolkit.last().title, title);
    // The profile is written before the validity is asked, whatever the answer.
    QVERIFY(QString::fromUtf8(f.folder.read(baseConf)).contains(QStringLiteral("\r\nnsCertType = client, email\r\n")));
    if (style != int(MsgBox::Information)) {
        QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
        QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
        return;
    }
    // The certificate is valid for that many days: it still is an hour before their end, and no
    // longer an hour after it.
    const int days = answer.toInt();
    auto validFor = [&](qint64 seconds) {
        return openssl(f.folder,
                   { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("certificates/01.pem"),
                       QStringLiteral("-noout"), QStringLiteral("-checkend"), QString::number(seconds) })
                   .exitCode
            == 0;
    };
    QVERIFY(validFor(qint64(days) * 86400 - 3600));
    QVERIFY(!validFor(qint64(days) * 86400 + 3600));
}

void TestIssuance::refusedByOpenSsl_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("detail"); // a piece of OpenSSL's words
    // OpenSSL's last words depend on the bytes a wrong password decrypts to ("bad decrypt" mostly, now and
    // then a key it cannot decode); this line is there either way.
    QTest::newRow("wrong password") << QStringLiteral("not the CA password") << QStringLiteral("GB")
                                    << QStringLiteral("Could not read CA private key");
    QTest::newRow("other country") << QStringLiteral("ca secret") << QStringLiteral("US")
                                   << QStringLiteral("countryName");
}

void TestIssuance::refusedByOpenSsl()
{
    QFETCH(QString, password);
    QFETCH(QString, country);
    QFETCH(QString, detail);
    GuiFixture f;
    prepare(f, country);
    f.session.caPassword = password;
    issue(f, QStringLiteral("Server"));

    QCOMPARE(f.toolkit.last().text, refusal);
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY2(f.toolkit.last().details.contains(detail), qPrintable(f.toolkit.last().details));
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(f.main.certificates().count(), 0);
}

void TestIssuance::openSslMissing()
{
    GuiFixture f;
    prepare(f);
    f.session.openSslProgram = f.folder.path(QStringLiteral("missing/bin/openssl"));
    // A line that a refill would show.
    f.folder.write(QStringLiteral("index.txt"), "V\t301231235959Z\t\t05\tunknown\t/CN=other\n");
    issue(f, QStringLiteral("Server"));

    QCOMPARE(f.toolkit.texts().size(), 2);
    QVERIFY2(f.toolkit.last().text.startsWith(
                 QStringLiteral("The program %1 could not be started").arg(f.folder.path("missing/bin/openssl"))),
        qPrintable(f.toolkit.last().text));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.main.certificates().count(), 0);
    QCOMPARE(f.folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
}

void TestIssuance::serialFileUnusable_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("message"); // %1: the file
    QTest::newRow("missing") << QByteArray()
                             << QStringLiteral("The serial number file %1 is missing: create the CA first.");
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("The serial number file %1 holds no serial number.");
}

void TestIssuance::serialFileUnusable()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    GuiFixture f;
    prepare(f);
    f.folder.remove(QStringLiteral("serial.txt"));
    if (!content.isNull())
        f.folder.write(QStringLiteral("serial.txt"), content);
    issue(f, QStringLiteral("Server"));
    QCOMPARE(f.toolkit.last().text, message.arg(f.folder.path(QStringLiteral("serial.txt"))));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.folder.read(QStringLiteral("index.txt")), QByteArray());
}

void TestIssuance::defaultValidityUnusable()
{
    GuiFixture f;
    prepare(f);
    f.folder.write(baseConf, f.folder.read(baseConf).replace("default_days = 10957", "default_days = abc"));
    issue(f, QStringLiteral("Server"));
    QCOMPARE(f.toolkit.texts(),
        QStringList {
            QStringLiteral("The default validity (default_days) in %1 cannot be used. \"abc\" is not a number.")
                .arg(f.folder.path(baseConf)) });
    QCOMPARE(f.toolkit.pendingAnswers(), 1); // the validity box was not shown
}

QTEST_MAIN(TestIssuance)
#include "tst_issuance.moc"
