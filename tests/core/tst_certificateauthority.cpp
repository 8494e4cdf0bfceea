// The CA's operations through the core API, without any window: each one whole with the real openssl,
// the files it must leave, its refusals, and the operation lock shared with other programs.
#include "core/config/SettingsFile.h"
#include "core/database/CertificateListModel.h"
#include "core/safety/OperationLock.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// The CA key password given to every TestAuthority; tests change it on the session to make
// operations fail or to be refused.
const QString password = QStringLiteral("ca secret");
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");

// The data the tests choose, the certificate data in the CA's country, so that OpenSSL's policy lets
// them through.
void useCaCountry(const TestFolder& folder)
{
    TestCa::chooseData(folder, "GB");
}

// A request made elsewhere, with its key beside it in `directory`.
QString requestMadeElsewhere(const QString& directory, const QString& commonName)
{
    // The request and its key are written in the given directory, outside the working folder.
    const QString request = QDir(directory).filePath(QStringLiteral("elsewhere.csr"));
    int exitCode = -1;
    // -nodes leaves the key unencrypted, and the subject uses the same country as useCaCountry, so
    // the CA's policy accepts it.
    runProgram(systemOpenSsl(),
        { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), QDir(directory).filePath(QStringLiteral("elsewhere.key")),
            QStringLiteral("-out"), request, QStringLiteral("-subj"),
            QStringLiteral("/C=GB/O=Company Name/CN=") + commonName },
        directory, &exitCode);
    // Stops the whole run, because the tests that use the path would otherwise fail with a
    // misleading cause.
    if (exitCode != 0)
        qFatal("openssl req failed");
    return request;
}

// The display text of each row in order, so two models can be compared as lists.
QStringList rowTexts(const CertificateListModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.count(); ++row)
        texts << model.rowText(row);
    return texts;
}

QStringList temporaryFiles(const TestFolder& folder)
{
    // Hidden files are listed too, so a dot-named work file left behind would show up; sorting by
    // name makes the comparisons independent of the order in the directory.
    return QDir(folder.path(QStringLiteral("temporary")))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestCertificateAuthority : public QObject {
    Q_OBJECT

private slots:
    void wholeLifeOfACa();
    void requestFromElsewhereLeavesTheWindowsFilesAlone();
    void newCertificateWithItsKey();
    void wrongPasswordChangesNothing();
    void refusals();
    void busyFolderIsRefused();
    void registerRecords_data();
    void registerRecords();
    void destruction();
    void changesToTheDatabaseAreTold();
};

void TestCertificateAuthority::wholeLifeOfACa()
{
    TestFolder folder;
    useCaCountry(folder);
    TestAuthority a(folder, password);
    // Records each busyChanged emission; an operation should give at least one on and one off, and
    // end not busy.
    QSignalSpy busy(&a.ca, &CertificateAuthority::busyChanged);

    const Outcome created = a.ca.createCa(QStringLiteral("365"));
    QVERIFY2(created.done(), qPrintable(created.details));
    QCOMPARE(created.message, QStringLiteral("A new key pair for the CA has been created."));
    QCOMPARE(created.path, folder.path(QStringLiteral("cacert.pem")));
    // A new CA starts its serial file at 01, with a CRLF line ending.
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    QVERIFY(busy.count() >= 2);
    QCOMPARE(busy.last().at(0).toBool(), false);

    // A pending request is needed before prepareIssuance can go ahead.
    QVERIFY(a.ca.createRequest().done());
    const Outcome prepared = a.ca.prepareIssuance(QStringLiteral("Server"));
    QVERIFY(prepared.done());
    // The supplied default_days, 10957, cut to the whole days left to the CA certificate made for 365.
    QCOMPARE(prepared.days, std::optional(364));
    // The fields are the profile and the number of days.
    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("Server"), 30 });
    QVERIFY2(issued.done(), qPrintable(issued.details));
    QCOMPARE(issued.message, QStringLiteral("A new certificate has been created (serial n. 01)."));
    QCOMPARE(issued.serial, QStringLiteral("01"));
    // The window's copy of the last certificate is the same file content as the one stored under
    // its serial.
    QCOMPARE(folder.read(QStringLiteral("temporary/cert.cer")), folder.read(QStringLiteral("certificates/01.pem")));
    // The exit code of openssl verify is 0 only if the certificate checks against the CA for
    // server use.
    QCOMPARE(TestCa::verify(folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-purpose"), QStringLiteral("sslserver") }), 0);

    QVERIFY(a.ca.isRevocable(QStringLiteral("01")));
    const Outcome revoked = a.ca.revoke(QStringLiteral("01"), QStringLiteral("keyCompromise"));
    QVERIFY2(revoked.done(), qPrintable(revoked.details));
    QCOMPARE(revoked.message, QStringLiteral("Certificate n. 01 revoked."));
    // The revoked line's third field holds the revocation time, a comma and the reason.
    QVERIFY(folder.read(QStringLiteral("index.txt")).startsWith("R\t"));
    QVERIFY(folder.read(QStringLiteral("index.txt")).contains(",keyCompromise\t"));
    QVERIFY(!a.ca.isRevocable(QStringLiteral("01")));

    const Outcome list = a.ca.issueRevocationList();
    QVERIFY2(list.done(), qPrintable(list.details));
    QCOMPARE(list.message, QStringLiteral("A new CRL has been created."));
    QCOMPARE(list.path, folder.path(QStringLiteral("revocationslist.crl")));
    // With the CRL in force the revoked certificate no longer verifies, so the exit code is not 0.
    QVERIFY(TestCa::verify(folder, QStringLiteral("certificates/01.pem"),
                { QStringLiteral("-crl_check"), QStringLiteral("-CRLfile"), folder.path(QStringLiteral("revocationslist.crl")) })
        != 0);
    // Each operation committed or rolled back its transaction, so no backup folder remains.
    QVERIFY(!folder.exists(QStringLiteral(".tessaro-backup")));
}

void TestCertificateAuthority::requestFromElsewhereLeavesTheWindowsFilesAlone()
{
    TestFolder folder;
    TestCa::create(folder, password);
    TestAuthority a(folder, password);
    // The window's pending request and last certificate.
    folder.write(QStringLiteral("temporary/req.pem"), "the window's request\n");
    folder.write(QStringLiteral("temporary/cert.cer"), "the window's certificate\n");
    QTemporaryDir elsewhere;
    const QString request = requestMadeElsewhere(elsewhere.path(), QStringLiteral("www.example.org"));
    const QString copy = QDir(elsewhere.path()).filePath(QStringLiteral("issued.pem"));

    // The fields are the profile, the days, the outside request and the path for a copy of the
    // issued certificate.
    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("Server"), 90, request, copy });
    QVERIFY2(issued.done(), qPrintable(issued.details));
    QCOMPARE(issued.serial, QStringLiteral("01"));
    QCOMPARE(TestCa::verify(folder, QStringLiteral("certificates/01.pem")), 0);
    QFile written(copy);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray stored = folder.read(QStringLiteral("certificates/01.pem"));
    // The stored file has text before the PEM block; the copy holds only the block onward.
    QCOMPARE(written.readAll(), stored.mid(stored.indexOf("-----BEGIN CERTIFICATE-----")));
    QCOMPARE(folder.read(QStringLiteral("temporary/req.pem")), QByteArray("the window's request\n"));
    QCOMPARE(folder.read(QStringLiteral("temporary/cert.cer")), QByteArray("the window's certificate\n"));
    // No work file is left behind.
    QCOMPARE(temporaryFiles(folder), (QStringList { QStringLiteral("cert.cer"), QStringLiteral("req.pem") }));

    // A request path that does not exist is refused before OpenSSL runs.
    const Outcome unreadable
        = a.ca.issueCertificate({ QStringLiteral("Server"), 90, elsewhere.filePath(QStringLiteral("none.csr")) });
    QCOMPARE(unreadable.status, Outcome::Status::Refused);
    QVERIFY(unreadable.message.startsWith(QStringLiteral("Cannot read ")));
}

void TestCertificateAuthority::newCertificateWithItsKey()
{
    TestFolder folder;
    useCaCountry(folder);
    TestCa::create(folder, password);
    TestAuthority a(folder, password);
    QTemporaryDir out;
    // The fields are the profile, a common name that contains a path separator and a space, the
    // days and the output folder.
    const Outcome issued = a.ca.issueNewCertificate({ QStringLiteral("E-mail"), QStringLiteral("../x y"), 30, out.path() });
    QVERIFY2(issued.done(), qPrintable(issued.details));
    QCOMPARE(issued.serial, QStringLiteral("01"));
    // The name cannot leave its folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList { QStringLiteral("_._x_y.key"), QStringLiteral("_._x_y.pem") }));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // The new private key has no permissions for group or others.
    QCOMPARE(QFileInfo(out.filePath(QStringLiteral("_._x_y.key"))).permissions() & others, QFile::Permissions());
    QCOMPARE(TestCa::verify(folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-purpose"), QStringLiteral("smimesign") }), 0);
    // The key belongs to the certificate.
    const QByteArray keyPublic = runProgram(systemOpenSsl(),
        { QStringLiteral("pkey"), QStringLiteral("-pubout"), QStringLiteral("-in"), out.filePath(QStringLiteral("_._x_y.key")) });
    const QByteArray certificatePublic = runProgram(systemOpenSsl(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-pubkey"), QStringLiteral("-in"),
            out.filePath(QStringLiteral("_._x_y.pem")) });
    QVERIFY(!keyPublic.isEmpty());
    QCOMPARE(keyPublic, certificatePublic);
    QVERIFY(runProgram(systemOpenSsl(),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject"), QStringLiteral("-in"),
            folder.path(QStringLiteral("certificates/01.pem")) })
                .contains("CN = ../x y"));
    // Neither the key nor a work file was left in temporary/.
    QCOMPARE(temporaryFiles(folder), QStringList());
}

void TestCertificateAuthority::wrongPasswordChangesNothing()
{
    TestFolder folder;
    TestCa::create(folder, password);
    // Issued outside the object under test, so that revoke has a listed certificate.
    const QString serial = TestCa::issue(folder, QStringLiteral("kept.example"), password);
    TestAuthority a(folder, password);
    // Set after the TestAuthority is built; the operations below run with this password.
    a.session.caPassword = QStringLiteral("wrong");
    const QByteArray index = folder.read(QStringLiteral("index.txt"));
    const QByteArray serialFile = folder.read(QStringLiteral("serial.txt"));

    const Outcome issued = a.ca.issueCertificate({ QStringLiteral("Server"), 30 });
    QCOMPARE(issued.status, Outcome::Status::Failed);
    QCOMPARE(issued.message,
        QStringLiteral("An error has occurred, perhaps the password isn't correct or the CA country is different from "
                       "User country."));
    // details carries OpenSSL's output for the failure.
    QVERIFY(!issued.details.isEmpty());
    const Outcome revoked = a.ca.revoke(serial, QStringLiteral("superseded"));
    QCOMPARE(revoked.status, Outcome::Status::Failed);
    QCOMPARE(revoked.message, QStringLiteral("Error, certificate n. %1 not revoked.").arg(serial));
    QCOMPARE(a.ca.issueRevocationList().status, Outcome::Status::Failed);
    // The failed operations were all rolled back: the index and serial files keep their bytes.
    QCOMPARE(folder.read(QStringLiteral("index.txt")), index);
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), serialFile);
    QVERIFY(!folder.exists(QStringLiteral(".tessaro-backup")));
}

void TestCertificateAuthority::refusals()
{
    TestFolder folder;
    TestAuthority a(folder, password);
    // With no CA in the folder, preparation is refused before anything runs, and shown as an
    // error.
    const Outcome noCa = a.ca.prepareIssuance(QStringLiteral("Server"));
    QCOMPARE(noCa.status, Outcome::Status::Refused);
    QCOMPARE(noCa.message, QStringLiteral("An error has occurred, CA is not configured properly."));
    QCOMPARE(noCa.tone, Outcome::Tone::Error);

    TestCa::create(folder, password);
    const QString serial = TestCa::issue(folder, QStringLiteral("one.example"), password);
    // Both values are refused with the same title and message; 30, 90 and 364 days are accepted in
    // other tests.
    for (int days : { 0, 18251 }) {
        const Outcome outOfRange = a.ca.issueCertificate({ QStringLiteral("Server"), days });
        QCOMPARE(outOfRange.status, Outcome::Status::Refused);
        QCOMPARE(outOfRange.message, QStringLiteral("Valore immesso non valido"));
        QCOMPARE(outOfRange.title, QStringLiteral("Durata certificato"));
    }
    // A serial that is not in the index is refused, and details names it.
    const Outcome unknown = a.ca.revoke(QStringLiteral("7F"), QStringLiteral("unspecified"));
    QCOMPARE(unknown.status, Outcome::Status::Refused);
    QCOMPARE(unknown.message, QStringLiteral("Select a listed valid certificate."));
    QCOMPARE(unknown.details, QStringLiteral("No certificate n. 7F is listed."));
    // A serial is no path: it names a listed certificate or nothing.
    QCOMPARE(a.ca.revoke(QStringLiteral("../01"), QStringLiteral("unspecified")).status, Outcome::Status::Refused);

    // Revoked out of band, so the index shows it as R.
    TestCa::revoke(folder, serial, password);
    const Outcome again = a.ca.revoke(serial, QStringLiteral("unspecified"));
    QCOMPARE(again.status, Outcome::Status::Refused);
    QVERIFY(again.details.contains(QStringLiteral("only a valid or suspended certificate")));

    // With no password, creating a CA is refused with a request to set it.
    a.session.caPassword.clear();
    QCOMPARE(a.ca.createCa(QStringLiteral("365")).message,
        QStringLiteral("Please, set the CA key password before issuing CA certificate."));
}

void TestCertificateAuthority::busyFolderIsRefused()
{
    TestFolder folder;
    TestCa::create(folder, password);
    const QString serial = TestCa::issue(folder, QStringLiteral("one.example"), password);
    TestAuthority a(folder, password);
    // Caps how long the object waits for the lock, so the refusals below come after 200 ms.
    a.ca.setLockPatience(std::chrono::milliseconds(200));
    const QByteArray index = folder.read(QStringLiteral("index.txt"));

    // Another program's operation holds the folder.
    OperationLock other(folder.root());
    // Zero patience: the lock must be free at once, and holding it stands for another program's
    // running operation.
    QVERIFY(other.acquire(std::chrono::milliseconds(0)));
    const QString busy = QStringLiteral("The working folder %1 is busy: another Tessaro operation is running.")
                             .arg(folder.root());
    // Revocation, the CRL and issuance are each refused while the lock is held, with the folder
    // path in the message.
    QCOMPARE(a.ca.revoke(serial, QStringLiteral("unspecified")).message, busy);
    QCOMPARE(a.ca.issueRevocationList().status, Outcome::Status::Refused);
    QCOMPARE(a.ca.issueCertificate({ QStringLiteral("Server"), 30 }).message, busy);
    QCOMPARE(folder.read(QStringLiteral("index.txt")), index);
    // No CRL was written while the folder was busy.
    QVERIFY(!folder.exists(QStringLiteral("revocationslist.crl")));

    other.release();
    // Once the lock is released the same revocation goes through.
    QVERIFY(a.ca.revoke(serial, QStringLiteral("unspecified")).done());
}

void TestCertificateAuthority::registerRecords_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("status");
    QTest::addColumn<QString>("notAfter");
    QTest::addColumn<QString>("revokedAt");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("revocable");
    // Index lines use OpenSSL's tab-separated fields: status, end date, revocation time with its
    // reason, serial, file name and subject.
    QTest::newRow("valid") << QByteArray("V\t491213100000Z\t\t0A\tunknown\t/CN=www.example.org\n") << 'V'
                           << "2049-12-13T10:00:00Z" << QString() << QString() << "/CN=www.example.org" << true;
    // The revocation field splits at its comma into revokedAt and reason.
    QTest::newRow("revoked with reason")
        << QByteArray("R\t491231235959Z\t261201080000Z,keyCompromise\t0B\tunknown\t/CN=b\n") << 'R'
        << "2049-12-31T23:59:59Z" << "2026-12-01T08:00:00Z" << "keyCompromise" << "/CN=b" << false;
    QTest::newRow("revoked, past its end date")
        << QByteArray("R\t201231235959Z\t201201080000Z,superseded\t0B\tunknown\t/CN=b\n") << 'R'
        << "2020-12-31T23:59:59Z" << "2020-12-01T08:00:00Z" << "superseded" << "/CN=b" << false;
    // Two-digit years below 50 read as 20xx and the others as 19xx, as this row and the first
    // show.
    QTest::newRow("expired, last century") << QByteArray("E\t991231000000Z\t\t0C\tunknown\t/CN=c\n") << 'E'
                                           << "1999-12-31T00:00:00Z" << QString() << QString() << "/CN=c" << false;
    // A fourteen-digit end date is read as a four-digit year; the \x escapes of the UTF-8 bytes in
    // the subject are turned back into text.
    QTest::newRow("suspended, generalized time")
        << QByteArray("S\t20600101000000Z\t261201080000Z,certificateHold\t0D\tunknown\t/CN=Societ\\xC3\\xA0\n") << 'S'
        << "2060-01-01T00:00:00Z" << "2026-12-01T08:00:00Z" << "certificateHold" << QStringLiteral("/CN=Società") << true;
    // OpenSSL keeps V and S until `openssl ca -updatedb`: past the end date they are expired.
    QTest::newRow("valid letter, past its end date") << QByteArray("V\t201231235959Z\t\t0E\tunknown\t/CN=e\n") << 'E'
                                                     << "2020-12-31T23:59:59Z" << QString() << QString() << "/CN=e" << false;
    // Past its end date an S line is reported as E and cannot be revoked, yet it keeps its
    // revocation time and reason.
    QTest::newRow("suspended letter, past its end date, generalized time")
        << QByteArray("S\t20200101000000Z\t191201080000Z,certificateHold\t0F\tunknown\t/CN=f\n") << 'E'
        << "2020-01-01T00:00:00Z" << "2019-12-01T08:00:00Z" << "certificateHold" << "/CN=f" << false;
}

void TestCertificateAuthority::registerRecords()
{
    QFETCH(QByteArray, line);
    TestFolder folder;
    // An index file is enough for certificates(): no CA key or certificate is written.
    folder.write(QStringLiteral("index.txt"), line);
    TestAuthority a(folder, password);
    const QList<CertificateRecord> records = a.ca.certificates();
    QCOMPARE(records.size(), 1);
    const CertificateRecord& record = records.first();
    QTEST(record.status, "status");
    QTEST(record.notAfter.toString(Qt::ISODate), "notAfter");
    QTEST(record.revokedAt.isValid() ? record.revokedAt.toString(Qt::ISODate) : QString(), "revokedAt");
    QTEST(record.reason, "reason");
    QTEST(record.subject, "subject");
    QVERIFY(record.rowText.startsWith(QStringLiteral("Serial N.:  ") + record.serial + QStringLiteral("  Status: ")));
    // The expired marker is in the row text exactly when the record's status is E.
    QCOMPARE(record.rowText.contains(QStringLiteral("  Status: Expired..   ")), record.status == 'E');

    QFETCH(bool, revocable);
    QCOMPARE(a.ca.isRevocable(record.serial), revocable);
    // A refused revocation must leave the index file byte for byte as it was.
    if (!revocable) {
        const Outcome refused = a.ca.revoke(record.serial, QStringLiteral("unspecified"));
        QCOMPARE(refused.status, Outcome::Status::Refused);
        QCOMPARE(refused.message, QStringLiteral("Select a listed valid certificate."));
        QCOMPARE(folder.read(QStringLiteral("index.txt")), line);
    }
}

void TestCertificateAuthority::destruction()
{
    TestFolder folder;
    TestCa::create(folder, password);
    TestCa::issue(folder, QStringLiteral("one.example"), password);
    TestAuthority a(folder, password);
    // Destroying needs no password check in this test; a CA with one issued certificate is
    // removed.
    const Outcome destroyed = a.ca.destroyCa();
    QVERIFY(destroyed.done());
    QCOMPARE(destroyed.message, QStringLiteral("CA data destroyed."));
    QVERIFY(!a.ca.hasCa());
    QVERIFY(!folder.exists(QStringLiteral("cacert.pem")));
    QVERIFY(!folder.exists(QStringLiteral("certificates/01.pem")));
    // The database is left empty and the serial counter starts again at 01, so a new CA can be
    // made in the same folder.
    QCOMPARE(folder.read(QStringLiteral("index.txt")), QByteArray());
    QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
}

// The macro needs only the class declaration above; the slot defined below is part of the same
// class.
QTEST_GUILESS_MAIN(TestCertificateAuthority)
// Issuances and revocations tell the lines they wrote, each from the database the one before left, so
// a list read before them shows what a list read after them shows; a failure tells nothing.
void TestCertificateAuthority::changesToTheDatabaseAreTold()
{
    TestFolder folder;
    useCaCountry(folder);
    TestAuthority a(folder, password);
    QVERIFY(a.ca.createCa(QStringLiteral("365")).done());
    QVERIFY(a.ca.createRequest().done());
    QVERIFY(a.ca.prepareIssuance(QStringLiteral("Server")).done());
    QVERIFY(a.ca.issueCertificate({ QStringLiteral("Server"), 30 }).done());
    // Drains the edits from the setup, so that only those of the operations below are checked.
    a.ca.takeDatabaseEdits();

    const QString index = folder.path(QStringLiteral("index.txt"));
    CertificateListModel list;
    list.load(index);
    // The state of the index as the list shows it; each edit must start from exactly this.
    FileState shown = FileState::of(index);
    QVERIFY(a.ca.issueCertificate({ QStringLiteral("Server"), 30 }).done());
    QVERIFY(a.ca.revoke(QStringLiteral("01"), QStringLiteral("superseded")).done());
    a.session.caPassword = QStringLiteral("wrong");
    // The wrong password makes this revocation fail, and it must add no edit.
    QVERIFY(!a.ca.revoke(QStringLiteral("02"), QStringLiteral("superseded")).done());

    const QList<DatabaseEdit> edits = a.ca.takeDatabaseEdits();
    // One edit for the issuance and one for the revocation; the failed one adds nothing.
    QCOMPARE(edits.size(), 2);
    // The revocation edit names the serial whose line it replaced.
    QCOMPARE(edits.at(1).replacedSerial, QByteArray("01"));
    for (const DatabaseEdit& edit : edits) {
        // Each edit starts from the state the previous one ended in, so applying them in order
        // keeps the list in step.
        QVERIFY(edit.before == shown);
        QVERIFY(list.apply(edit));
        shown = edit.after;
    }
    // The last edit ends in the index file's present state.
    QVERIFY(shown == FileState::of(index));
    CertificateListModel reread;
    reread.load(index);
    // The list updated edit by edit shows the same rows as a fresh load of the file.
    QCOMPARE(rowTexts(list), rowTexts(reread));
    // Taking the edits empties the queue.
    QVERIFY(a.ca.takeDatabaseEdits().isEmpty());
}

#include "tst_certificateauthority.moc"
