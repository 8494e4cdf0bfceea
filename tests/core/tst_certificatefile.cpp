// What the viewer shows of a certificate or a revocation list, read with the real openssl.
#include "core/Session.h"
#include "core/database/CertificateFile.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QTest>

using CertificateFile::Kind;

namespace {
// Runs the system openssl in the folder's root and returns its standard output decoded as UTF-8,
// giving the reference text that the tests compare describe() against. Any nonzero exit stops the
// whole test run through qFatal rather than failing one check.
QString opensslOutput(const TestFolder& folder, const QStringList& arguments)
{
    // Starts at -1 so that, if runProgram leaves the code unset, the call still counts as failed.
    int exitCode = -1;
    const QByteArray output = runProgram(systemOpenSsl(), arguments, folder.root(), &exitCode);
    if (exitCode != 0)
        qFatal("openssl %s failed", qPrintable(arguments.join(QLatin1Char(' '))));
    return QString::fromUtf8(output);
}

// The lines of a summary that begin with `label` and ": ", without the label.
QString summaryValue(const QString& summary, const QString& label)
{
    // Splits on LF and returns the first matching line only. For "Serial number: 1A2B" and the
    // label "Serial number", mid(13 + 2) gives "1A2B".
    for (const QString& line : summary.split(QLatin1Char('\n'))) {
        if (line.startsWith(label + QLatin1String(": ")))
            return line.mid(label.size() + 2);
    }
    // No real value looks like this marker, so a missing label fails QCOMPARE with a readable
    // message instead of matching an empty expectation.
    return QStringLiteral("<no such line>");
}
} // namespace

class TestCertificateFile : public QObject {
    Q_OBJECT

private slots:
    void caCertificate();
    void issuedCertificateWithUtf8Subject();
    void revocationList();
    void missingFile();
    void fileThatIsNotACertificate();
};

// Describes the self-signed root that TestCa creates and checks each summary line against the same
// certificate as openssl itself reads it.
void TestCertificateFile::caCertificate()
{
    TestFolder folder;
    TestCa::create(folder);
    Session session(folder.root());
    // describe() runs the openssl program set on the session, so it is set before the call.
    session.openSslProgram = systemOpenSsl();
    const auto description = CertificateFile::describe(session, QStringLiteral("cacert.pem"), Kind::Certificate);
    QVERIFY2(description.problem.isEmpty(), qPrintable(description.problem));
    QVERIFY(!description.missing);
    QCOMPARE(description.path, folder.path(QStringLiteral("cacert.pem")));
    const QString subject = QStringLiteral(
        "C=GB, O=Example, OU=Root Certification Authority, CN=Example Root CA, emailAddress=ca@example.com");
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Subject")), subject);
    // The root signs itself, so its issuer is the same name as its subject.
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Issuer")), subject);
    const QString serial = opensslOutput(folder, { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem"),
                                                     QStringLiteral("-noout"), QStringLiteral("-serial") });
    // openssl -serial prints "serial=" before the number and ends with LF, so the summary value is
    // wrapped the same way and the two outputs are compared whole.
    QCOMPARE(QStringLiteral("serial=") + summaryValue(description.summary, QStringLiteral("Serial number")) + QLatin1Char('\n'),
        serial);
    const QString fingerprint
        = opensslOutput(folder, { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem"),
                                    QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256") });
    // Everything after the first '=' of openssl's fingerprint line, with the trailing LF trimmed,
    // is the colon-separated hash that the summary must show.
    QCOMPARE(summaryValue(description.summary, QStringLiteral("SHA-256 fingerprint")),
        fingerprint.section(QLatin1Char('='), 1).trimmed());
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Key usage")),
        QStringLiteral("Certificate Sign, CRL Sign (critical)"));
    // Only the start is fixed here, so the root may list more extended usages after server
    // authentication.
    QVERIFY(summaryValue(description.summary, QStringLiteral("Extended key usage")).startsWith(QStringLiteral("TLS Web Server Authentication")));
    QVERIFY(summaryValue(description.summary, QStringLiteral("Valid from")).endsWith(QStringLiteral(" GMT")));
    QVERIFY(summaryValue(description.summary, QStringLiteral("Valid until")).endsWith(QStringLiteral(" GMT")));
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Alternative names")), QStringLiteral("(none)"));
    // The nine labels read above are all the summary holds, and any extra non-empty line would
    // change this count.
    QCOMPARE(description.summary.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 9);
    // The dump must be exactly what openssl prints with these name options. Turning off -esc_msb
    // keeps bytes above 127 unescaped.
    QCOMPARE(description.dump,
        opensslOutput(folder, { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("cacert.pem"),
                                  QStringLiteral("-noout"), QStringLiteral("-nameopt"), QStringLiteral("oneline,-esc_msb"),
                                  QStringLiteral("-text") }));
}

// A certificate that the test CA issues for a subject with non-ASCII characters must show them as
// characters in both the summary and the dump.
void TestCertificateFile::issuedCertificateWithUtf8Subject()
{
    TestFolder folder;
    TestCa::create(folder);
    // issue() returns the new certificate's serial, which is also the name of its file under
    // certificates/.
    const QString serial = TestCa::issue(folder, QStringLiteral("Zoë Società"));
    Session session(folder.root());
    session.openSslProgram = systemOpenSsl();
    const auto description
        = CertificateFile::describe(session, QStringLiteral("certificates/%1.pem").arg(serial), Kind::Certificate);
    QVERIFY2(description.problem.isEmpty(), qPrintable(description.problem));
    QVERIFY(summaryValue(description.summary, QStringLiteral("Subject")).contains(QStringLiteral("CN=Zoë Società")));
    // The summary's serial is compared as text with the serial that issue() returned.
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Serial number")), serial);
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Key usage")),
        QStringLiteral("Digital Signature, Non Repudiation, Key Encipherment, Data Encipherment"));
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Extended key usage")),
        QStringLiteral("TLS Web Server Authentication"));
    QVERIFY(description.dump.startsWith(QStringLiteral("Certificate:\n")));
    // The full dump shows the name as typed too, not as escaped bytes.
    QVERIFY(description.dump.contains(QStringLiteral("CN = Zoë Società")));
}

// Revokes two issued certificates, writes a revocation list with openssl ca, and checks what
// describe() reads from that list.
void TestCertificateFile::revocationList()
{
    TestFolder folder;
    TestCa::create(folder);
    const QString first = TestCa::issue(folder, QStringLiteral("one"));
    const QString second = TestCa::issue(folder, QStringLiteral("two"));
    TestCa::revoke(folder, first);
    TestCa::revoke(folder, second);
    // The CA key's passphrase is passed on standard input. The exit code is not read, so a failed
    // run is only seen through the checks on the description below.
    runProgram(systemOpenSsl(),
        { QStringLiteral("ca"), QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_ca.conf"), QStringLiteral("-gencrl"), QStringLiteral("-out"),
            QStringLiteral("revocationslist.crl") },
        folder.root(), nullptr, "ca secret\n");
    Session session(folder.root());
    session.openSslProgram = systemOpenSsl();
    const auto description = CertificateFile::describe(session, QStringLiteral("revocationslist.crl"), Kind::RevocationList);
    QVERIFY2(description.problem.isEmpty(), qPrintable(description.problem));
    QVERIFY(summaryValue(description.summary, QStringLiteral("Issuer")).contains(QStringLiteral("CN=Example Root CA")));
    QVERIFY(summaryValue(description.summary, QStringLiteral("Last update")).endsWith(QStringLiteral(" GMT")));
    QVERIFY(summaryValue(description.summary, QStringLiteral("Next update")).endsWith(QStringLiteral(" GMT")));
    // Both serials appear in the order they were revoked, joined by a comma and a space.
    QCOMPARE(summaryValue(description.summary, QStringLiteral("Revoked serials")), first + QStringLiteral(", ") + second);
    QVERIFY(description.dump.startsWith(QStringLiteral("Certificate Revocation List (CRL):")));
    // An empty list says so.
    QCOMPARE(summaryValue(CertificateFile::revocationListSummary({}, QStringLiteral("No Revoked Certificates.\n")),
                 QStringLiteral("Revoked serials")),
        QStringLiteral("(none)"));
}

// With no file at the given name, each kind reports the file as missing, gives the full path it
// looked at, and has no summary or dump.
void TestCertificateFile::missingFile()
{
    TestFolder folder;
    Session session(folder.root());
    session.openSslProgram = systemOpenSsl();
    for (Kind kind : { Kind::Certificate, Kind::RevocationList }) {
        const auto description = CertificateFile::describe(session, QStringLiteral("cacert.pem"), kind);
        QVERIFY(description.missing);
        QCOMPARE(description.path, folder.path(QStringLiteral("cacert.pem")));
        QVERIFY(description.summary.isEmpty());
        QVERIFY(description.dump.isEmpty());
    }
}

// A file that exists but holds plain text must be reported as unreadable, with wording that
// depends on the kind asked for.
void TestCertificateFile::fileThatIsNotACertificate()
{
    TestFolder folder;
    folder.write(QStringLiteral("cacert.pem"), "not a certificate\n");
    Session session(folder.root());
    session.openSslProgram = systemOpenSsl();
    // This is not const, since it is reassigned below for the other kind.
    auto description = CertificateFile::describe(session, QStringLiteral("cacert.pem"), Kind::Certificate);
    QVERIFY(!description.missing);
    QVERIFY2(description.problem.startsWith(QStringLiteral("OpenSSL cannot read this file as a certificate.\n\n")),
        qPrintable(description.problem));
    // The fixed opening is 49 characters long, so this requires at least 12 more characters from
    // openssl's error output.
    QVERIFY(description.problem.size() > 60); // OpenSSL's own words follow
    // The same file read as the other kind gets that kind's wording.
    description = CertificateFile::describe(session, QStringLiteral("cacert.pem"), Kind::RevocationList);
    QVERIFY(description.problem.startsWith(QStringLiteral("OpenSSL cannot read this file as a revocation list.\n\n")));
}

// Builds main() with a core application only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCertificateFile)
#include "tst_certificatefile.moc"
