// Name constraints: the typed lists, what the CA certificate gets, its reading back from a real
// certificate, and the check every issuance makes.
#include "core/issuance/NameConstraints.h"
#include "support/TestFolder.h"

#include <QTest>

namespace
{

// Keeps only the names member of what AlternativeNames::parse returns; anything else the parse
// reports is ignored, so rows must type names it accepts.
QList<AlternativeName> namesOf(const QString& typed)
{
    return AlternativeNames::parse(typed).names;
}

// Parses the permitted and excluded texts separately and hands only their subtrees to
// forCaCertificate, which builds the set the CA certificate is given; any refusal from either
// parse is ignored.
NameConstraintSet setOf(const QString& permitted, const QString& excluded)
{
    return NameConstraints::forCaCertificate(NameConstraints::parse(permitted).subtrees,
                                             NameConstraints::parse(excluded).subtrees);
}

} // namespace

class TestNameConstraints : public QObject
{
    Q_OBJECT
private slots:
    void typedLists_data();
    void typedLists();
    void refusedEntries_data();
    void refusedEntries();
    void addressesClosedUnlessARangeIsPermitted();
    void check_data();
    void check();
    void readFromTheCertificateOpenSslMade();
};

void TestNameConstraints::typedLists_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("domains") << "Example.ORG  sub.example.net"
                             << "example.org, sub.example.net"
                             << "DNS:example.org, DNS:sub.example.net";
    QTest::newRow("ranges") << "192.168.0.0/16,10.1.2.3,2001:DB8::/32"
                            << "192.168.0.0/16, 10.1.2.3/32, 2001:db8::/32"
                            << "IP:192.168.0.0/16, IP:10.1.2.3/32, IP:2001:db8::/32";
    QTest::newRow("mail") << "@example.org @.example.org jane@example.org"
                          << "@example.org, @.example.org, jane@example.org"
                          << "email:example.org, email:.example.org, email:jane@example.org";
    // A domain outside ASCII is saved and shown in the ASCII form given in this row, not as typed.
    QTest::newRow("idna") << "bücher.example"
                          << "xn--bcher-kva.example"
                          << "DNS:xn--bcher-kva.example";
    // Blanks and a lone comma yield no subtrees and no refusal, so both the saved and the shown
    // text are empty.
    QTest::newRow("empty") << " , "
                           << ""
                           << "";
}

void TestNameConstraints::typedLists()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, shown);
    const NameConstraints::Parsed parsed = NameConstraints::parse(typed);
    // An empty refusal means every typed entry was accepted.
    QCOMPARE(parsed.refusal, QString());
    QCOMPARE(NameConstraints::join(parsed.subtrees), saved);
    QStringList shownList;
    for (const NameSubtree& subtree : parsed.subtrees)
        shownList << subtree.shown();
    QCOMPARE(shownList.join(QStringLiteral(", ")), shown);
    // What is saved reads back as the same subtrees.
    QCOMPARE(NameConstraints::parse(saved).subtrees, parsed.subtrees);
}

void TestNameConstraints::refusedEntries_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("entry");
    // Each row's entry is the one token the refusal quotes; in "host bits" the valid example.org
    // before it does not change which token is named.
    QTest::newRow("wildcard") << "*.example.org"
                              << "*.example.org";
    QTest::newRow("host bits") << "example.org 192.168.1.0/16"
                               << "192.168.1.0/16";
    QTest::newRow("prefix too long") << "10.0.0.0/33"
                                     << "10.0.0.0/33";
    QTest::newRow("not an address") << "300.1.1.1"
                                    << "300.1.1.1";
    QTest::newRow("uri") << "https://example.org"
                         << "https://example.org";
    // An entry holding "$" is refused like any other entry that is not a name constraint.
    QTest::newRow("config syntax") << "example.org$x"
                                   << "example.org$x";
    QTest::newRow("bad mail domain") << "@"
                                     << "@";
}

void TestNameConstraints::refusedEntries()
{
    QFETCH(QString, typed);
    QFETCH(QString, entry);
    // The whole message is compared, so any change to its wording must be made here too.
    QCOMPARE(NameConstraints::parse(typed).refusal,
             QStringLiteral("\"%1\" is not a name constraint. Type domains (example.org stands for every name below it "
                            "too), IP ranges (192.168.0.0/16, 2001:db8::/32), e-mail domains (@example.org) or e-mail "
                            "addresses, separated by commas or blanks.")
                 .arg(entry));
}

void TestNameConstraints::addressesClosedUnlessARangeIsPermitted()
{
    // With both lists empty the set is empty, and the address ranges are not closed.
    QVERIFY(setOf({}, {}).isEmpty());
    const NameConstraintSet domains = setOf(QStringLiteral("example.org"), {});
    // Permitting only a domain appends both whole address spaces to excluded, so no IP address can
    // pass.
    QCOMPARE(NameConstraints::join(domains.excluded), QStringLiteral("0.0.0.0/0, ::/0"));
    const NameConstraintSet excludedOnly = setOf({}, QStringLiteral("secret.example.org"));
    // Typed excluded entries come first and the two closing ranges follow them.
    QCOMPARE(NameConstraints::join(excludedOnly.excluded), QStringLiteral("secret.example.org, 0.0.0.0/0, ::/0"));
    const NameConstraintSet withRange = setOf(QStringLiteral("example.org 192.168.0.0/16"), {});
    // Once any address range is permitted, no closing ranges are added.
    QVERIFY(withRange.excluded.isEmpty());
    QCOMPARE(NameConstraints::configurationLines(QStringLiteral("ca_extensions"), domains),
             QByteArray(
                 "\r\n[ ca_extensions ]\r\nnameConstraints = critical, @tessaro_name_constraints\r\n\r\n"
                 "[ tessaro_name_constraints ]\r\npermitted;DNS.1 = example.org\r\nexcluded;IP.2 = 0.0.0.0/0.0.0.0\r\n"
                 "excluded;IP.3 = ::/::\r\n"));
}

void TestNameConstraints::check_data()
{
    QTest::addColumn<QString>("permitted");
    QTest::addColumn<QString>("excluded");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("violation");
    // Permits one domain, one mail domain, one IPv4 range and one IPv6 range, so the address space
    // is not closed in rows that use it.
    const QString home = QStringLiteral("example.org @example.org 192.168.0.0/16 2001:db8::/32");
    // An empty violation means every name passes. This row covers any letter case, subdomains at
    // any depth, a mailbox in the permitted mail domain, and addresses inside both ranges.
    QTest::newRow("inside") << home << "secret.example.org"
                            << "example.org www.EXAMPLE.org a.b.example.org jane@example.org 192.168.7.1 2001:db8::5"
                            << "";
    // Only the failing name is quoted, and the permitted list shows only subtrees of that name's
    // kind; here that is DNS, not the mail or IP entries.
    QTest::newRow("other domain") << home << ""
                                  << "www.example.org www.example.net"
                                  << "The CA's name constraints do not permit DNS:www.example.net (permitted: "
                                     "DNS:example.org).";
    // A domain matches only at a label boundary, so badexample.org is not below example.org.
    QTest::newRow("suffix is no subdomain") << home << ""
                                            << "badexample.org"
                                            << "The CA's name constraints do not permit DNS:badexample.org (permitted: "
                                               "DNS:example.org).";
    QTest::newRow("excluded below") << home << "secret.example.org"
                                    << "x.secret.example.org"
                                    << "The CA's name constraints exclude DNS:x.secret.example.org (excluded: "
                                       "DNS:secret.example.org).";
    // A wildcard is refused when the names it stands for include an excluded subtree.
    QTest::newRow("wildcard over excluded") << home << "secret.example.org"
                                            << "*.example.org"
                                            << "The CA's name constraints exclude DNS:*.example.org (excluded: "
                                               "DNS:secret.example.org).";
    // *.example.org stands for one label below example.org, so it cannot reach
    // a.secret.example.org, two labels down.
    QTest::newRow("wildcard beside excluded") << home << "a.secret.example.org"
                                              << "*.example.org"
                                              << "";
    // Names are quoted with "IP Address:" while subtrees are listed with "IP:", and both IP ranges
    // are listed.
    QTest::newRow("address outside") << home << ""
                                     << "10.0.0.1"
                                     << "The CA's name constraints do not permit IP Address:10.0.0.1 (permitted: "
                                        "IP:192.168.0.0/16, IP:2001:db8::/32).";
    // With only a domain permitted, ::1 falls in the closing ::/0, and only that matching excluded
    // range is listed.
    QTest::newRow("addresses closed") << "example.org"
                                      << ""
                                      << "www.example.org ::1"
                                      << "The CA's name constraints exclude IP Address:::1 (excluded: IP:::/0).";
    QTest::newRow("mail elsewhere") << home << ""
                                    << "jane@example.net"
                                    << "The CA's name constraints do not permit email:jane@example.net (permitted: "
                                       "email:example.org).";
    // "@.example.org" permits mailboxes in domains below example.org.
    QTest::newRow("mail below") << "@.example.org"
                                << ""
                                << "jane@mail.example.org"
                                << "";
    // A full address permits that one mailbox only.
    QTest::newRow("mailbox only") << "jane@example.org"
                                  << ""
                                  << "john@example.org"
                                  << "The CA's name constraints do not permit email:john@example.org (permitted: "
                                     "email:jane@example.org).";
    // No mail subtree is given, so mail addresses are not constrained at all.
    QTest::newRow("kind not constrained") << "example.org"
                                          << ""
                                          << "jane@example.net"
                                          << "";
}

void TestNameConstraints::check()
{
    QFETCH(QString, permitted);
    QFETCH(QString, excluded);
    QFETCH(QString, names);
    QFETCH(QString, violation);
    QCOMPARE(NameConstraints::violation(setOf(permitted, excluded), namesOf(names)), violation);
}

void TestNameConstraints::readFromTheCertificateOpenSslMade()
{
    // The lines Tessaro gives OpenSSL make the extension it reads back, subtree for subtree.
    TestFolder folder(TestFolder::Content::Empty);
    // Permitted includes an address range, so no closing ranges are added and excluded holds only
    // x.example.org.
    const NameConstraintSet written
        = setOf(QStringLiteral("example.org @example.org jane@example.net 10.0.0.0/8 2001:db8::/32"),
                QStringLiteral("x.example.org"));
    // The appended lines open a section named ext, the section x509_extensions points to, so the
    // name constraints go into the self-signed certificate.
    folder.write(
        QStringLiteral("ca.conf"),
        QByteArray("[ req ]\ndistinguished_name = dn\nx509_extensions = ext\nprompt = no\n[ dn ]\nCN = Test Root\n"
                   "[ ext ]\nbasicConstraints = critical, CA:true\n")
            + NameConstraints::configurationLines(QStringLiteral("ext"), written));
    int status = -1;
    QString errors;
    // Makes a self-signed CA certificate with a new unencrypted P-256 key in the test folder,
    // using the configuration written above.
    runProgram(systemOpenSsl(),
               { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                 QStringLiteral("-config"), QStringLiteral("ca.conf") },
               folder.root(), &status, {}, &errors);
    // On failure, OpenSSL's error output becomes the test message.
    QVERIFY2(status == 0, qPrintable(errors));
    const NameConstraintSet read = NameConstraints::ofCertificateFile(folder.path(QStringLiteral("ca.pem")));
    // Equality subtree for subtree shows that reading the certificate restores both the order and
    // the form of what was written.
    QCOMPARE(read.permitted, written.permitted);
    QCOMPARE(read.excluded, written.excluded);
    const QByteArray text
        = runProgram(systemOpenSsl(),
                     { QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("ca.pem"),
                       QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("nameConstraints") },
                     folder.root());
    // OpenSSL's own text shows the extension marked critical, as configurationLines asks.
    QVERIFY2(text.contains("X509v3 Name Constraints: critical"), text.constData());
    // A certificate without the extension has none.
    QVERIFY(NameConstraints::ofCertificate(folder.read(QStringLiteral("ca.key"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestNameConstraints)
#include "tst_nameconstraints.moc"
