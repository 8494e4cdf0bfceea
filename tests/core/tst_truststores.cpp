// The CA trusted on this computer, store by store, on real stores made for the test: NSS databases
// made by certutil under a home folder of the test's own, and a JDK whose cacerts is a copy of the
// machine's, changed by the real keytool. Which stores only root may change is decided for the user id
// given, so the refusal of another user is proved without another user.
#include "core/operations/TrustStores.h"
#include "core/trust/TrustAnchor.h"
#include "support/TestAuthority.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace
{

using TrustStore::Kind;
using TrustStore::State;
using Result = TrustStores::StoreResult::Result;

// Empty when certutil is not on PATH, which nssDatabases uses to skip.
QString certutil()
{
    return QStandardPaths::findExecutable(QStringLiteral("certutil"));
}

// `input` is fed to the program. A nonzero status aborts the run with what the program wrote to
// stderr.
QByteArray runOrFail(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    int status = -1;
    QString said;
    const QByteArray output = runProgram(program, arguments, {}, &status, input, &said);
    if (status != 0)
        qFatal("%s failed: %s", qPrintable(program), qPrintable(said));
    return output;
}

void makeNssDatabase(const QString& folder)
{
    // The folder is created first; certutil -N then makes an SQLite ("sql:") database in it with
    // an empty password.
    QDir().mkpath(folder);
    runOrFail(certutil(),
              { QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + folder,
                QStringLiteral("--empty-password") });
}

void addToNss(const QString& folder, const QString& nickname, const QString& certificate)
{
    // The trust flags "C,," trust the certificate as a CA for TLS only, not for mail or code
    // signing.
    runOrFail(certutil(),
              { QStringLiteral("-A"), QStringLiteral("-d"), QStringLiteral("sql:") + folder, QStringLiteral("-n"),
                nickname, QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"), certificate });
}

// certutil -L's table: each nickname with its trust flags.
QString nssTable(const QString& folder)
{
    return QString::fromUtf8(
        runOrFail(certutil(), { QStringLiteral("-L"), QStringLiteral("-d"), QStringLiteral("sql:") + folder }));
}

// A self-signed CA certificate made with openssl alone; its path.
QString otherCa(const QString& folder, const QString& name)
{
    // The key goes beside the certificate, and the subject is just CN=`name`.
    const QString certificate = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
    runOrFail(systemOpenSsl(),
              { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), folder + QLatin1Char('/') + name + QStringLiteral(".key"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-days"), QStringLiteral("30"),
                QStringLiteral("-out"), certificate });
    return certificate;
}

// A JDK of the test's own under `jvmFolder`: the machine's keytool, and a copy of the machine's cacerts.
// Its cacerts' path; "" when no JDK is installed.
QString makeJdk(const QString& jvmFolder)
{
    // canonicalFilePath follows symlinks from PATH to the real JDK, so ../lib/security/cacerts is
    // found beside the real binary. It is empty when keytool is not found.
    const QString keytool = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("keytool"))).canonicalFilePath();
    if (keytool.isEmpty())
        return {};
    const QString machineStore
        = QFileInfo(QFileInfo(keytool).dir().filePath(QStringLiteral("../lib/security/cacerts"))).canonicalFilePath();
    const QString jdk = jvmFolder + QStringLiteral("/test-jdk");
    QDir().mkpath(jdk + QStringLiteral("/bin"));
    QDir().mkpath(jdk + QStringLiteral("/lib/security"));
    const QString store = jdk + QStringLiteral("/lib/security/cacerts");
    // keytool is linked, so it runs from the real JDK, while cacerts is copied, so the machine's
    // own store is never written.
    if (!QFile::link(keytool, jdk + QStringLiteral("/bin/keytool")) || !QFile::copy(machineStore, store))
        return {};
    return store;
}

// The entries of a Java store: "alias fingerprint" lines, sorted.
QStringList javaEntries(const QString& store)
{
    // keytool -list prints an entry line starting with the alias and a comma, followed by a
    // "Certificate fingerprint" line; changeit is the password of the copied store.
    const QStringList lines = QString::fromUtf8(runOrFail(QStandardPaths::findExecutable(QStringLiteral("keytool")),
                                                          { QStringLiteral("-list"), QStringLiteral("-keystore"), store,
                                                            QStringLiteral("-storepass"), QStringLiteral("changeit") }))
                                  .split(QLatin1Char('\n'));
    QStringList entries;
    // The loop starts at the second line because each fingerprint line is paired with the line
    // before it.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("Certificate fingerprint")))
            entries << lines.at(i - 1).section(QLatin1Char(','), 0, 0) + QLatin1Char(' ')
                    + lines.at(i).section(QLatin1Char(' '), -1);
    }
    // Sorting makes comparisons independent of the order keytool lists entries in.
    entries.sort();
    return entries;
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList messagesOf(const TrustStores::Report& report)
{
    QStringList messages;
    // Messages come in the report's store order, which the tests compare as lists.
    for (const TrustStores::StoreResult& store : report.stores)
        messages << store.message;
    return messages;
}

QList<std::optional<State>> statesOf(const TrustStores::Survey& survey)
{
    QList<std::optional<State>> states;
    for (const TrustStores::StoreStatus& store : survey.stores)
        states << store.state;
    return states;
}

// Places with nothing but what a test puts there.
TrustStore::Places placesIn(const QString& folder, unsigned userId = 0)
{
    // Home and JVM folders lie under the test's own folder. The user id defaults to 0;
    // onlyRootChangesTheSystemStore passes 1000 to be refused.
    return { folder + QStringLiteral("/home"), {}, folder + QStringLiteral("/jvm"), userId };
}

} // namespace

class TestTrustStores : public QObject
{
    Q_OBJECT
private slots:
    void nssDatabases();
    void javaStoreAndRenewal();
    void onlyRootChangesTheSystemStore();
    void nothingToTrust_data();
    void nothingToTrust();
    void shellQuoted_data();
    void shellQuoted();
};

void TestTrustStores::nssDatabases()
{
    if (certutil().isEmpty())
        QSKIP("certutil is not installed (tools/install-deps.sh installs it)");
    const TestFolder folder;
    TestCa::create(folder);
    TestAuthority authority(folder);
    QTemporaryDir top;
    const TrustStore::Places places = placesIn(top.path());
    const QString chromium = places.home + QStringLiteral("/.pki/nssdb");
    const QString firefox = places.home + QStringLiteral("/.mozilla/firefox/abcd.default-release");
    makeNssDatabase(chromium);
    makeNssDatabase(firefox);
    // This profile folder has no database, and the survey below lists only the two databases.
    QDir().mkpath(places.home + QStringLiteral("/.mozilla/firefox/no-database"));
    // The user put this CA into Firefox by hand, beside another CA.
    addToNss(firefox, QStringLiteral("My home root"), folder.path(QStringLiteral("cacert.pem")));
    addToNss(firefox, QStringLiteral("Another CA"), otherCa(top.path(), QStringLiteral("Another CA")));
    // Both tables are kept to prove that uninstall leaves each database as it was.
    const QString firefoxBefore = nssTable(firefox);
    const QString chromiumBefore = nssTable(chromium);

    const TrustStores::Request request { { Kind::Nss }, places };
    TrustStores::Survey survey = authority.ca.trustSurvey(request);
    QVERIFY(!survey.refusal);
    QCOMPARE(survey.anchorName, QStringLiteral("Example Root CA"));
    // Chromium's database comes first, then the Firefox profile's.
    QCOMPARE(survey.stores.size(), 2);
    QCOMPARE(survey.stores.at(0).store.location, chromium);
    QCOMPARE(survey.stores.at(1).store.location, firefox);
    // Absent in Chromium's database. Present in Firefox's, because the same CA sits there under a
    // nickname given by hand.
    QCOMPARE(statesOf(survey), (QList<std::optional<State>> { State::Absent, State::Present }));

    const QString name = TrustAnchor::of(authority.session).anchor->entryName;
    // The entry name is "tessaro-" followed by 16 lowercase hex digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^tessaro-[0-9a-f]{16}$")).match(name).hasMatch(), qPrintable(name));
    TrustStores::Report report = authority.ca.changeTrust(TrustStores::Action::Install, request);
    // Only Chromium's database gains the entry; the Firefox copy was put there by hand and is not
    // touched.
    QCOMPARE(messagesOf(report),
             (QStringList { QStringLiteral("Installed in the NSS database %1 as %2.").arg(chromium, name),
                            QStringLiteral("Already in the NSS database %1, put there by someone else: left as it is.")
                                .arg(firefox) }));
    QCOMPARE(report.status(), Outcome::Status::Done);
    // Trusted to identify TLS servers, nothing else.
    QVERIFY2(QRegularExpression(QStringLiteral("\n%1 +C,, *\n").arg(name)).match(nssTable(chromium)).hasMatch(),
             qPrintable(nssTable(chromium)));
    QCOMPARE(nssTable(firefox), firefoxBefore);
    // Installed marks an entry put there under Tessaro's name; Present marks the CA found under
    // another name.
    QCOMPARE(statesOf(authority.ca.trustSurvey(request)),
             (QList<std::optional<State>> { State::Installed, State::Present }));
    // Once more: nothing to do.
    report = authority.ca.changeTrust(TrustStores::Action::Install, request);
    QCOMPARE(messagesOf(report).constFirst(),
             QStringLiteral("Already installed in the NSS database %1.").arg(chromium));

    // Uninstall removes only the entry it installed and leaves the hand-made Firefox one.
    report = authority.ca.changeTrust(TrustStores::Action::Uninstall, request);
    QCOMPARE(
        messagesOf(report),
        (QStringList {
            QStringLiteral("Removed %1 from the NSS database %2.").arg(name, chromium),
            QStringLiteral("Left in the NSS database %1: someone else put it there, not Tessaro.").arg(firefox) }));
    QCOMPARE(report.status(), Outcome::Status::Done);
    // Chromium's table is back to its state before install.
    QCOMPARE(nssTable(chromium), chromiumBefore);
    QCOMPARE(nssTable(firefox), firefoxBefore);
}

void TestTrustStores::javaStoreAndRenewal()
{
    const TestFolder folder;
    TestCa::create(folder);
    TestAuthority authority(folder);
    QTemporaryDir top;
    const TrustStore::Places places = placesIn(top.path());
    // The test JDK lies under the places' jvm folder, where the Java store is looked for.
    const QString store = makeJdk(places.jvmFolder);
    if (store.isEmpty())
        QSKIP("no JDK is installed (tools/install-deps.sh installs openjdk-17-jre-headless)");
    // The entries before install, to prove uninstall restores them.
    const QStringList before = javaEntries(store);
    const TrustStores::Request request { { Kind::Java }, places };
    const QString name = TrustAnchor::of(authority.session).anchor->entryName;

    TrustStores::Report report = authority.ca.changeTrust(TrustStores::Action::Install, request);
    QCOMPARE(messagesOf(report),
             QStringList { QStringLiteral("Installed in the Java trust store %1 as %2.").arg(store, name) });
    const QString fingerprint = TrustAnchor::of(authority.session).anchor->fingerprint();
    // The store entry carries the entry name and the CA certificate's fingerprint.
    QVERIFY(javaEntries(store).contains(name + QLatin1Char(' ') + fingerprint));
    QCOMPARE(statesOf(authority.ca.trustSurvey(request)), QList<std::optional<State>> { State::Installed });

    // A renewed CA certificate keeps the entry's name: the older one is replaced, not left beside it.
    QVERIFY(authority.ca.renewCaCertificate(3650).done());
    QCOMPARE(TrustAnchor::of(authority.session).anchor->entryName, name);
    // Outdated: the entry is there under its name but holds the older certificate.
    QCOMPARE(statesOf(authority.ca.trustSurvey(request)), QList<std::optional<State>> { State::Outdated });
    report = authority.ca.changeTrust(TrustStores::Action::Install, request);
    QCOMPARE(report.status(), Outcome::Status::Done);
    const QString renewed = TrustAnchor::of(authority.session).anchor->fingerprint();
    QVERIFY(renewed != fingerprint);
    // Still only one entry more than before: the renewed certificate replaced the older one.
    QCOMPARE(javaEntries(store).size(), before.size() + 1);
    QVERIFY(javaEntries(store).contains(name + QLatin1Char(' ') + renewed));

    report = authority.ca.changeTrust(TrustStores::Action::Uninstall, request);
    QCOMPARE(messagesOf(report),
             QStringList { QStringLiteral("Removed %1 from the Java trust store %2.").arg(name, store) });
    // Uninstall leaves the store with exactly its original entries.
    QCOMPARE(javaEntries(store), before);
}

void TestTrustStores::onlyRootChangesTheSystemStore()
{
    // The system store needs update-ca-certificates, so the test is skipped without it.
    if (!QFileInfo(QStringLiteral("/usr/sbin/update-ca-certificates")).isExecutable())
        QSKIP("update-ca-certificates is not installed (Debian package ca-certificates)");
    const TestFolder folder;
    TestCa::create(folder);
    TestAuthority authority(folder);
    QTemporaryDir top;
    // User id 1000 is not root, so neither store may be changed.
    const TrustStore::Places places = placesIn(top.path(), 1000);
    const QString store = makeJdk(places.jvmFolder);
    if (store.isEmpty())
        QSKIP("no JDK is installed (tools/install-deps.sh installs openjdk-17-jre-headless)");
    // The copy is made writable by its owner alone and readable by everyone.
    QFile(store).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray storeBefore = fileContent(store);
    // The system folder's listing before, to prove nothing was added to it.
    const QStringList localBefore = QDir(QStringLiteral("/usr/local/share/ca-certificates")).entryList();

    const TrustStores::Report report = authority.ca.changeTrust(
        TrustStores::Action::Install, { { Kind::System, Kind::Java }, places, QStringLiteral("/usr/bin/tessaro-cli") });
    QCOMPARE(
        messagesOf(report),
        (QStringList {
            QStringLiteral("Only root can change the system store (/usr/local/share/ca-certificates): "
                           "nothing was changed there."),
            QStringLiteral("Only root can change the Java trust store %1: nothing was changed there.").arg(store) }));
    // The command runs the given program through sudo, with the CA's folder as --workdir and one
    // flag per refused store.
    QCOMPARE(report.rootCommand,
             QStringLiteral("sudo /usr/bin/tessaro-cli --workdir %1 trust install --system --java").arg(folder.root()));
    QCOMPARE(report.status(), Outcome::Status::Refused);
    // The outcome's message is the store messages, one per line, then a blank line, "Run as root:"
    // and the command.
    QCOMPARE(report.outcome().message,
             messagesOf(report).join(QLatin1Char('\n')) + QStringLiteral("\n\nRun as root:\n") + report.rootCommand);
    QCOMPARE(fileContent(store), storeBefore);
    QCOMPARE(QDir(QStringLiteral("/usr/local/share/ca-certificates")).entryList(), localBefore);
}

void TestTrustStores::nothingToTrust_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("message");
    // An empty `kept` writes no file; carequest.pem makes the CA one awaiting its certificate from
    // the parent.
    QTest::newRow("no CA") << ""
                           << "There is no CA certificate to trust: create the CA first.";
    QTest::newRow("awaited from the parent")
        << "carequest.pem"
        << "The CA certificate is awaited from the parent CA: install it first, then its root can be trusted.";
}

void TestTrustStores::nothingToTrust()
{
    QFETCH(QString, kept);
    QFETCH(QString, message);
    const TestFolder folder;
    if (!kept.isEmpty())
        folder.write(kept, "-----BEGIN CERTIFICATE REQUEST-----\n");
    TestAuthority authority(folder);
    QTemporaryDir top;
    // No store kinds are requested; the refusal comes before any store is looked at.
    const TrustStores::Request request { {}, placesIn(top.path()) };
    // The survey carries the refusal, and changeTrust refuses with the same message.
    QCOMPARE(authority.ca.trustSurvey(request).refusal->message, message);
    const TrustStores::Report report = authority.ca.changeTrust(TrustStores::Action::Install, request);
    QCOMPARE(report.outcome().message, message);
    QCOMPARE(report.status(), Outcome::Status::Refused);
}

void TestTrustStores::shellQuoted_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    // A plain path is left as it is. Anything else goes in single quotes, with each embedded quote
    // written as '\'' (close, escaped quote, reopen); the empty string becomes ''.
    QTest::newRow("plain") << "/home/jane/Tessaro"
                           << "/home/jane/Tessaro";
    QTest::newRow("blank") << "/home/jane/My CA"
                           << "'/home/jane/My CA'";
    QTest::newRow("quote and dollar") << "/srv/jane's $CA"
                                      << "'/srv/jane'\\''s $CA'";
    QTest::newRow("empty") << ""
                           << "''";
}

void TestTrustStores::shellQuoted()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(TrustStores::shellQuoted(argument), quoted);
    // The shell reads it back as it was.
    QCOMPARE(QString::fromUtf8(
                 runProgram(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted })),
             argument);
}

QTEST_GUILESS_MAIN(TestTrustStores)
#include "tst_truststores.moc"
