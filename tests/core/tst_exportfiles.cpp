// Export names and the copies of the key and request.
#include "core/Failure.h"
#include "core/Session.h"
#include "core/config/SettingsFile.h"
#include "core/operations/ExportFiles.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTest>

// These tests cover how a common name becomes a file name, how the UTF-8 length of a file name is
// capped, and how a file copy replaces its target.
class TestExportFiles : public QObject {
    Q_OBJECT

private slots:
    void exportName_data();
    void exportName();
    void fileNameIsCapped_data();
    void fileNameIsCapped();
    void fileNameNeverPartsASurrogatePair();
    void readExportName_data();
    void readExportName();
    void copyReplacing_data();
    void copyReplacing();
    void failedCopyLeavesTheTarget();
};

// Blanks, control characters and "/" each become one "_", and so does a leading dot. Other dots,
// hyphens, accented letters, "\" and ":" are kept.
void TestExportFiles::exportName_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << QStringLiteral("Sales Office") << QStringLiteral("Sales_Office");
    QTest::newRow("two blanks") << QStringLiteral("A  B") << QStringLiteral("A__B");
    QTest::newRow("accents, dots, hyphens stay") << QStringLiteral("Società-Zoë.it") << QStringLiteral("Società-Zoë.it");
    // "../x" becomes "_._x": the leading dot and the slash are replaced, while the second dot
    // stays.
    QTest::newRow("climbing out") << QStringLiteral("../x") << QStringLiteral("_._x");
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a_b");
    // Only the first dot of ".." is replaced, which leaves "_.".
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("_.");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_");
    QTest::newRow("hidden") << QStringLiteral(".profile") << QStringLiteral("_profile");
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QStringLiteral("a_b");
    // Each control character is replaced one for one. The tab, the LF, DEL and U+0085 give four
    // underscores, two of them at the end.
    QTest::newRow("controls") << QStringLiteral("a\tb\nc\x7f") + QChar(0x85) << QStringLiteral("a_b_c__");
    QTest::newRow("backslash and colon are ordinary here") << QStringLiteral("a\\b:c") << QStringLiteral("a\\b:c");
    QTest::newRow("no common name") << QString() << QString();
}

void TestExportFiles::exportName()
{
    QFETCH(QString, commonName);
    QFETCH(QString, name);
    QCOMPARE(ExportFiles::exportName(commonName), name);
}

// The prefix and ".pem" are kept whole, and only the name is shortened, at character boundaries,
// until the UTF-8 total fits within 255 bytes.
void TestExportFiles::fileNameIsCapped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    const QString prefix = QStringLiteral("private_key_"); // 12 bytes, with ".pem" 16: 239 left for the name
    QTest::newRow("short") << QStringLiteral("Sales_Office") << prefix + QStringLiteral("Sales_Office.pem");
    QTest::newRow("exactly full") << QString(239, QLatin1Char('a')) << prefix + QString(239, QLatin1Char('a')) + QStringLiteral(".pem");
    // A 240-character ASCII name is one byte over, so exactly one character is dropped.
    QTest::newRow("one byte too long") << QString(240, QLatin1Char('a')) << prefix + QString(239, QLatin1Char('a')) + QStringLiteral(".pem");
    // "è" takes two bytes: 119 of them fill 238 bytes, a 120th would need 240.
    QTest::newRow("two-byte letters") << QString(200, QChar(0xE8)) << prefix + QString(119, QChar(0xE8)) + QStringLiteral(".pem");
    // "e" and a combining grave accent (three bytes together) are not parted.
    QString combined;
    for (int i = 0; i < 100; ++i)
        combined += QStringLiteral("e\u0300");
    QString kept;
    for (int i = 0; i < 79; ++i) // 79 * 3 = 237 bytes; one more would make 240
        kept += QStringLiteral("e\u0300");
    QTest::newRow("combining marks") << combined << prefix + kept + QStringLiteral(".pem");
    // U+1F511 takes four UTF-8 bytes and a surrogate pair in QString. 59 of them take 236 bytes,
    // and a 60th would need 240, more than the 239 left.
    QTest::newRow("characters beyond 16 bits") << QString::fromUtf8("\U0001F511").repeated(100)
                                               << prefix + QString::fromUtf8("\U0001F511").repeated(59) + QStringLiteral(".pem");
}

void TestExportFiles::fileNameIsCapped()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    const QString result = ExportFiles::fileName(QStringLiteral("private_key_"), name, QStringLiteral(".pem"));
    QCOMPARE(result, fileName);
    // The cap is checked on its own as well, apart from the exact expected name.
    QVERIFY(result.toUtf8().size() <= 255);
}

// Found by fuzzing: for this text the boundary finder parts surrogate pairs, and the file name came
// out longer than 255 bytes.
void TestExportFiles::fileNameNeverPartsASurrogatePair()
{
    static const unsigned char bytes[] = {
        0xf0, 0x91, 0xf0, 0x9f, 0x91, 0xf0, 0xe1, 0x9f, 0x94, 0xff, 0xff, 0xf0, 0x9f, 0x94, 0x91, 0x9f,
        0x94, 0x91, 0x9f, 0x91, 0x9f, 0x94, 0x91, 0x9f, 0x94, 0x91, 0x94, 0x91, 0x91, 0x9f, 0x94, 0x91,
        0x9f, 0x94, 0x91, 0x91, 0x9f, 0x94, 0x91, 0x91, 0x91, 0x94, 0x91, 0x91, 0x9f, 0x94, 0x91, 0x9f,
        0x94, 0x91, 0x9f, 0x94, 0x91, 0x91, 0x94, 0x91, 0x9f, 0x94, 0x91, 0x91, 0x91, 0x9f, 0x94, 0x91,
        0x91, 0x9f, 0x94, 0x91, 0x94, 0x91, 0x91, 0x9f, 0x94, 0x91, 0x9f, 0x94, 0x91, 0x9f, 0x94, 0x91,
        0x91, 0x9f, 0x94, 0x91, 0x91
    };
    // The name comes from exportName, as it would in use. For each prefix, the result must fit the
    // cap, must be a leading part of the name (only the end is cut), and must not end on a high
    // surrogate.
    const QString name = ExportFiles::exportName(QString::fromUtf8(reinterpret_cast<const char*>(bytes), sizeof bytes));
    for (const char* prefix : { "private_key_", "request_", "email_keys_" }) {
        const QString result = ExportFiles::fileName(QLatin1String(prefix), name, QStringLiteral(".pem"));
        QVERIFY2(result.toUtf8().size() <= 255, prefix);
        // chopped(4) removes ".pem" and mid removes the prefix, which leaves only the kept part of
        // the name.
        QVERIFY(name.startsWith(result.chopped(4).mid(qstrlen(prefix))));
        // A trailing high surrogate would mean the cut split a pair and left half a character in
        // the name.
        QVERIFY(!result.chopped(4).back().isHighSurrogate());
    }
}

// The name is read from commonName_default in the session's base configuration. The value is
// decoded as UTF-8 and unescaped, and then goes through exportName.
void TestExportFiles::readExportName_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::newRow("common name") << QByteArray("commonName_default = Sales Office\r\n") << QStringLiteral("Sales_Office");
    QTest::newRow("UTF-8") << QByteArray("commonName_default = Zo\xc3\xab M\xc3\xbcller\r\n") << QStringLiteral("Zoë_Müller");
    // A plain commonName line is not the default, so no name is found, and the result is empty
    // rather than an error.
    QTest::newRow("no common name") << QByteArray("commonName = PRESS ENTER\r\n") << QString();
    // The escapes come off before exportName runs. Only the blanks then become "_", while "'", "#"
    // and "=" stay.
    QTest::newRow("written with escapes, read as typed") << QByteArray("commonName_default = O\\'Brien \\# 1 a=b\r\n")
                                                          << QStringLiteral("O'Brien_#_1_a=b");
}

void TestExportFiles::readExportName()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    TestFolder folder;
    folder.write(QStringLiteral("configurations/openssl_base.conf"), "[ req_distinguished_name ]\r\n" + line);
    // The same session is used for both calls. The throw after the file is removed shows that each
    // call reads the file again.
    const Session session(folder.root());
    QCOMPARE(ExportFiles::readExportName(session), name);
    folder.remove(QStringLiteral("configurations/openssl_base.conf"));
    QVERIFY_THROWS_EXCEPTION(Failure, ExportFiles::readExportName(session));
}

// OwnerOnly must give 0600 whatever the source mode. AsSource must give the source's own mode.
void TestExportFiles::copyReplacing_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<bool>("targetExisted");
    QTest::addColumn<int>("mode");
    const int ownerOnly = int(ExportFiles::Access::OwnerOnly);
    const int asSource = int(ExportFiles::Access::AsSource);
    QTest::newRow("key, new file") << ownerOnly << 0644 << false << 0600;
    QTest::newRow("key over a file readable by all") << ownerOnly << 0600 << true << 0600;
    QTest::newRow("request, new file") << asSource << 0644 << false << 0644;
    QTest::newRow("request over an owner-only file") << asSource << 0644 << true << 0644;
}

void TestExportFiles::copyReplacing()
{
    QFETCH(int, access);
    QFETCH(int, sourceMode);
    QFETCH(bool, targetExisted);
    QFETCH(int, mode);
    TestFolder folder;
    folder.write(QStringLiteral("temporary/key.pem"), "new content\n");
    folder.setMode(QStringLiteral("temporary/key.pem"), sourceMode);
    QCOMPARE(folder.mode(QStringLiteral("temporary/key.pem")), sourceMode);
    if (targetExisted) {
        folder.write(QStringLiteral("temporary/copy.pem"), "an older and longer content\n");
        // An existing target gets the opposite mode from the expected one, so a passing row shows
        // the mode was set by the copy, not kept from the old file.
        folder.setMode(QStringLiteral("temporary/copy.pem"), mode == 0600 ? 0644 : 0600);
    }
    // The old target is longer than the new content, so the read check below also shows it was
    // replaced completely and not partly overwritten.
    QVERIFY(ExportFiles::copyReplacing(folder.path(QStringLiteral("temporary/key.pem")),
        folder.path(QStringLiteral("temporary/copy.pem")), ExportFiles::Access(access)));
    QCOMPARE(folder.read(QStringLiteral("temporary/copy.pem")), QByteArray("new content\n"));
    QCOMPARE(folder.mode(QStringLiteral("temporary/copy.pem")), mode);
    // Hidden files are counted too. Exactly two files, source and copy, means no temporary file
    // was left in the folder.
    QCOMPARE(QDir(folder.path(QStringLiteral("temporary"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A missing source makes the copy fail. The call must return false and touch neither the target
// nor the folder.
void TestExportFiles::failedCopyLeavesTheTarget()
{
    TestFolder folder;
    folder.write(QStringLiteral("temporary/copy.pem"), "kept\n");
    // copyReplacing reports this failure through its return value; no exception is expected.
    QVERIFY(!ExportFiles::copyReplacing(folder.path(QStringLiteral("temporary/missing.pem")),
        folder.path(QStringLiteral("temporary/copy.pem")), ExportFiles::Access::OwnerOnly));
    QCOMPARE(folder.read(QStringLiteral("temporary/copy.pem")), QByteArray("kept\n"));
    // Only the old target remains, so the failed copy left no partial or temporary file behind.
    QCOMPARE(QDir(folder.path(QStringLiteral("temporary"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestExportFiles)
#include "tst_exportfiles.moc"
