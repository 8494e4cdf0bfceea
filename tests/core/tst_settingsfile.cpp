// Reading and writing single key lines of the settings and configuration files.
#include "core/Failure.h"
#include "core/config/SettingsFile.h"
#include "support/TestFolder.h"

#include <QTest>

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void readsTheLastMatchingKeyLine_data();
    void readsTheLastMatchingKeyLine();
    void failsOnAMatchingLineWithoutEqualSign();
    void readsTheValueAsAFormShowsIt_data();
    void readsTheValueAsAFormShowsIt();
    void writeReplacesEveryMatchAndKeepsTheRest();
    void writeNeverAddsAKey();
    void writeKeepsOtherLinesByteForByte();
    void writeOfAnEmptyValueKeepsTheBlank();
    void lineWithoutEqualSignIsReplacedOnWrite();
    void missingFileFailsAndCreatesNothing();
    void failedWriteLeavesTheFileWhole();
    void readOnlyFileIsRefusedAndUnchanged();
};

void TestSettingsFile::readsTheLastMatchingKeyLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // Every matching line is read and the later one wins; CRLF line ends are stripped from the
    // value.
    QTest::newRow("two lines, the later wins") << QByteArray("openssl_root = C:\\A\r\nopenssl_root = C:\\B\r\n")
                                               << QStringLiteral("C:\\B");
    QTest::newRow("comment is skipped") << QByteArray("openssl_root = /a\r\n#openssl_root = /x\r\n")
                                        << QStringLiteral("/a");
    QTest::newRow("no blanks") << QByteArray("openssl_root=/usr\r\n") << QStringLiteral("/usr");
    // Spaces around the key, the equal sign and the value are trimmed.
    QTest::newRow("runs of blanks") << QByteArray("   openssl_root    =    /usr   \r\n") << QStringLiteral("/usr");
    // value() stops at the next "=", unlike formValue(), which keeps the equal signs.
    QTest::newRow("value cut at the next =") << QByteArray("openssl_root = a=b\r\n") << QStringLiteral("a");
    // Keys match case-sensitively, so an upper-case key counts as missing.
    QTest::newRow("case counts") << QByteArray("OPENSSL_ROOT = /x\r\n") << QString();
    // A leading tab is not skipped like leading spaces, so this line does not match the key.
    QTest::newRow("a tab before the key") << QByteArray("\topenssl_root = /x\r\n") << QString();
    QTest::newRow("missing key") << QByteArray("other = 1\r\n") << QString();
    // An empty value reads as an empty QString, the same as a missing key.
    QTest::newRow("empty value") << QByteArray("openssl_root =\r\n") << QString();
    QTest::newRow("LF line ends") << QByteArray("openssl_root = /opt/ssl\n") << QStringLiteral("/opt/ssl");
    // Sections are ignored: the key is found in any of them, and the last one still wins.
    QTest::newRow("in any section") << QByteArray("[ one ]\r\nopenssl_root = /1\r\n[ two ]\r\nopenssl_root = /2\r\n")
                                    << QStringLiteral("/2");
    QTest::newRow("blank inside the value stays") << QByteArray("openssl_root = /my ssl\r\n")
                                                   << QStringLiteral("/my ssl");
}

void TestSettingsFile::readsTheLastMatchingKeyLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), content);
    QCOMPARE(SettingsFile::value(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root")), expected);
}

void TestSettingsFile::failsOnAMatchingLineWithoutEqualSign()
{
    TestFolder folder(TestFolder::Content::Empty);
    // A line holding the key but no "=" makes value() throw a Failure rather than return an empty
    // value.
    folder.write(QStringLiteral("s.conf"), "openssl_root\r\n");
    QVERIFY_THROWS_EXCEPTION(Failure,
        SettingsFile::value(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root")));
}

void TestSettingsFile::readsTheValueAsAFormShowsIt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("equal signs stay") << QByteArray("URI.1 =  http://x/crl?a=1&b=2 \r\n")
                                      << QStringLiteral("http://x/crl?a=1&b=2");
    // formValue undoes the backslash escapes, so "\$" and "\#" read as "$" and "#".
    QTest::newRow("escapes undone") << QByteArray("URI.1 = http://x/\\$a\\#b\r\n") << QStringLiteral("http://x/$a#b");
    QTest::newRow("the later line wins") << QByteArray("URI.1 = a\r\n[ s ]\r\nURI.1 = b\r\n") << QStringLiteral("b");
    QTest::newRow("missing key") << QByteArray("#URI.1 = a\r\n") << QString();
}

void TestSettingsFile::readsTheValueAsAFormShowsIt()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), content);
    QCOMPARE(SettingsFile::formValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("URI.1")), expected);
}

// Every matching line is rewritten as "key = value" with CRLF, including the last line, which had
// no line end; commented and other lines stay as they were, and no s.conf.old is left behind.
void TestSettingsFile::writeReplacesEveryMatchAndKeepsTheRest()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"),
        "# settings\r\n\r\nopenssl_root = C:\\A\r\n#openssl_root = C:\\X\r\n  other =  1 \r\nopenssl_root=C:\\B");
    SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"),
        QStringLiteral("C:\\C"));
    QCOMPARE(folder.read(QStringLiteral("s.conf")),
        QByteArray("# settings\r\n\r\nopenssl_root = C:\\C\r\n#openssl_root = C:\\X\r\n  other =  1 \r\n"
                   "openssl_root = C:\\C\r\n"));
    QVERIFY(!folder.exists(QStringLiteral("s.conf.old")));
}

// With the key absent nothing is added, but the whole file is still rewritten, so LF line ends
// come back as CRLF.
void TestSettingsFile::writeNeverAddsAKey()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), "a = 1\nb = 2\n");
    SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"),
        QStringLiteral("/usr"));
    QCOMPARE(folder.read(QStringLiteral("s.conf")), QByteArray("a = 1\r\nb = 2\r\n"));
}

// Found by fuzzing: a line that is not UTF-8 (a hand-edited comment in Latin-1) came back with its
// bytes replaced.
void TestSettingsFile::writeKeepsOtherLinesByteForByte()
{
    // Latin-1 bytes, invalid bytes and an embedded NUL in other lines must come back unchanged,
    // while the new value is written as UTF-8.
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"),
        QByteArrayLiteral("# caf\xe9 \xff\xfe\r\nname = Zo\xc3\xab\r\nopenssl_root = /usr\r\nnul = a\0b\r\n"));
    SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"),
        QStringLiteral("/opt/\u00e9"));
    QCOMPARE(folder.read(QStringLiteral("s.conf")),
        QByteArrayLiteral("# caf\xe9 \xff\xfe\r\nname = Zo\xc3\xab\r\nopenssl_root = /opt/\xc3\xa9\r\nnul = a\0b\r\n"));
}

// An empty value still writes the blank after "=", and reading it back gives an empty value.
void TestSettingsFile::writeOfAnEmptyValueKeepsTheBlank()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), "openssl_root = /usr\r\n");
    SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"), QString());
    QCOMPARE(folder.read(QStringLiteral("s.conf")), QByteArray("openssl_root = \r\n"));
    QCOMPARE(SettingsFile::value(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root")), QString());
}

// A matching line without "=" makes value() throw, yet setValue replaces it; the value is written
// as given, its blanks kept, so " /a b " becomes "openssl_root =  /a b ".
void TestSettingsFile::lineWithoutEqualSignIsReplacedOnWrite()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), "  openssl_root  \r\n");
    SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"),
        QStringLiteral(" /a b "));
    QCOMPARE(folder.read(QStringLiteral("s.conf")), QByteArray("openssl_root =  /a b \r\n"));
}

// Reading a missing file throws a Failure whose description names the path and the system's "No
// such file"; writing throws too, and neither the file nor a work file is created.
void TestSettingsFile::missingFileFailsAndCreatesNothing()
{
    TestFolder folder(TestFolder::Content::Empty);
    const QString missing = folder.path(QStringLiteral("missing.conf"));
    try {
        SettingsFile::value(missing, QStringLiteral("openssl_root"));
        QFAIL("reading a missing file must fail");
    } catch (const Failure& failure) {
        QVERIFY(failure.description().contains(missing));
        QVERIFY(failure.description().contains(QStringLiteral("No such file")));
    }
    QVERIFY_THROWS_EXCEPTION(Failure, SettingsFile::setValue(missing, QStringLiteral("openssl_root"),
        QStringLiteral("/x")));
    QVERIFY(!folder.exists(QStringLiteral("missing.conf")));
    QVERIFY(!folder.exists(QStringLiteral("missing.conf.old")));
}

// When the work file s.conf.old cannot be made, setValue throws and the original file keeps its
// bytes.
void TestSettingsFile::failedWriteLeavesTheFileWhole()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), "openssl_root = /usr\r\n");
    // The work file cannot be made: a folder stands at its name.
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("s.conf.old"))));
    QVERIFY_THROWS_EXCEPTION(Failure,
        SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"),
            QStringLiteral("/x")));
    QCOMPARE(folder.read(QStringLiteral("s.conf")), QByteArray("openssl_root = /usr\r\n"));
}

// On a file only its owner may read, setValue throws a Failure and the content stays as it was.
void TestSettingsFile::readOnlyFileIsRefusedAndUnchanged()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("s.conf"), "openssl_root = /usr\r\n");
    QFile::setPermissions(folder.path(QStringLiteral("s.conf")), QFile::ReadOwner);
    QVERIFY_THROWS_EXCEPTION(Failure,
        SettingsFile::setValue(folder.path(QStringLiteral("s.conf")), QStringLiteral("openssl_root"),
            QStringLiteral("/x")));
    QCOMPARE(folder.read(QStringLiteral("s.conf")), QByteArray("openssl_root = /usr\r\n"));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
