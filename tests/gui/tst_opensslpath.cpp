// The "OpenSSL Path" menu item: the stored directory shown, the new one written as typed.
#include "support/Controls.h"
#include "support/GuiFixture.h"

#include <QAction>
#include <QDir>
#include <QTest>

namespace {
// The OpenSSL settings file, relative to the test folder.
const QString settings = QStringLiteral("configurations/openssl.conf");
// Both the prompt and the error tests compare against this exact text, including its CRLF.
const QString prompt = QStringLiteral("Insert OpenSSL installation directory \r\n(for ex. /usr)");
} // namespace

class TestOpenSslPath : public QObject {
    Q_OBJECT

private slots:
    void asksWithTheStoredDirectory();
    void writesTheAnswerAsTyped_data();
    void writesTheAnswerAsTyped();
    void cancelWritesNothing();
    void settingsWithoutTheKeyStayAsTheyAre();
    void missingSettingsFile();
    void readOnlySettingsFile();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
};

void TestOpenSslPath::asksWithTheStoredDirectory()
{
    GuiFixture f;
    // The stored value has blanks around it, and the default offered must have them trimmed. The
    // line ends in CRLF, and the rewrite keeps that ending and the comment line above it.
    f.folder.write(settings, "# where OpenSSL is\r\nopenssl_root =   /opt/ssl  \r\n");
    f.session.openSslProgram = QStringLiteral("/somewhere/else/bin/openssl");
    f.toolkit.answerInput(QStringLiteral("/usr/local"));
    control<QAction>(f.main, "openSslPathAction")->trigger();

    QCOMPARE(f.toolkit.shown().size(), 1);
    const ScriptedToolkit::Box box = f.toolkit.last();
    QCOMPARE(box.kind, ScriptedToolkit::Kind::Input);
    QCOMPARE(box.text, prompt);
    QCOMPARE(box.title, QStringLiteral("Openssl Dir"));
    QCOMPARE(box.defaultText, QStringLiteral("/opt/ssl"));
    // The program is the one stored when the item was opened; the new directory counts from next time.
    QCOMPARE(f.session.openSslProgram, QStringLiteral("/opt/ssl/bin/openssl"));
    // The line is rewritten as "openssl_root = " followed by the answer, replacing the old
    // spacing. No .old copy is left behind.
    QCOMPARE(f.folder.read(settings), QByteArray("# where OpenSSL is\r\nopenssl_root = /usr/local\r\n"));
    QVERIFY(!f.folder.exists(settings + QStringLiteral(".old")));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

void TestOpenSslPath::writesTheAnswerAsTyped_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("line");
    // The answer is written byte for byte, so its leading blank makes two spaces after "=".
    QTest::newRow("blanks kept") << QStringLiteral(" /opt/my ssl/ ") << QByteArray("openssl_root =  /opt/my ssl/ \r\n");
    QTest::newRow("the default unchanged") << QStringLiteral("/usr") << QByteArray("openssl_root = /usr\r\n");
    QTest::newRow("no check that it exists") << QStringLiteral("/no/such/dir") << QByteArray("openssl_root = /no/such/dir\r\n");
}

void TestOpenSslPath::writesTheAnswerAsTyped()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, line);
    GuiFixture f;
    f.toolkit.answerInput(answer);
    control<QAction>(f.main, "openSslPathAction")->trigger();
    // Only the end of the file is compared, because the fixture writes the rest.
    QVERIFY(f.folder.read(settings).endsWith(line));
    QCOMPARE(f.toolkit.shown().size(), 1);
}

void TestOpenSslPath::cancelWritesNothing()
{
    GuiFixture f;
    f.folder.write(settings, "openssl_root=/usr\n");
    // An empty answer counts as cancel. The file stays byte for byte, while the session program
    // still comes from the stored /usr.
    f.toolkit.answerInput(QString());
    control<QAction>(f.main, "openSslPathAction")->trigger();
    QCOMPARE(f.folder.read(settings), QByteArray("openssl_root=/usr\n"));
    QCOMPARE(f.toolkit.shown().size(), 1);
    QCOMPARE(f.session.openSslProgram, QStringLiteral("/usr/bin/openssl"));
}

void TestOpenSslPath::settingsWithoutTheKeyStayAsTheyAre()
{
    GuiFixture f;
    // With no openssl_root line, the default is empty and the program becomes just "/bin/openssl".
    // The answer is not added to the file.
    f.folder.write(settings, "# nothing here\r\n");
    f.toolkit.answerInput(QStringLiteral("/usr"));
    control<QAction>(f.main, "openSslPathAction")->trigger();
    QCOMPARE(f.toolkit.last().defaultText, QString());
    QCOMPARE(f.session.openSslProgram, QStringLiteral("/bin/openssl"));
    QCOMPARE(f.folder.read(settings), QByteArray("# nothing here\r\n"));
    QCOMPARE(f.toolkit.shown().size(), 1);
}

void TestOpenSslPath::missingSettingsFile()
{
    GuiFixture f;
    // With the file removed, the prompt still opens with an empty default. Writing then fails with
    // the system's reason, and the file is not recreated.
    f.folder.remove(settings);
    f.toolkit.answerInput(QStringLiteral("/usr"));
    control<QAction>(f.main, "openSslPathAction")->trigger();
    QCOMPARE(f.toolkit.shown().first().defaultText, QString());
    QCOMPARE(f.session.openSslProgram, QStringLiteral("/bin/openssl"));
    QCOMPARE(f.toolkit.texts(),
        (QStringList { prompt, QStringLiteral("Cannot open %1: No such file or directory").arg(f.folder.path(settings)) }));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(!f.folder.exists(settings));
}

void TestOpenSslPath::readOnlySettingsFile()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(settings);
    // Leaves only owner read permission, so writing the answer must fail with the read-only
    // message and leave the contents as before.
    QFile::setPermissions(f.folder.path(settings), QFile::ReadOwner);
    f.toolkit.answerInput(QStringLiteral("/opt"));
    control<QAction>(f.main, "openSslPathAction")->trigger();
    QCOMPARE(f.toolkit.texts(),
        (QStringList { prompt, QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(settings)) }));
    QCOMPARE(f.folder.read(settings), before);
}

// A line break would add a line to the settings file.
void TestOpenSslPath::controlCharactersRefused_data()
{
    QTest::addColumn<QString>("answer");
    // Each row's answer holds one control character, here in the middle, at the end, or as a NUL.
    QTest::newRow("line feed and a line") << QStringLiteral("/usr\nopenssl_root = /tmp/evil");
    QTest::newRow("carriage return") << QStringLiteral("/usr\r");
    QTest::newRow("tab") << QStringLiteral("/usr\t");
    QTest::newRow("NUL") << QStringLiteral("/usr") + QChar(0) + QStringLiteral("x");
}

void TestOpenSslPath::controlCharactersRefused()
{
    QFETCH(QString, answer);
    GuiFixture f;
    const QByteArray before = f.folder.read(settings);
    f.toolkit.answerInput(answer);
    control<QAction>(f.main, "openSslPathAction")->trigger();
    // The answer is refused with one error box, styled as an error and titled like the prompt. The
    // file stays unchanged and no .old copy is made.
    QCOMPARE(f.toolkit.texts(),
        (QStringList { prompt, QStringLiteral("The OpenSSL installation directory cannot hold a line break, a tab or "
                                              "another control character: please type it again without one. Nothing "
                                              "was saved.") }));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Openssl Dir"));
    QCOMPARE(f.folder.read(settings), before);
    QVERIFY(!f.folder.exists(settings + QStringLiteral(".old")));
}

QTEST_MAIN(TestOpenSslPath)
#include "tst_opensslpath.moc"
