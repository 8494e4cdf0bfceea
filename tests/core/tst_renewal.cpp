// Renewal: the request of every issued certificate kept beside it, a new certificate from it, and the
// CA's index.txt.attr letting one subject hold two valid certificates.
#include "core/config/SettingsFile.h"
#include "core/operations/SharedSubjects.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTest>

namespace {

// The CA password that TestCa::create and TestAuthority receive in every test here;
// failedIssuanceKeepsNothing swaps the session's copy for a wrong one so that issuance fails.
const QString password = QStringLiteral("ca secret");
// The exact details text that issueCertificate returns when it switches an old CA's attributes;
// renewalEndToEnd compares it word for word, so rewording it in the core means rewording it here.
const QString sharedNote = QStringLiteral("index.txt.attr now says unique_subject = no: a subject may hold more than "
                                          "one valid certificate, so that a certificate can be renewed before it ends.");

// What `openssl x509 -noout` prints of a certificate of the folder with `options`.
QByteArray x509(const TestFolder& folder, const QString& certificate, const QStringList& options)
{
    // Runs the system openssl from the folder root; the options go after the input path, so a
    // caller can ask for one field or a list of extensions and compare the printed bytes of two
    // certificates.
    return runProgram(systemOpenSsl(),
        QStringList { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"), folder.path(certificate) }
            + options,
        folder.root());
}

// A CA made before requests were kept: its attributes refuse a second certificate for a subject.
void oldCa(const TestFolder& folder)
{
    // The attributes file is overwritten after TestCa::create, so whatever create wrote is
    // replaced by "yes"; the first issuance on this CA then has to change it to "no" and report
    // sharedNote.
    TestCa::create(folder, password);
    folder.write(QStringLiteral("index.txt.attr"), "unique_subject = yes\n");
    // Sets the country default to GB in the base configuration, the same country the new-CA test
    // gives TestCa::chooseData.
    SettingsFile::setValue(folder.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("countryName_default"), QStringLiteral("GB"));
}

} // namespace

class TestRenewal : public QObject {
    Q_OBJECT

private slots:
    void renewalEndToEnd();
    void withoutAKeptRequest();
    void failedIssuanceKeepsNothing();
    void newCaSharesSubjectsAndDestructionTakesTheRequests();
    void attributesAsOpenSslReadsThem_data();
    void attributesAsOpenSslReadsThem();
};

// Issues an E-mail certificate on an old CA, renews it as serial 02, checks that the new
// certificate copies subject, key and extensions, then revokes the old one and checks the CRL and
// the refusal to renew it.
void TestRenewal::renewalEndToEnd()
{
    TestFolder folder;
    oldCa(folder);
    TestAuthority a(folder, password);
    QVERIFY(a.ca.createRequest().done());
    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("E-mail"), 30 });
    QVERIFY2(issued.done(), qPrintable(issued.details));
    // Set at the first issuance on the old CA, inside its transaction, and said.
    QCOMPARE(issued.details, sharedNote);
    QCOMPARE(folder.read(QStringLiteral("index.txt.attr")), QByteArray("unique_subject = no\n"));
    // The kept request is a byte copy of temporary/req.pem, the request createRequest left, stored
    // under the serial beside 01.pem.
    QCOMPARE(folder.read(QStringLiteral("certificates/01.csr")), folder.read(QStringLiteral("temporary/req.pem")));
    // The profile type is kept as one line with its newline; the renewal takes its type from this
    // file, not from the current profile.
    QCOMPARE(folder.read(QStringLiteral("certificates/01.type")), QByteArray("E-mail\n"));

    // The Server profile written since must not reach the renewal: it keeps the old one's type.
    QVERIFY(a.ca.prepareIssuance(QStringLiteral("Server")).done());
    // The serial is given as "1" without its leading zero and still names certificate 01; the
    // later calls use "01".
    const Outcome prepared = a.ca.prepareRenewal(QStringLiteral("1"));
    QVERIFY2(prepared.done(), qPrintable(prepared.message));
    // A successful prepareRenewal must come back with a value in days.
    QVERIFY(prepared.days.has_value());
    const Outcome renewed = a.ca.renewCertificate(QStringLiteral("1"), 60);
    QVERIFY2(renewed.done(), qPrintable(renewed.details));
    QCOMPARE(renewed.message, QStringLiteral("A new certificate has been created (serial n. 02)."));
    QCOMPARE(renewed.serial, QStringLiteral("02"));
    // No details this time: the attributes already say "no" since the first issuance, and
    // sharedNote is only given when the file is switched.
    QCOMPARE(renewed.details, QString());
    // The renewal keeps its own copy of the same request under the new serial, so certificate 02
    // can in turn be renewed.
    QCOMPARE(folder.read(QStringLiteral("certificates/02.csr")), folder.read(QStringLiteral("certificates/01.csr")));

    const QString oldFile = QStringLiteral("certificates/01.pem");
    const QString newFile = QStringLiteral("certificates/02.pem");
    // Same subject and same public key, because the new certificate is signed from the kept
    // request and so from the same key.
    for (const char* option : { "-subject", "-pubkey" })
        QCOMPARE(x509(folder, newFile, { QLatin1String(option) }), x509(folder, oldFile, { QLatin1String(option) }));
    const QStringList names { QStringLiteral("-ext"), QStringLiteral("subjectAltName,extendedKeyUsage,keyUsage") };
    QCOMPARE(x509(folder, newFile, names), x509(folder, oldFile, names));
    QVERIFY(x509(folder, newFile, names).contains("E-mail Protection"));
    // TestCa::verify returns 0 when the certificate verifies against the CA.
    QCOMPARE(TestCa::verify(folder, newFile), 0);
    // Two valid certificates for one subject; the old one stays valid until someone revokes it.
    const QList<CertificateRecord> records = a.ca.certificates();
    QCOMPARE(records.size(), 2);
    // 'V' is the index.txt status letter of a valid certificate; both entries are valid at once,
    // which unique_subject = yes would have refused.
    QCOMPARE(records[0].status, 'V');
    QCOMPARE(records[1].status, 'V');
    QCOMPARE(records[0].subject, records[1].subject);

    const Outcome revoked = a.ca.revoke(QStringLiteral("01"), QStringLiteral("superseded"));
    QVERIFY2(revoked.done(), qPrintable(revoked.details));
    // In index.txt the revocation date is followed by ",reason", then a tab, the serial and a tab,
    // so this shows that superseded was recorded against serial 01.
    QVERIFY(folder.read(QStringLiteral("index.txt")).contains(",superseded\t01\t"));
    QVERIFY(a.ca.issueRevocationList().done());
    const QStringList crlCheck { QStringLiteral("-crl_check"), QStringLiteral("-CRLfile"),
        folder.path(QStringLiteral("revocationslist.crl")) };
    // With CRL checking the revoked old certificate fails while the renewed one still verifies, so
    // revoking the predecessor leaves its renewal untouched.
    QVERIFY(TestCa::verify(folder, oldFile, crlCheck) != 0);
    QCOMPARE(TestCa::verify(folder, newFile, crlCheck), 0);

    // The request of 01 is still kept, yet prepareRenewal refuses a revoked certificate.
    const Outcome again = a.ca.prepareRenewal(QStringLiteral("01"));
    QCOMPARE(again.status, Outcome::Status::Refused);
    QCOMPARE(again.message,
        QStringLiteral("Certificate n. 01 is revoked and cannot be renewed: make a new request, with a new key, and "
                       "issue a new certificate."));
}

// A certificate issued before requests were kept has no .csr, so both the preparation and the
// renewal are refused with the same message and title.
void TestRenewal::withoutAKeptRequest()
{
    TestFolder folder;
    oldCa(folder);
    TestCa::issue(folder, QStringLiteral("before.test"), password); // issued before requests were kept
    TestAuthority a(folder, password);
    const QString message = QStringLiteral("The request of certificate n. 01 was not kept, so it cannot be renewed: "
                                           "make a new request or paste the customer's request, then issue a new "
                                           "certificate.");
    // Both calls are made while the initializer list is built, before the loop checks them.
    for (const Outcome& outcome :
        { a.ca.prepareRenewal(QStringLiteral("01")), a.ca.renewCertificate(QStringLiteral("01"), 30) }) {
        QCOMPARE(outcome.status, Outcome::Status::Refused);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.title, QStringLiteral("Renew"));
    }
    // An unknown serial gets a different refusal from a certificate without a kept request.
    QCOMPARE(a.ca.prepareRenewal(QStringLiteral("7F")).message, QStringLiteral("Select a listed certificate."));
    // Still one certificate: the refused renewCertificate issued nothing.
    QCOMPARE(a.ca.certificates().size(), 1);
}

void TestRenewal::failedIssuanceKeepsNothing()
{
    TestFolder folder;
    oldCa(folder);
    TestAuthority a(folder, password);
    // Only the CA password is wrong, so createRequest still succeeds and issueCertificate fails
    // afterwards.
    a.session.caPassword = QStringLiteral("wrong");
    QVERIFY(a.ca.createRequest().done());
    QVERIFY(!a.ca.issueCertificate({ QStringLiteral("Server"), 30 }).done());
    // The rollback takes the attribute back and keeps no request.
    QCOMPARE(folder.read(QStringLiteral("index.txt.attr")), QByteArray("unique_subject = yes\n"));
    // No .csr, .type or .pem is left behind by the failed issuance.
    QCOMPARE(QDir(folder.path(QStringLiteral("certificates"))).entryList(QDir::Files), QStringList());
}

// A CA made by createCa shares subjects from the start, and destroyCa removes the kept requests
// and types along with the certificates.
void TestRenewal::newCaSharesSubjectsAndDestructionTakesTheRequests()
{
    TestFolder folder;
    TestCa::chooseData(folder, "GB"); // the certificate data in the CA's country
    TestAuthority a(folder, password);
    QVERIFY(a.ca.createCa(QStringLiteral("365")).done());
    QCOMPARE(folder.read(QStringLiteral("index.txt.attr")), QByteArray("unique_subject = no\n"));
    QVERIFY(a.ca.createRequest().done());
    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("Server"), 30 });
    QVERIFY2(issued.done(), qPrintable(issued.details));
    QCOMPARE(issued.details, QString()); // nothing to say on a new CA
    // Each issuance leaves three files per serial: the kept request, the certificate and its type.
    QCOMPARE(QDir(folder.path(QStringLiteral("certificates"))).entryList(QDir::Files),
        (QStringList { QStringLiteral("01.csr"), QStringLiteral("01.pem"), QStringLiteral("01.type") }));
    QVERIFY(a.ca.destroyCa().done());
    // After destroyCa the certificates folder holds no files, the .csr and .type included.
    QCOMPARE(QDir(folder.path(QStringLiteral("certificates"))).entryList(QDir::Files), QStringList());
}

// Each row gives the attributes file's content, whether allowed() reads it as letting a subject
// hold two valid certificates, and what allowing() writes from it.
void TestRenewal::attributesAsOpenSslReadsThem_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QByteArray>("written"); // by allowing()
    // An empty content, as for a missing file, counts as not shared; allowing() writes a single
    // "no" line.
    QTest::newRow("no file") << QByteArray() << false << QByteArray("unique_subject = no\n");
    QTest::newRow("yes") << QByteArray("unique_subject = yes\n") << false << QByteArray("unique_subject = no\n");
    QTest::newRow("no") << QByteArray("unique_subject = no\n") << true << QByteArray("unique_subject = no\n");
    // "False" and "0" count like "no", and the blanks around "=" are optional; allowing() still
    // writes the canonical "unique_subject = no".
    QTest::newRow("False, no blanks") << QByteArray("unique_subject=False\n") << true << QByteArray("unique_subject = no\n");
    QTest::newRow("0") << QByteArray("unique_subject = 0\n") << true << QByteArray("unique_subject = no\n");
    // Lines for other keys survive allowing() unchanged and in place; only the unique_subject line
    // is rewritten.
    QTest::newRow("other lines kept") << QByteArray("other = 1\nunique_subject = yes\n") << false
                                      << QByteArray("other = 1\nunique_subject = no\n");
    // With two unique_subject lines the last one decides, so "no" then "yes" is not shared, and
    // allowing() collapses them to one "no" line.
    QTest::newRow("the last line counts") << QByteArray("unique_subject = no\nunique_subject = yes\n") << false
                                          << QByteArray("unique_subject = no\n");
}

void TestRenewal::attributesAsOpenSslReadsThem()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, shared);
    QFETCH(QByteArray, written);
    QCOMPARE(SharedSubjects::allowed(content), shared);
    QCOMPARE(SharedSubjects::allowing(content), written);
    // Whatever allowing() writes must itself read as allowed, so calling it on its own output
    // changes nothing.
    QVERIFY(SharedSubjects::allowed(written));
}

QTEST_GUILESS_MAIN(TestRenewal)
#include "tst_renewal.moc"
