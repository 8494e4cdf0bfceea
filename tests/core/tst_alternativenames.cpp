// Alternative names as typed, and the rules of today's clients, without OpenSSL.
#include "core/issuance/AlternativeNames.h"
#include "core/issuance/ClientRules.h"

#include <QTest>

// Checks AlternativeNames parsing and joining, and ClientRules' checks, proposed validity and CA
// expiry warning, all against a fixed moment.
class TestAlternativeNames : public QObject
{
    Q_OBJECT

private slots:
    void recognised_data();
    void recognised();
    void refused_data();
    void refused();
    void clientRules_data();
    void clientRules();
    void proposedValidity_data();
    void proposedValidity();
    void caExpiryWarning();
};

void TestAlternativeNames::recognised_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved"); // AlternativeNames::join
    QTest::addColumn<QStringList>("shown");
    // Blanks alone give no names and an empty saved form.
    QTest::newRow("nothing") << QStringLiteral("  ") << QString() << QStringList {};
    // Commas, blanks and tabs all separate names, and a trailing comma adds nothing. The saved
    // form joins names with ", ".
    QTest::newRow("commas and blanks") << QStringLiteral(" www.example.test,api.example.test  10.1.2.3 ,\t")
                                       << QStringLiteral("www.example.test, api.example.test, 10.1.2.3")
                                       << QStringList { "DNS:www.example.test", "DNS:api.example.test",
                                                        "IP Address:10.1.2.3" };
    // Host names are lower-cased, and a name repeated in another case is kept once.
    QTest::newRow("upper case, twice") << QStringLiteral("WWW.Example.TEST www.example.test")
                                       << QStringLiteral("www.example.test") << QStringList { "DNS:www.example.test" };
    QTest::newRow("single label") << QStringLiteral("localhost") << QStringLiteral("localhost")
                                  << QStringList { "DNS:localhost" };
    QTest::newRow("wildcard") << QStringLiteral("*.example.test") << QStringLiteral("*.example.test")
                              << QStringList { "DNS:*.example.test" };
    // A non-ASCII host becomes its IDNA A-label.
    QTest::newRow("IDNA") << QStringLiteral("bücher.example") << QStringLiteral("xn--bcher-kva.example")
                          << QStringList { "DNS:xn--bcher-kva.example" };
    // IPv6 addresses are written in their short lower-case form, and brackets around an address
    // are dropped.
    QTest::newRow("IPv6") << QStringLiteral("2001:DB8:0:0:0:0:0:1 [::1]") << QStringLiteral("2001:db8::1, ::1")
                          << QStringList { "IP Address:2001:db8::1", "IP Address:::1" };
    // Only the domain of an e-mail address is converted; the local part keeps its apostrophe and
    // plus sign as typed.
    QTest::newRow("e-mail") << QStringLiteral("o'brien+tls@Bücher.example")
                            << QStringLiteral("o'brien+tls@xn--bcher-kva.example")
                            << QStringList { "email:o'brien+tls@xn--bcher-kva.example" };
    // URIs are kept exactly as typed, including characters such as $, ? and #.
    QTest::newRow("URIs") << QStringLiteral("https://www.example.test/a?b=$c#d urn:uuid:6e8bc430-9c3a-11d9-9669")
                          << QStringLiteral("https://www.example.test/a?b=$c#d, urn:uuid:6e8bc430-9c3a-11d9-9669")
                          << QStringList { "URI:https://www.example.test/a?b=$c#d",
                                           "URI:urn:uuid:6e8bc430-9c3a-11d9-9669" };
}

void TestAlternativeNames::recognised()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QStringList, shown);
    // A successful parse leaves refusal empty.
    const AlternativeNames::Parsed parsed = AlternativeNames::parse(typed);
    QCOMPARE(parsed.refusal, QString());
    QCOMPARE(AlternativeNames::join(parsed.names), saved);
    QStringList names;
    for (const AlternativeName& name : parsed.names)
        names << name.shown();
    QCOMPARE(names, shown);
    // What is saved reads back as the same names.
    QCOMPARE(AlternativeNames::parse(saved).names, parsed.names);
}

void TestAlternativeNames::refused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named"); // the entry the message names
    // Each bad entry follows a good name, so one bad entry must discard the whole parse. The row
    // name is the entry itself. "line\x01" and "break.test" are separate literals because a \x
    // escape would otherwise swallow the following "b" as a hex digit.
    for (const char* entry : { "www.example.test.", "-www.example.test", "www_x.example.test", "*.test", "a.*.test",
                               "w*.example.test", "10.1.2", "10.1.2.300", "010.1.2.3", "fe80::1%eth0", "1:2:3",
                               "a@b@c.test", "@example.test", "a..b@example.test", "http://", "quote\"d.example.test",
                               "line\x01"
                               "break.test",
                               "example.123" })
        QTest::newRow(entry) << QStringLiteral("ok.example.test ") + QString::fromUtf8(entry)
                             << QString::fromUtf8(entry);
}

void TestAlternativeNames::refused()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    const AlternativeNames::Parsed parsed = AlternativeNames::parse(typed);
    // The message quotes only the offending entry, not the whole input.
    QCOMPARE(parsed.refusal,
             QStringLiteral("\"%1\" is not an alternative name. Type host names (www.example.org, *.example.org), IP "
                            "addresses, e-mail addresses or URIs, separated by commas or blanks.")
                 .arg(named));
    QVERIFY(parsed.names.isEmpty());
}

void TestAlternativeNames::clientRules_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("caDaysLeft");
    QTest::addColumn<QStringList>("broken"); // the first words of each rule broken
    // Each expected rule is matched by the opening words of its message, in the order broken()
    // returns them.
    const QString noHost = QStringLiteral("This Server certificate names no host");
    const QString tooLong = QStringLiteral("This Server certificate would be valid for");
    const QString weakKey = QStringLiteral("The key is RSA of");
    const QString outlives = QStringLiteral("The certificate would be valid until");
    QTest::newRow("sound server") << "Server" << 825 << "www.example.test"
                                  << "RSA" << 2048 << 3650 << QStringList {};
    // An IP address counts as a host for a Server certificate.
    QTest::newRow("server, an address only") << "Server" << 397 << "10.1.2.3"
                                             << "EC" << 256 << 3650 << QStringList {};
    // An e-mail address alone names no host.
    QTest::newRow("server, e-mail only") << "Server" << 397 << "a@example.test"
                                         << "RSA" << 2048 << 3650 << QStringList { noHost };
    // 826 days is one over the 825-day limit.
    QTest::newRow("server, 826 days") << "Server" << 826 << "localhost"
                                      << "RSA" << 4096 << 3650 << QStringList { tooLong };
    // An E-mail certificate is held to neither the host rule nor the 825-day limit.
    QTest::newRow("e-mail, no host, long") << "E-mail" << 3000 << "a@example.test"
                                           << "RSA" << 2048 << 3650 << QStringList {};
    QTest::newRow("application, RSA 1024") << "Application" << 365 << ""
                                           << "RSA" << 1024 << 3650 << QStringList { weakKey };
    // Ed25519 comes with 0 bits and breaks no key rule.
    QTest::newRow("Ed25519 has no bits") << "Application" << 365 << ""
                                         << "Ed25519" << 0 << 3650 << QStringList {};
    // 400 days against 399 left on the CA certificate.
    QTest::newRow("outlives the CA") << "E-mail" << 400 << ""
                                     << "RSA" << 2048 << 399 << QStringList { outlives };
    // All four rules fail together and come back in the order host, duration, key, CA end.
    QTest::newRow("all four") << "Server" << 900 << ""
                              << "RSA" << 1024 << 30 << QStringList { noHost, tooLong, weakKey, outlives };
}

void TestAlternativeNames::clientRules()
{
    QFETCH(QString, type);
    QFETCH(int, days);
    QFETCH(QString, names);
    QFETCH(QString, key);
    QFETCH(int, bits);
    QFETCH(int, caDaysLeft);
    QFETCH(QStringList, broken);
    // A fixed moment keeps the dates in the messages the same on every run.
    const QDateTime now(QDate(2026, 12, 13), QTime(6, 0), Qt::UTC);
    // The fields go in this order: type, days, names, key type, bits, CA certificate end, now.
    const QStringList rules = ClientRules::broken(
        { type, days, AlternativeNames::parse(names).names, key, bits, now.addDays(caDaysLeft), now });
    QCOMPARE(rules.size(), broken.size());
    for (int i = 0; i < rules.size(); ++i)
        QVERIFY2(rules.at(i).startsWith(broken.at(i)), qPrintable(rules.at(i)));
    if (broken.size() == 4) {
        // 2026-12-13 plus 900 days is 2029-05-31, and plus 30 days is 2027-01-12, the dates the
        // third message must show.
        QCOMPARE(rules.at(1),
                 QStringLiteral("This Server certificate would be valid for 900 days: Apple's systems refuse a server "
                                "certificate valid for more than 825 days (public CAs are held to 397)."));
        QCOMPARE(rules.at(2),
                 QStringLiteral("The key is RSA of 1024 bits: today's clients refuse RSA keys under 2048 bits."));
        QCOMPARE(rules.at(3),
                 QStringLiteral("The certificate would be valid until 2029-05-31, after the CA certificate ends on "
                                "2027-01-12: clients refuse it once the CA certificate has expired."));
    }
}

void TestAlternativeNames::proposedValidity_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("days");
    // proposed is the number of days ClientRules::proposedValidity should offer for the row.
    QTest::addColumn<qint64>("caSecondsLeft"); // 0: the CA certificate's end unknown
    QTest::addColumn<int>("proposed");
    const qint64 day = 86400;
    // With the CA certificate's end unknown, a Server certificate is cut to 825 days.
    QTest::newRow("Server") << QStringLiteral("Server") << 10957 << qint64(0) << 825;
    QTest::newRow("Server, shorter") << QStringLiteral("Server") << 365 << qint64(0) << 365;
    // E-mail and Application certificates are not cut without a known CA end.
    QTest::newRow("E-mail") << QStringLiteral("E-mail") << 10957 << qint64(0) << 10957;
    QTest::newRow("Application") << QStringLiteral("Application") << 10957 << qint64(0) << 10957;
    // A CA certificate made for ten years a moment ago: the whole days left.
    QTest::newRow("E-mail under a ten-year CA") << QStringLiteral("E-mail") << 10957 << 3650 * day - 5 << 3649;
    // Exactly 400 days left proposes 399: a 400-day certificate issued within the hour would end
    // after the CA certificate.
    QTest::newRow("Server under a CA ending sooner") << QStringLiteral("Server") << 10957 << 400 * day << 399;
    // A request that already fits within the CA's time is kept as asked.
    QTest::newRow("E-mail within the CA's time") << QStringLiteral("E-mail") << 365 << 400 * day << 365;
    // Never fewer than one day, even when the CA certificate ends within the day or has already
    // ended.
    QTest::newRow("CA ending within the day") << QStringLiteral("Application") << 10957 << qint64(2 * 3600) << 1;
    QTest::newRow("CA ended") << QStringLiteral("Application") << 10957 << -day << 1;
}

void TestAlternativeNames::proposedValidity()
{
    QFETCH(QString, type);
    QFETCH(int, days);
    QFETCH(qint64, caSecondsLeft);
    QFETCH(int, proposed);
    const QDateTime now(QDate(2026, 12, 13), QTime(6, 0), Qt::UTC);
    // An invalid QDateTime stands for a CA certificate whose end is unknown.
    const QDateTime caEnd = caSecondsLeft == 0 ? QDateTime() : now.addSecs(caSecondsLeft);
    QCOMPARE(ClientRules::proposedValidity(type, days, caEnd, now), proposed);
    // What is proposed breaks no rule of the CA certificate's end, issued within the hour.
    if (caSecondsLeft > 2 * 3600)
        QVERIFY(now.addSecs(3600).addDays(proposed) <= caEnd);
}

void TestAlternativeNames::caExpiryWarning()
{
    const QDateTime now(QDate(2026, 12, 13), QTime(6, 0), Qt::UTC);
    // A CA certificate with 91 days left, or with an unknown end, gets no warning.
    QCOMPARE(ClientRules::caExpiryWarning(now.addDays(91), now), QString());
    QCOMPARE(ClientRules::caExpiryWarning(QDateTime(), now), QString());
    // Now plus 90 days is 2027-03-13: 90 days is already within the warning.
    QCOMPARE(
        ClientRules::caExpiryWarning(now.addDays(90), now),
        QStringLiteral("The CA certificate expires on 2027-03-13, within 90 days: the certificates it issued will no "
                       "longer be trusted from then on. Plan a new CA certificate."));
    // An end one day in the past gives the expired wording with that date, 2026-12-12.
    QCOMPARE(
        ClientRules::caExpiryWarning(now.addDays(-1), now),
        QStringLiteral("The CA certificate expired on 2026-12-12: the certificates it issued are no longer trusted. "
                       "Create a new CA certificate."));
}

QTEST_GUILESS_MAIN(TestAlternativeNames)
#include "tst_alternativenames.moc"
