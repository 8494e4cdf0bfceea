// The address the CA is published at: what is taken as one, how the settings file keeps it, and what
// the certificates issued while it is set name (their list, the CA certificate, the OCSP responder),
// read back from the certificates by openssl.
#include "core/config/KeyTypes.h"
#include "core/publication/PublicationAddress.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Path, relative to the test folder, of the settings file setPublication writes to.
const QString settingsFile = QStringLiteral("configurations/openssl.conf");

// Prints only the CRL distribution points, authority information access and Netscape CA revocation
// URL extensions of the certificate, as OpenSSL's text.
QString extensionsOf(const QString& certificate)
{
    return QString::fromUtf8(runProgram(systemOpenSsl(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"), certificate, QStringLiteral("-ext"),
            QStringLiteral("crlDistributionPoints,authorityInfoAccess,nsCaRevocationUrl") }));
}

// The first 16 hex digits of the CA certificate's subject key identifier, in lower case.
QString caShortName(const TestFolder& folder)
{
    const QString text = QString::fromUtf8(runProgram(systemOpenSsl(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"), folder.path(QStringLiteral("cacert.pem")),
            QStringLiteral("-ext"), QStringLiteral("subjectKeyIdentifier") }));
    return text.section(QLatin1Char('\n'), 1, 1).trimmed().remove(QLatin1Char(':')).left(16).toLower();
}

} // namespace

class TestPublicationAddress : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void settingKeepsTheOtherLines();
    void certificatesNameThePublishedFiles();
    void listSignedAgainWhenDue();
};

void TestPublicationAddress::addresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept"); // "" when refused

    QTest::newRow("host") << "http://ca.lan" << "http://ca.lan";
    // Surrounding blanks and a trailing slash are dropped from what is kept.
    QTest::newRow("port and path, trailing slash") << " http://ca.lan:8080/tessaro/ " << "http://ca.lan:8080/tessaro";
    QTest::newRow("IPv4") << "http://192.168.1.10" << "http://192.168.1.10";
    QTest::newRow("IPv6") << "http://[fd00::1]:8080" << "http://[fd00::1]:8080";
    // Only http addresses are taken.
    QTest::newRow("https") << "https://ca.lan" << "";
    QTest::newRow("no scheme") << "ca.lan" << "";
    QTest::newRow("no host") << "http:///crl" << "";
    // Commas, dollar signs and line breaks are refused, as the row names say they would add to an
    // OpenSSL configuration line.
    QTest::newRow("comma: another access method") << "http://ca.lan/a,OCSP;URI:http://evil" << "";
    QTest::newRow("dollar: a configuration variable") << "http://ca.lan/$ENV::HOME" << "";
    QTest::newRow("line break: another configuration line") << "http://ca.lan/\nbasicConstraints = CA:TRUE" << "";
    QTest::newRow("blank") << "http://ca.lan/a b" << "";
    QTest::newRow("user") << "http://me@ca.lan" << "";
    QTest::newRow("query") << "http://ca.lan/?x=1" << "";
}

void TestPublicationAddress::addresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QString problem;
    // checked returns the address to keep, or nothing, in which case it fills problem.
    const std::optional<QString> checked = PublicationAddress::checked(typed, &problem);
    QCOMPARE(checked.value_or(QString()), kept);
    // A problem is reported exactly when the address is refused.
    QCOMPARE(problem.isEmpty(), !kept.isEmpty());
}

void TestPublicationAddress::settingKeepsTheOtherLines()
{
    TestFolder folder;
    TestCa::create(folder);
    TestAuthority a(folder);
    const QByteArray before = folder.read(settingsFile);
    QVERIFY(!a.ca.publication());

    // The second member is the OCSP flag; it is off here, and the trailing slash is gone from what
    // is read back.
    QVERIFY(a.ca.setPublication(PublicationAddress::Setting { QStringLiteral("http://ca.lan:8080/"), false }).done());
    // Setting the address leaves every earlier line of the file as it was.
    QVERIFY(folder.read(settingsFile).startsWith(before));
    const std::optional<PublicationAddress::Setting> kept = a.ca.publication();
    QVERIFY(kept);
    QCOMPARE(kept->url, QStringLiteral("http://ca.lan:8080"));
    QVERIFY(!kept->ocsp);

    QVERIFY(a.ca.setPublication(std::nullopt).done());
    QVERIFY(!a.ca.publication());
    QVERIFY(folder.read(settingsFile).startsWith(before));
    // Refused: nothing written, and the journal says so.
    const QByteArray cleared = folder.read(settingsFile);
    // The dollar sign makes checked refuse the address, so the file is not touched.
    const Outcome refused = a.ca.setPublication(PublicationAddress::Setting { QStringLiteral("http://ca.lan/$x") });
    QCOMPARE(refused.status, Outcome::Status::Refused);
    QCOMPARE(folder.read(settingsFile), cleared);
    const QByteArray journal = folder.read(QStringLiteral("journal.jsonl"));
    // Three journal entries: the setting, the clearing and the refusal.
    QCOMPARE(journal.count("\"publication address\""), 3);
}

void TestPublicationAddress::certificatesNameThePublishedFiles()
{
    TestFolder folder;
    // The CA data name http://www.example.com/rev.crl as the revocation addresses.
    TestCa::chooseData(folder, "GB");
    TestCa::create(folder);
    TestAuthority a(folder);
    QTemporaryDir out;
    int issued = 0;
    // Each call issues a certificate for a new name (host1, host2, …) into the temporary folder
    // and returns the extension text of that certificate's file.
    const auto issue = [&]() {
        const QString name = QStringLiteral("host%1.example.test").arg(++issued);
        const Outcome outcome = a.ca.issueNewCertificate(
            { QStringLiteral("Server"), name, 30, out.path(), KeyTypes::fromName(QStringLiteral("ec-p256")) });
        // A failed issue is only logged; the later checks then fail on the missing or unchanged
        // text.
        if (!outcome.done())
            qWarning("%s %s", qPrintable(outcome.message), qPrintable(outcome.details));
        return extensionsOf(out.filePath(name + QStringLiteral(".pem")));
    };
    const QString saved = issue();
    QVERIFY2(saved.contains(QStringLiteral("URI:http://www.example.com/rev.crl")), qPrintable(saved));
    // With no publication address set, no authority information access is added.
    QVERIFY(!saved.contains(QStringLiteral("Authority Information Access")));

    const QString base = QStringLiteral("http://ca.lan:8080/pki");
    const QString name = caShortName(folder);
    QCOMPARE(name.size(), 16);
    QVERIFY(a.ca.setPublication(PublicationAddress::Setting { base }).done());
    const QString published = issue();
    // The list address is base/crl/<short name>.crl; the CA certificate is at base/ca/<short
    // name>.crt and the responder at base/ocsp.
    const QString list = QStringLiteral("%1/crl/%2.crl").arg(base, name);
    QVERIFY2(published.contains(QStringLiteral("URI:") + list), qPrintable(published));
    QVERIFY2(published.contains(QStringLiteral("CA Issuers - URI:%1/ca/%2.crt").arg(base, name)), qPrintable(published));
    QVERIFY2(published.contains(QStringLiteral("OCSP - URI:%1/ocsp").arg(base)), qPrintable(published));
    // The CA revocation address of the CA data is the published list's too; the window's own stays nowhere.
    QVERIFY2(published.contains(QStringLiteral("Netscape CA Revocation Url: \n    ") + list), qPrintable(published));
    QVERIFY2(!published.contains(QStringLiteral("www.example.com")), qPrintable(published));

    // With the OCSP flag off, the CA Issuers entry stays and the OCSP entry goes.
    QVERIFY(a.ca.setPublication(PublicationAddress::Setting { base, false }).done());
    const QString withoutResponder = issue();
    QVERIFY(withoutResponder.contains(QStringLiteral("CA Issuers - URI:")));
    QVERIFY2(!withoutResponder.contains(QStringLiteral("OCSP")), qPrintable(withoutResponder));

    QVERIFY(a.ca.setPublication(std::nullopt).done());
    // Clearing the address gives exactly the extensions of the first certificate again.
    QCOMPARE(issue(), saved);
    // Every certificate verifies under the CA.
    for (int each = 1; each <= issued; ++each)
        QCOMPARE(TestCa::verify(folder, out.filePath(QStringLiteral("host%1.example.test.pem").arg(each))), 0);
}

// The list is due when there is none, at half its life, and after a change of the database.
void TestPublicationAddress::listSignedAgainWhenDue()
{
    TestFolder folder;
    TestCa::chooseData(folder, "GB");
    TestCa::create(folder);
    TestAuthority a(folder);
    // A new CA without a revocation list finds it due.
    QVERIFY(a.ca.revocationListDue().due);

    // A list signed for 2 days has nextUpdate 2 × 86400 s after lastUpdate.
    QVERIFY(a.ca.issueRevocationList(2).done());
    const RevocationListDue::Check fresh = a.ca.revocationListDue();
    QVERIFY2(!fresh.due, qPrintable(fresh.why));
    QCOMPARE(fresh.lastUpdate.secsTo(fresh.nextUpdate), 2 * 24 * 3600);
    // Half its life is 86400 s, so at 86340 s it is not yet due and at exactly 86400 s it is.
    QVERIFY(!RevocationListDue::check(a.session, fresh.lastUpdate.addSecs(24 * 3600 - 60)).due);
    QVERIFY(RevocationListDue::check(a.session, fresh.lastUpdate.addSecs(24 * 3600)).due);

    const QString serial = TestCa::issue(folder, QStringLiteral("revoked.example.test"));
    QTest::qWait(10); // a later modification time than the list's, on any file system
    // Revoking writes the database, whose newer modification time makes the list due again.
    QVERIFY(a.ca.revoke(serial, QStringLiteral("keyCompromise")).done());
    const RevocationListDue::Check changed = a.ca.revocationListDue();
    QVERIFY(changed.due);
    QVERIFY2(changed.why.contains(QStringLiteral("database changed")), qPrintable(changed.why));
}

QTEST_GUILESS_MAIN(TestPublicationAddress)
#include "tst_publicationaddress.moc"
