// The CA certificate renewed with its key, through the core: the authority key identifier made anew
// when it names the issuer's serial, and a failed run that leaves every file as it was.
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTest>

namespace
{

QByteArray x509(const TestFolder& folder, const QString& certificate, const QStringList& options)
{
    return runProgram(
        systemOpenSsl(),
        QStringList { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout") } + options,
        folder.root());
}

} // namespace

class TestCaRenewal : public QObject
{
    Q_OBJECT
private slots:
    void authorityIssuerMadeAnew();
    void wrongPasswordChangesNothing();
};

void TestCaRenewal::authorityIssuerMadeAnew()
{
    TestFolder folder;
    // A CA whose authority key identifier names its issuer and serial, as some CAs made elsewhere do.
    QByteArray conf = folder.read(QStringLiteral("configurations/openssl_ca.conf"));
    conf.replace("authorityKeyIdentifier = keyid:always,issuer", "authorityKeyIdentifier = keyid:always,issuer:always");
    folder.write(QStringLiteral("configurations/openssl_ca.conf"), conf);
    TestCa::create(folder);
    const QString serial = TestCa::issue(folder, QStringLiteral("www.example.org"));
    folder.write(QStringLiteral("leaf.pem"), folder.read(QStringLiteral("certificates/%1.pem").arg(serial)));
    const QByteArray oldSerial
        = x509(folder, QStringLiteral("cacert.pem"), { QStringLiteral("-serial") }).trimmed().mid(7);
    QVERIFY(
        x509(folder, QStringLiteral("cacert.pem"), { QStringLiteral("-ext"), QStringLiteral("authorityKeyIdentifier") })
            .contains("serial:"));

    TestAuthority authority(folder);
    const Outcome renewed = authority.ca.renewCaCertificate(365);
    QVERIFY2(renewed.done(), qPrintable(renewed.message + QLatin1Char('\n') + renewed.details));
    QCOMPARE(renewed.path,
             folder.path(QStringLiteral("revocations/cacert_%1.pem").arg(QString::fromLatin1(oldSerial))));
    const QByteArray newSerial
        = x509(folder, QStringLiteral("cacert.pem"), { QStringLiteral("-serial") }).trimmed().mid(7);
    QVERIFY(newSerial != oldSerial);
    // The identifier names the new certificate's own serial, so the certificate is its own issuer.
    const QByteArray identifier = x509(folder, QStringLiteral("cacert.pem"),
                                       { QStringLiteral("-ext"), QStringLiteral("authorityKeyIdentifier") });
    QByteArray colons;
    for (qsizetype i = 0; i < newSerial.size(); i += 2)
        colons += (i ? ":" : "") + newSerial.mid(i, 2);
    QVERIFY2(identifier.contains("serial:" + colons), identifier.constData());
    QString said;
    QCOMPARE(TestCa::verify(folder, QStringLiteral("cacert.pem"), { QStringLiteral("-x509_strict") }, &said), 0);
    QCOMPARE(TestCa::verify(folder, QStringLiteral("leaf.pem"), { QStringLiteral("-x509_strict") }, &said), 0);
}

void TestCaRenewal::wrongPasswordChangesNothing()
{
    TestFolder folder;
    TestCa::create(folder);
    const QByteArray before = folder.read(QStringLiteral("cacert.pem"));
    TestAuthority authority(folder, QStringLiteral("not the password"));
    const Outcome renewed = authority.ca.renewCaCertificate(365);
    QCOMPARE(renewed.message, QStringLiteral("An error has occurred, the CA certificate was not renewed."));
    QCOMPARE(folder.read(QStringLiteral("cacert.pem")), before);
    QCOMPARE(QDir(folder.path(QStringLiteral("revocations"))).entryList(QDir::Files), QStringList());
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem.renewed")));
    QVERIFY(!folder.exists(QStringLiteral(".tessaro-backup")));
}

QTEST_GUILESS_MAIN(TestCaRenewal)
#include "tst_carenewal.moc"
