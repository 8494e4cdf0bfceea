// The "Import a CA" window: File > "Import a CA...", the way chosen, the files named, the import done
// by the core, its outcome said in the main window; a CA there replaced only when the user agrees.
#include "support/Controls.h"
#include "gui/ImportCaDialog.h"
#include "support/AccessibilityCheck.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString password = QStringLiteral("ca secret");
const QString oldPassword = QStringLiteral("old pass");

// Clicks a way on its round mark, as the user does.
void choose(QRadioButton* way)
{
    QTest::mouseClick(way, Qt::LeftButton, {}, QPoint(6, way->height() / 2));
}

// The captions and boxes the user sees in the window, in their order.
QStringList visibleTexts(QWidget* window)
{
    QStringList texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* box = qobject_cast<QLineEdit*>(widget))
            texts << box->displayText();
    }
    return texts;
}

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theWindow();
    void importedFromFiles_data();
    void importedFromFiles();
    void refusalSaid();

private:
    QString source(const char* name) const { return m_sources.path() + QLatin1Char('/') + QLatin1String(name); }
    // Opens the window from the menu of the fixture's main window.
    ImportCaDialog* openWindow(GuiFixture& f)
    {
        control<QAction>(f.main, "importCaAction")->trigger();
        ImportCaDialog* window = shownWindow<ImportCaDialog>();
        // The window takes the main window's place.
        return window && !f.main.isVisible() ? window : nullptr;
    }

    QTemporaryDir m_sources;
};

// A root CA made by openssl alone, its key under another password.
void TestImportWindow::initTestCase()
{
    int status = -1;
    QString errors;
    runProgram(systemOpenSsl(),
               { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-keyout"),
                 QStringLiteral("root.key"), QStringLiteral("-passout"), QStringLiteral("pass:") + oldPassword,
                 QStringLiteral("-subj"), QStringLiteral("/C=GB/CN=Elsewhere Root"), QStringLiteral("-addext"),
                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-days"),
                 QStringLiteral("365"), QStringLiteral("-out"), QStringLiteral("root.crt") },
               m_sources.path(), &status, {}, &errors);
    QVERIFY2(status == 0, qPrintable(errors));
}

void TestImportWindow::theWindow()
{
    GuiFixture f;
    f.startWithPassword(password);
    QCOMPARE(control<QAction>(f.main, "importCaAction")->text(), QStringLiteral("Import a CA..."));
    QVERIFY(control<QMenu>(f.main, "fileMenu")->actions().contains(control<QAction>(f.main, "importCaAction")));
    ImportCaDialog* window = openWindow(f);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Import a CA"));
    QCOMPARE(AccessibilityCheck::unnamedControls(window), QStringList());
    QCOMPARE(AccessibilityCheck::nameOf(control<QPushButton>(window, "chainBrowseButton")), QStringLiteral("Choose the chain file"));
    const QStringList top { "Import the CA from:", "a key file and a certificate file", "a PKCS#12 file",
                            "an OpenSSL ca folder or an easy-rsa PKI" };
    const QStringList bottom { "Chain file, for an intermediate CA (the certificates above it up to the root):", "",
                               "Browse...", "Cancel", "Import" };
    const QStringList files { "CA key file:",
                              "",
                              "Browse...",
                              "CA certificate file:",
                              "",
                              "Browse...",
                              "Key password (empty for a key in the clear):",
                              "" };
    QCOMPARE(visibleTexts(window), top + files + bottom);
    choose(control<QRadioButton>(window, "pkcs12Button"));
    const QStringList pkcs12 { "PKCS#12 file:", "", "Browse...", "PKCS#12 password:", "" };
    QCOMPARE(visibleTexts(window), top + pkcs12 + bottom);
    choose(control<QRadioButton>(window, "folderButton"));
    const QStringList folder { "Folder:", "", "Browse...", "Key password (empty for a key in the clear):", "" };
    QCOMPARE(visibleTexts(window), top + folder + bottom);
    // Nothing named: said, and the window stays.
    QTest::mouseClick(control<QPushButton>(window, "importButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { "Choose the folder of the CA." });
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Import a CA"));
    QCOMPARE(shownWindow<ImportCaDialog>(), window);
    QTest::mouseClick(control<QPushButton>(window, "cancelButton"), Qt::LeftButton);
    QVERIFY(!shownWindow<ImportCaDialog>());
    QVERIFY(f.main.isVisible());
    QVERIFY(!f.folder.exists(QStringLiteral("private/cakey.pem")));
    QCOMPARE(f.toolkit.unscripted().size(), 0);
}

void TestImportWindow::importedFromFiles_data()
{
    QTest::addColumn<bool>("caThere");
    QTest::addColumn<int>("answer"); // to the question whether the CA there may go
    QTest::newRow("no CA there") << false << 0;
    QTest::newRow("a CA there, replaced") << true << int(MsgBox::Yes);
    QTest::newRow("a CA there, kept") << true << int(MsgBox::No);
}

void TestImportWindow::importedFromFiles()
{
    QFETCH(bool, caThere);
    QFETCH(int, answer);
    GuiFixture f;
    if (caThere)
        TestCa::create(f.folder, password);
    const QByteArray keyBefore = f.folder.exists(QStringLiteral("private/cakey.pem"))
        ? f.folder.read(QStringLiteral("private/cakey.pem"))
        : QByteArray();
    f.startWithPassword(password);
    ImportCaDialog* window = openWindow(f);
    QVERIFY(window);
    QTest::keyClicks(control<QLineEdit>(window, "keyBox"), source("root.key"));
    QTest::keyClicks(control<QLineEdit>(window, "certificateBox"), source("root.crt"));
    QTest::keyClicks(control<QLineEdit>(window, "passwordBox"), oldPassword);
    QVERIFY(control<QLineEdit>(window, "passwordBox")->displayText() != oldPassword);
    if (answer)
        f.toolkit.answerButton(answer);
    QTest::mouseClick(control<QPushButton>(window, "importButton"), Qt::LeftButton);
    QVERIFY(!shownWindow<ImportCaDialog>());
    QVERIFY(f.main.isVisible());
    const QString question
        = QStringLiteral("Attention. All existing certificates issued with Tessaro will be deleted, confirm ?");
    if (answer == MsgBox::No) {
        QCOMPARE(f.toolkit.texts(), QStringList { question });
        QCOMPARE(f.folder.read(QStringLiteral("private/cakey.pem")), keyBefore);
        return;
    }
    const QStringList said = caThere ? QStringList { question, QStringLiteral("The CA has been imported.") }
                                     : QStringList { QStringLiteral("The CA has been imported.") };
    QCOMPARE(f.toolkit.texts(), said);
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Import a CA"));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QVERIFY(control<QLabel>(f.main, "caEndLabel")->text().startsWith(QStringLiteral("CA certificate ends on ")));
    QVERIFY(f.folder.read(QStringLiteral("private/cakey.pem")).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    QCOMPARE(TestCa::verify(f.folder, source("root.crt")), 0);
    QCOMPARE(f.toolkit.unscripted().size(), 0);
}

void TestImportWindow::refusalSaid()
{
    GuiFixture f;
    f.startWithPassword(password);
    ImportCaDialog* window = openWindow(f);
    QVERIFY(window);
    QTest::keyClicks(control<QLineEdit>(window, "keyBox"), source("root.key"));
    QTest::keyClicks(control<QLineEdit>(window, "certificateBox"), source("root.crt"));
    QTest::keyClicks(control<QLineEdit>(window, "passwordBox"), QStringLiteral("wrong"));
    QTest::mouseClick(control<QPushButton>(window, "importButton"), Qt::LeftButton);
    QCOMPARE(
        f.toolkit.texts(),
        QStringList { QStringLiteral("The key password is wrong: %1 cannot be decrypted with it. Nothing was imported.")
                          .arg(source("root.key")) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QVERIFY(f.toolkit.last().details.contains(QStringLiteral("bad decrypt")));
    QCOMPARE(control<QLabel>(f.main, "caEndLabel")->text(), QStringLiteral("No CA certificate."));
    QVERIFY(!f.folder.exists(QStringLiteral("private/cakey.pem")));
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
