// Copies of the key and request, and the PKCS#12 export.
#include "support/Controls.h"
#include "core/config/SettingsFile.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {
// Stores the common name as commonName_default in the test folder's base OpenSSL configuration,
// which the export buttons read to build their file names; the "no common name" row passes a null
// QString here.
void setCommonName(const TestFolder& folder, const QString& commonName)
{
    SettingsFile::setValue(folder.path(QStringLiteral("configurations/openssl_base.conf")),
        QStringLiteral("commonName_default"), commonName);
}

// Lists regular and hidden files directly in temporary, leaving out subfolders, and sorts them so
// that tests can compare against a fixed list whatever order the directory returns.
QStringList temporaryFiles(const TestFolder& folder)
{
    QStringList files = QDir(folder.path(QStringLiteral("temporary"))).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Opens a PKCS#12 file with openssl; true when `password` opens it.
bool opens(const TestFolder& folder, const QString& file, const QString& password)
{
    // Starts at -1, which is not 0, so the function returns true only if runProgram stores a zero
    // exit code.
    int exitCode = -1;
    // The password goes to openssl on standard input with a trailing newline, because -passin
    // stdin reads one line; -info with -noout makes openssl only parse and decrypt the file, so
    // the exit code alone shows whether the password opens it.
    runProgram(systemOpenSsl(),
        { QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-in"), file },
        folder.root(), &exitCode, password.toUtf8() + '\n');
    return exitCode == 0;
}

// Expected message texts, compared character for character with what the application shows, so
// they must match its strings exactly, the Italian one included.
const QString aborted = QStringLiteral("Action aborted.");
const QString pkcs12Failed = QStringLiteral("Errore, Email pkcs12 non generato!");
const QString olderSystemsQuestion = QStringLiteral("Must the PKCS#12 file open on older systems (Windows Server 2016, older Android, macOS keychain, Java 8) ?");
} // namespace

// Qt Test runs each private slot as one test, and feeds the rows of a slot ending in _data to the
// slot of the same name; every test builds its own GuiFixture.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    void keyAndRequestCopies_data();
    void keyAndRequestCopies();
    void copiesOverwriteAndStayOwnerOnly();
    void cancelledCopies();
    void copiesWithoutCommonNameOrFiles();
    void pkcs12Export();
    void pkcs12OverAFileReadableByAll();
    void pkcs12Refusals_data();
    void pkcs12Refusals();
    void pkcs12Failure();
};

// As the rows show, blanks and slashes become underscores and a leading dot becomes an underscore
// ("../x" gives "_._x", ".." gives "_."), while accented letters, inner dots and hyphens stay; a
// null common name gives an empty name, so the copies are private_key_.pem and request_.pem.
void TestExport::keyAndRequestCopies_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << QStringLiteral("Sales Office") << QStringLiteral("Sales_Office");
    QTest::newRow("two blanks") << QStringLiteral("A  B") << QStringLiteral("A__B");
    QTest::newRow("accents, dots, hyphens") << QStringLiteral("Società-Zoë.it") << QStringLiteral("Società-Zoë.it");
    QTest::newRow("climbing out") << QStringLiteral("../x") << QStringLiteral("_._x");
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a_b");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("_.");
    QTest::newRow("no common name") << QString() << QString();
}

void TestExport::keyAndRequestCopies()
{
    QFETCH(QString, commonName);
    QFETCH(QString, name);
    GuiFixture f;
    f.main.start();
    f.folder.write(QStringLiteral("temporary/key.pem"), "the key\n");
    // The sources are readable by all, so the mode checks below show what the copy itself sets
    // rather than what it inherits.
    f.folder.setMode(QStringLiteral("temporary/key.pem"), 0644);
    f.folder.write(QStringLiteral("temporary/req.pem"), "the request\n");
    f.folder.setMode(QStringLiteral("temporary/req.pem"), 0644);
    setCommonName(f.folder, commonName);
    // The answer is queued before the click, because the click shows the confirmation box at once
    // and takes the next scripted answer.
    f.toolkit.answerButton(MsgBox::Ok);
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);

    const QString key = QStringLiteral("private_key_") + name + QStringLiteral(".pem");
    const QString request = QStringLiteral("request_") + name + QStringLiteral(".pem");
    // Exactly one text is expected: the confirmation, with its \r\n line break, and no message
    // after the copies.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("A file named '") + key + QStringLiteral("' and a file named '")
                                    + request + QStringLiteral("' will \r\nbe created in the temporary directory.") });
    QCOMPARE(f.toolkit.last().style, MsgBox::OkCancel | MsgBox::Information);
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The originals key.pem and req.pem stay, and each copy is added beside them.
    QCOMPARE(temporaryFiles(f.folder), (QStringList { QStringLiteral("key.pem"), key, QStringLiteral("req.pem"), request }));
    QCOMPARE(f.folder.read(QStringLiteral("temporary/") + key), QByteArray("the key\n"));
    QCOMPARE(f.folder.read(QStringLiteral("temporary/") + request), QByteArray("the request\n"));
    // The key copy is owner-only even though its source was 0644, while the request copy keeps the
    // source's 0644.
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/") + key), 0600);
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/") + request), 0644);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

// Copies made over files already at the target names replace their content, and an older key
// readable by all ends up at 0600, so the mode is set on overwrite as well as on creation.
void TestExport::copiesOverwriteAndStayOwnerOnly()
{
    GuiFixture f;
    f.main.start();
    setCommonName(f.folder, QStringLiteral("Sales Office"));
    f.folder.write(QStringLiteral("temporary/key.pem"), "the new key\n");
    f.folder.write(QStringLiteral("temporary/req.pem"), "the new request\n");
    f.folder.write(QStringLiteral("temporary/private_key_Sales_Office.pem"), "an older key, readable by all\n");
    f.folder.setMode(QStringLiteral("temporary/private_key_Sales_Office.pem"), 0644);
    f.folder.write(QStringLiteral("temporary/request_Sales_Office.pem"), "an older request\n");
    f.toolkit.answerButton(MsgBox::Ok);
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);
    QCOMPARE(f.folder.read(QStringLiteral("temporary/private_key_Sales_Office.pem")), QByteArray("the new key\n"));
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/private_key_Sales_Office.pem")), 0600);
    QCOMPARE(f.folder.read(QStringLiteral("temporary/request_Sales_Office.pem")), QByteArray("the new request\n"));
    QCOMPARE(f.toolkit.shown().size(), 1); // nothing is said after the copies
}

// Cancel leads to a second box, "Action aborted." as an error, and temporary holds only the two
// source files, so no copy was made.
void TestExport::cancelledCopies()
{
    GuiFixture f;
    f.main.start();
    f.folder.write(QStringLiteral("temporary/key.pem"), "the key\n");
    f.folder.write(QStringLiteral("temporary/req.pem"), "the request\n");
    f.toolkit.answerButton(MsgBox::Cancel);
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts().size(), 2);
    QCOMPARE(f.toolkit.last().text, aborted);
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(temporaryFiles(f.folder), (QStringList { QStringLiteral("key.pem"), QStringLiteral("req.pem") }));
}

// The first click has no key or request to copy, yet it shows only the confirmation and writes
// nothing.
void TestExport::copiesWithoutCommonNameOrFiles()
{
    GuiFixture f;
    f.main.start();
    // No key and no request: the copies fail silently.
    f.toolkit.answerButton(MsgBox::Ok);
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.shown().size(), 1);
    QVERIFY(temporaryFiles(f.folder).isEmpty());
    // An unreadable configuration is said with its description.
    f.folder.remove(QStringLiteral("configurations/openssl_base.conf"));
    // Clears the recorded boxes so that the count below covers only the second click.
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(f.main, "saveKeyButton"), Qt::LeftButton);
    // With the configuration gone, the only box is the OkOnly message naming openssl_base.conf, so
    // it comes instead of the confirmation rather than after it.
    QCOMPARE(f.toolkit.shown().size(), 1);
    QVERIFY(f.toolkit.last().text.contains(QStringLiteral("openssl_base.conf")));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
}

// A full PKCS#12 export shows five boxes in this order: confirmation, the older-systems question,
// two password prompts and the success message.
void TestExport::pkcs12Export()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("Mario Rossi"));
    setCommonName(f.folder, QStringLiteral("Mario Rossi"));
    f.startWithPassword();
    // These tests run the PKCS#12 export with the type box on E-mail, and the expected file names
    // start with email_keys_.
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    // The same password twice, for the entry and its confirmation; the answers are taken in the
    // order they were queued.
    f.toolkit.answerPassword(QStringLiteral("export secret"));
    f.toolkit.answerPassword(QStringLiteral("export secret"));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);

    const QList<ScriptedToolkit::Box> boxes = f.toolkit.shown();
    QCOMPARE(boxes.size(), 5);
    QCOMPARE(boxes.at(0).text,
        QStringLiteral("A file named 'email_keys_Mario_Rossi.p12' will \r\nbe created in the temporary directory."));
    QCOMPARE(boxes.at(0).style, MsgBox::OkCancel | MsgBox::Information);
    QCOMPARE(boxes.at(1).text, olderSystemsQuestion);
    QCOMPARE(boxes.at(1).style, MsgBox::YesNo | MsgBox::Question);
    QCOMPARE(boxes.at(1).title, QStringLiteral("PKCS#12 format"));
    QCOMPARE(boxes.at(2).kind, ScriptedToolkit::Kind::Password);
    QCOMPARE(boxes.at(3).kind, ScriptedToolkit::Kind::Password);
    QCOMPARE(boxes.at(4).text, QStringLiteral("The file 'email_keys_Mario_Rossi.p12' has been created in the temporary directory."));
    QCOMPARE(boxes.at(4).style, int(MsgBox::Information));
    QVERIFY(f.toolkit.unscripted().isEmpty());
    QVERIFY(!f.toolkit.busy());

    const QString p12 = QStringLiteral("temporary/email_keys_Mario_Rossi.p12");
    QCOMPARE(f.folder.mode(p12), 0600);
    QVERIFY(opens(f.folder, p12, QStringLiteral("export secret")));
    // The wrong password must fail, which shows that the file is protected by the chosen password
    // and does not open with any password.
    QVERIFY(!opens(f.folder, p12, QStringLiteral("another password")));
}

// An older file readable by all at the PKCS#12 name is replaced: it ends up at 0600 and opens with
// the new password, so its old content is gone.
void TestExport::pkcs12OverAFileReadableByAll()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one"));
    setCommonName(f.folder, QStringLiteral("one"));
    f.folder.write(QStringLiteral("temporary/email_keys_one.p12"), "an older file\n");
    f.folder.setMode(QStringLiteral("temporary/email_keys_one.p12"), 0644);
    f.startWithPassword();
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    f.toolkit.answerPassword(QStringLiteral("pw"));
    f.toolkit.answerPassword(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.folder.mode(QStringLiteral("temporary/email_keys_one.p12")), 0600);
    QVERIFY(opens(f.folder, QStringLiteral("temporary/email_keys_one.p12"), QStringLiteral("pw")));
}

// Each row gives the answer to the confirmation, the password answers to queue, and the text and
// title of the final error box.
void TestExport::pkcs12Refusals_data()
{
    QTest::addColumn<int>("confirmation");
    QTest::addColumn<QList<QVariant>>("passwords"); // a null QVariant is Cancel
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("cancel the confirmation") << int(MsgBox::Cancel) << QList<QVariant> {} << aborted << QStringLiteral("Tessaro");
    QTest::newRow("cancel the first password")
        << int(MsgBox::Ok) << QList<QVariant> { QVariant() } << aborted << QStringLiteral("Tessaro");
    QTest::newRow("cancel the second password") << int(MsgBox::Ok) << QList<QVariant> { QStringLiteral("pw"), QVariant() }
                                                << aborted << QStringLiteral("Tessaro");
    // The passwords differ only in letter case, so the comparison is case-sensitive.
    QTest::newRow("passwords differ")
        << int(MsgBox::Ok) << QList<QVariant> { QStringLiteral("pw"), QStringLiteral("Pw") }
        << QStringLiteral("The two passwords differ: the PKCS#12 file was not created.")
        << QStringLiteral("PKCS#12 export password");
}

void TestExport::pkcs12Refusals()
{
    QFETCH(int, confirmation);
    QFETCH(QList<QVariant>, passwords);
    QFETCH(QString, message);
    QFETCH(QString, title);
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one"));
    setCommonName(f.folder, QStringLiteral("one"));
    f.startWithPassword();
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerButton(confirmation);
    // The older-systems question comes only after Ok, so its No answer is queued only in that
    // case.
    if (confirmation == MsgBox::Ok)
        f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    for (const QVariant& password : passwords)
        f.toolkit.answerPassword(password.isNull() ? std::nullopt : std::optional<QString>(password.toString()));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, message);
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, title);
    // After Ok there are three boxes (confirmation, question, final error) plus one per password
    // prompt; after Cancel there are two (confirmation and "Action aborted."). For "passwords
    // differ" that gives 3 + 2 = 5.
    QCOMPARE(f.toolkit.shown().size(), (confirmation == MsgBox::Ok ? 3 : 2) + passwords.size());
    QVERIFY(!f.folder.exists(QStringLiteral("temporary/email_keys_one.p12")));
    QVERIFY(f.toolkit.unscripted().isEmpty());
    QCOMPARE(f.toolkit.busyCount(), 0); // OpenSSL never ran
}

// Issuing "two" after "one" gives key.pem to "two", while cert.cer is a copy of
// certificates/01.pem, so the key and the certificate do not match and openssl fails.
void TestExport::pkcs12Failure()
{
    GuiFixture f;
    TestCa::create(f.folder);
    TestCa::issue(f.folder, QStringLiteral("one"));
    TestCa::issue(f.folder, QStringLiteral("two")); // key.pem now belongs to "two"
    f.folder.write(QStringLiteral("temporary/cert.cer"), f.folder.read(QStringLiteral("certificates/01.pem")));
    setCommonName(f.folder, QStringLiteral("one"));
    f.startWithPassword();
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.toolkit.answerButton(MsgBox::Ok);
    f.toolkit.answerButton(MsgBox::No); // the file in today's protection
    f.toolkit.answerPassword(QStringLiteral("pw"));
    f.toolkit.answerPassword(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, pkcs12Failed);
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The details must carry openssl's complaint about the private key, and they are printed if
    // the check fails.
    QVERIFY2(f.toolkit.last().details.contains(QStringLiteral("private key")), qPrintable(f.toolkit.last().details));
    // A failed run leaves no PKCS#12 file behind, not even a partial one.
    QVERIFY(!f.folder.exists(QStringLiteral("temporary/email_keys_one.p12")));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
