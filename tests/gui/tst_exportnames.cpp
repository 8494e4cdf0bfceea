// Export names made from hostile common names: every file the exports write lands in the temporary
// folder under a name of at most 255 bytes, and nothing else changes, inside or outside the working
// folder.
#include "support/Controls.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "core/config/SettingsFile.h"
#include "support/TestCa.h"
#include "support/TestFolder.h"
#include "support/ScriptedToolkit.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

// A working folder "ca" inside a sandbox folder, so that a write beside the working folder shows too.
struct SandboxFixture {
    SandboxFixture()
        : root(sandbox.path(QStringLiteral("ca")))
        , session(root)
        , main(toolkit, session)
    {
    }

    TestFolder sandbox { TestFolder::Content::Empty };
    QString root;
    Session session;
    ScriptedToolkit toolkit;
    MainWindow main;
};

// What a tree holds: each entry's path below the root, with its kind, mode, and content (or target).
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        QByteArray description = QByteArray::number(info.st_mode, 8);
        if (S_ISLNK(info.st_mode)) {
            description += " -> " + QFile::encodeName(QFileInfo(path).symLinkTarget());
        } else if (S_ISREG(info.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            description += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        entries.insert(QDir(root).relativeFilePath(path), description);
    }
    return entries;
}

// The paths that differ between two snapshots (added, removed or changed).
QStringList changes(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.append(it.key());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed.append(it.key());
    }
    // The journal records the exports (tst_journal).
    changed.removeAll(QStringLiteral("ca/journal.jsonl"));
    changed.removeAll(QStringLiteral("ca/journal.head"));
    changed.sort();
    return changed;
}

const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91"); // four bytes in UTF-8

} // namespace

class TestExportNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileCommonNames_data();
    void hostileCommonNames();
    void duplicateNamesReplaceTheEarlierFiles();
    void linksAtTheTargetNamesAreReplacedNotFollowed();

private:
    // Lays out the sandbox's working folder with the supplied files and a copy of the CA, its last
    // key, request and certificate; the main window started on it with the CA key password.
    void prepare(SandboxFixture& f);
    void setCommonName(SandboxFixture& f, const QString& commonName);
    // Both exports, confirmed.
    void exportBoth(SandboxFixture& f);

    TestFolder m_ca;
};

void TestExportNames::initTestCase()
{
    TestCa::create(m_ca);
    TestCa::issue(m_ca, QStringLiteral("mail"));
}

void TestExportNames::prepare(SandboxFixture& f)
{
    QDirIterator it(m_ca.root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(m_ca.root()).relativeFilePath(path);
        f.sandbox.write(QStringLiteral("ca/") + relative, m_ca.read(relative));
    }
    f.sandbox.setMode(QStringLiteral("ca/private"), 0700);
    f.sandbox.setMode(QStringLiteral("ca/temporary"), 0700);
    f.session.openSslProgram = systemOpenSsl();
    f.session.caPassword = QStringLiteral("ca secret");
    f.main.reloadCertificateList();
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.main.show();
}

void TestExportNames::setCommonName(SandboxFixture& f, const QString& commonName)
{
    SettingsFile::setValue(f.session.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("commonName_default"), commonName);
}

void TestExportNames::exportBoth(SandboxFixture& f)
{
    f.toolkit.answerButton(MsgBox::Ok);
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    f.toolkit.answerPassword(QStringLiteral("pw"));
    f.toolkit.answerPassword(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
}

void TestExportNames::hostileCommonNames_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("name"); // the export name in the three file names
    // Where a file name would pass 255 bytes, the name is cut to fit: the names of the request and the
    // PKCS#12 file (empty: as `name`).
    QTest::addColumn<QString>("requestName");
    QTest::addColumn<QString>("p12Name");
    QTest::newRow("climbing out") << QStringLiteral("../x") << QStringLiteral("_._x") << QString() << QString();
    QTest::newRow("climbing far out") << QStringLiteral("../../../../tmp/evil")
                                      << QStringLiteral("_._.._.._.._tmp_evil")
                                      << QString() << QString();
    QTest::newRow("a folder") << QStringLiteral("a/b") << QStringLiteral("a_b") << QString() << QString();
    QTest::newRow("absolute path") << QStringLiteral("/etc/passwd") << QStringLiteral("_etc_passwd") << QString()
                                   << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("_.") << QString() << QString();
    QTest::newRow("an option") << QStringLiteral("-rf") << QStringLiteral("-rf") << QString() << QString();
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QStringLiteral("a_b") << QString()
                         << QString();
    // 64 emoji take 256 bytes: the key copy keeps 59 of them (12 + 236 + 4 bytes), the request 60
    // (8 + 240 + 4) and the PKCS#12 file 60 (11 + 240 + 4 = 255 bytes).
    QTest::newRow("64 emoji") << emoji.repeated(64) << emoji.repeated(59) << emoji.repeated(60) << emoji.repeated(60);
}

void TestExportNames::hostileCommonNames()
{
    QFETCH(QString, commonName);
    QFETCH(QString, name);
    QFETCH(QString, requestName);
    QFETCH(QString, p12Name);
    if (requestName.isEmpty())
        requestName = name;
    if (p12Name.isEmpty())
        p12Name = name;
    SandboxFixture f;
    prepare(f);
    setCommonName(f, commonName);
    const QMap<QString, QByteArray> before = snapshot(f.sandbox.root());
    exportBoth(f);
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The file 'email_keys_%1.p12' has been created in the temporary directory.").arg(p12Name));
    QVERIFY(f.toolkit.unscripted().isEmpty());

    const QStringList changed = changes(before, snapshot(f.sandbox.root()));
    int writesOutsideTemporary = 0;
    for (const QString& path : changed)
        writesOutsideTemporary += !path.startsWith(QLatin1String("ca/temporary/"));
    qInfo("writes outside temporary/: %d", writesOutsideTemporary);
    QCOMPARE(writesOutsideTemporary, 0);
    QCOMPARE(changed,
        (QStringList { QStringLiteral("ca/temporary/email_keys_%1.p12").arg(p12Name),
            QStringLiteral("ca/temporary/private_key_%1.pem").arg(name),
            QStringLiteral("ca/temporary/request_%1.pem").arg(requestName) }));
    for (const QString& path : changed)
        QVERIFY2(QFileInfo(path).fileName().toUtf8().size() <= 255, qPrintable(path));
    QCOMPARE(f.sandbox.read(QStringLiteral("ca/temporary/private_key_%1.pem").arg(name)),
        f.sandbox.read(QStringLiteral("ca/temporary/key.pem")));
}

// Two common names with the same export name, or the same common name twice: the later export replaces
// the earlier files, and there is one file of each name.
void TestExportNames::duplicateNamesReplaceTheEarlierFiles()
{
    SandboxFixture f;
    prepare(f);
    setCommonName(f, QStringLiteral("a/b"));
    exportBoth(f);
    const QByteArray firstP12 = f.sandbox.read(QStringLiteral("ca/temporary/email_keys_a_b.p12"));
    f.sandbox.write(QStringLiteral("ca/temporary/key.pem"), "another key\n");
    setCommonName(f, QStringLiteral("a b"));
    exportBoth(f);
    exportBoth(f);
    QStringList files = QDir(f.session.path(QStringLiteral("temporary"))).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files,
        (QStringList { QStringLiteral("cert.cer"), QStringLiteral("email_keys_a_b.p12"), QStringLiteral("key.pem"),
            QStringLiteral("private_key_a_b.pem"), QStringLiteral("req.pem"), QStringLiteral("request_a_b.pem") }));
    QCOMPARE(f.sandbox.read(QStringLiteral("ca/temporary/private_key_a_b.pem")), QByteArray("another key\n"));
    // The PKCS#12 runs of the second name failed on the new key, which belongs to no certificate; the
    // file of the first run stays whole.
    QCOMPARE(f.toolkit.last().text, QStringLiteral("Errore, Email pkcs12 non generato!"));
    QCOMPARE(f.sandbox.read(QStringLiteral("ca/temporary/email_keys_a_b.p12")), firstP12);
}

// A link standing at an export's name, pointing out of the temporary folder, is replaced by the
// export; what it pointed at stays as it was.
void TestExportNames::linksAtTheTargetNamesAreReplacedNotFollowed()
{
    SandboxFixture f;
    prepare(f);
    f.sandbox.write(QStringLiteral("outside.txt"), "not to be written\n");
    for (const char* name : { "private_key_x.pem", "request_x.pem", "email_keys_x.p12" }) {
        QVERIFY(QFile::link(f.sandbox.path(QStringLiteral("outside.txt")),
            f.session.path(QStringLiteral("temporary/") + QLatin1String(name))));
    }
    setCommonName(f, QStringLiteral("x"));
    const QMap<QString, QByteArray> before = snapshot(f.sandbox.root());
    exportBoth(f);
    QCOMPARE(f.toolkit.last().text,
        QStringLiteral("The file 'email_keys_x.p12' has been created in the temporary directory."));
    QCOMPARE(f.sandbox.read(QStringLiteral("outside.txt")), QByteArray("not to be written\n"));
    for (const char* name : { "private_key_x.pem", "request_x.pem", "email_keys_x.p12" }) {
        const QFileInfo file(f.session.path(QStringLiteral("temporary/") + QLatin1String(name)));
        QVERIFY2(file.isFile() && !file.isSymLink(), name);
    }
    const QStringList changed = changes(before, snapshot(f.sandbox.root()));
    QCOMPARE(changed,
        (QStringList { QStringLiteral("ca/temporary/email_keys_x.p12"),
            QStringLiteral("ca/temporary/private_key_x.pem"), QStringLiteral("ca/temporary/request_x.pem") }));
}

QTEST_MAIN(TestExportNames)
#include "tst_exportnames.moc"
