// The CA settings window: loading, saving, exit, help, the CA creation mode and load failures.
#include "conf/CAConfig.h"
#include "openssl/Process.h"
#include "support/GuiFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Paths are relative to the fixture folder; the window reads and writes both files, with the base
// file receiving only the three address lines.
const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
// The value each address key holds in the fixture files: opensWithTheFileValues expects it in all
// three address boxes, and saves that leave a box untouched write it back unchanged.
const QString placeholderAddress = QStringLiteral("http://www.example.com/rev.crl");
// The keys that a save writes to both files; linesWithoutAddresses drops them so the rest of a
// file can be compared.
const QStringList addressKeys = { QStringLiteral("nsCaRevocationUrl"), QStringLiteral("nsRevocationUrl"),
    QStringLiteral("URI.1") };

// Shows the main window first so that tests can check it is hidden while the CA window is open and
// shown again on exit; returns null when the click opens no window, as after a load failure.
CAConfig* openForConfiguration(GuiFixture& f)
{
    f.main.show();
    QTest::mouseClick(f.main.Command12, Qt::LeftButton);
    return shownWindow<CAConfig>();
}

// Splits on CRLF only, so a file that ends in CRLF gives a final empty string, and an LF-only file
// comes back as a single element.
QStringList linesOf(const QByteArray& content) { return QString::fromUtf8(content).split(QStringLiteral("\r\n")); }

// The lines of a file but those of the three address keys.
QStringList linesWithoutAddresses(const QByteArray& content)
{
    QStringList kept;
    for (const QString& line : linesOf(content)) {
        // The key is the text before the first '=', trimmed: "URI.1 = x" gives "URI.1" and is
        // dropped, while a section header such as "[ req ]" has no '=' and is kept whole.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (!addressKeys.contains(key))
            kept.append(line);
    }
    return kept;
}

bool noCaConfigWindowLeft()
{
    // Scans every top-level widget, not just the shown ones, so a CA window that was hidden but
    // not destroyed still makes this false.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<CAConfig*>(widget))
            return false;
    }
    return true;
}

} // namespace

// Each test slot builds its own GuiFixture, so no files, messages or windows carry over from one
// test to the next.
class TestCaConfig : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheFileValues();
    void defaultTextsShowWhereTheFileHasNoValue();
    void saveWritesTheSubjectTheProfileAndTheAddresses();
    void requiredFieldRefusalStillWritesTheAddresses();
    void missingAddressKeyIsNotAdded();
    void exitAndReopenShowTheSavedValues_data();
    void exitAndReopenShowTheSavedValues();
    void typedTextIsEscapedForOpenSsl();
    void lineBreakIsRefused_data();
    void lineBreakIsRefused();
    void readOnlyFileIsRefused();
    void addressWriteFailureFollowsTheSavedMessage();
    void longLoadedAddressIsKeptWhole();
    void helpForAnExistingKeyPair();
    void saveAndExitWaitWhileOpenSslRuns();
    void creationModeIsReadOnly();
    void loadFailureReturnsToTheMainWindow_data();
    void loadFailureReturnsToTheMainWindow();
};

void TestCaConfig::opensWithTheFileValues()
{
    GuiFixture f;
    CAConfig* w = openForConfiguration(f);
    QVERIFY(w);
    // Opening the CA window hides the main window.
    QVERIFY(!f.main.isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("CA Admin"));
    const QList<QPair<QLabel*, QString>> labels = { { w->Label1, "CA Name:" }, { w->Label2, "Company Name:" },
        { w->Label3, "Department Name:" }, { w->Label4, "E-mail:" }, { w->Label5, "Country:" },
        { w->Label6, "Certificate duration:" }, { w->Label7, "days" }, { w->Label8, "CA Revocation Url:" },
        { w->Label9, "Revocation Url:" }, { w->Label10, "CRL Distribution Points:" } };
    for (const auto& [label, caption] : labels)
        QCOMPARE(label->text(), caption);
    // Values from the default fixture files; Text8 holds the CA name and Text2 the country, as the
    // label list above pairs them.
    const QList<QPair<QLineEdit*, QString>> boxes = { { w->Text8, "Example Root CA" }, { w->Text4, "Example" },
        { w->Text6, "Root Certification Authority" }, { w->Text10, "ca@example.com" }, { w->Text2, "GB" },
        { w->days, "3650" }, { w->Text1, placeholderAddress }, { w->Text3, placeholderAddress },
        { w->Text5, placeholderAddress } };
    for (const auto& [box, text] : boxes) {
        QCOMPARE(box->text(), text);
        QVERIFY(box->isEnabled());
    }
    // Country takes two characters and days five; lengths are checked only on typing, since
    // longLoadedAddressIsKeptWhole loads a longer address intact.
    QCOMPARE(w->Text2->maxLength(), 2);
    QCOMPARE(w->days->maxLength(), 5);
    for (QLineEdit* address : { w->Text1, w->Text3, w->Text5 })
        QCOMPARE(address->maxLength(), 200);
    QCOMPARE(w->Command1->text(), QStringLiteral("Save configuration"));
    QCOMPARE(w->Command2->text(), QStringLiteral("Issue certificate"));
    QCOMPARE(w->Command4->text(), QStringLiteral("I have a CA key pair ..."));
    QCOMPARE(w->Command3->text(), QStringLiteral("Exit"));
    for (QWidget* shown : { static_cast<QWidget*>(w->Command1), static_cast<QWidget*>(w->Command4),
             static_cast<QWidget*>(w->Command3) })
        QVERIFY(shown->isVisible());
    // In configuration mode the issue button and the duration row are hidden;
    // creationModeIsReadOnly shows the reverse.
    for (QWidget* hidden : { static_cast<QWidget*>(w->Command2), static_cast<QWidget*>(w->days),
             static_cast<QWidget*>(w->Label6), static_cast<QWidget*>(w->Label7) })
        QVERIFY(!hidden->isVisible());
    // A successful load shows no message at all.
    QVERIFY(f.toolkit.shown().isEmpty());
    // The object names match the member names; lineBreakIsRefused relies on this when it finds
    // boxes by name.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Text8")), w->Text8);
}

void TestCaConfig::defaultTextsShowWhereTheFileHasNoValue()
{
    GuiFixture f;
    // A file with only the common name: the other subject boxes fall back to built-in texts equal
    // to the fixture values, while the address boxes, having no fallback, stay empty.
    f.folder.write(caConf, "[ req_distinguished_name ]\r\ncommonName_default = Mine\r\n");
    CAConfig* w = openForConfiguration(f);
    QVERIFY(w);
    QCOMPARE(w->Text8->text(), QStringLiteral("Mine"));
    QCOMPARE(w->Text4->text(), QStringLiteral("Example"));
    QCOMPARE(w->Text6->text(), QStringLiteral("Root Certification Authority"));
    QCOMPARE(w->Text10->text(), QStringLiteral("ca@example.com"));
    QCOMPARE(w->Text2->text(), QStringLiteral("GB"));
    for (QLineEdit* address : { w->Text1, w->Text3, w->Text5 })
        QCOMPARE(address->text(), QString());
}

void TestCaConfig::saveWritesTheSubjectTheProfileAndTheAddresses()
{
    GuiFixture f;
    const QByteArray baseBefore = f.folder.read(baseConf);
    CAConfig* w = openForConfiguration(f);
    w->Text8->setText(QStringLiteral("My Root CA"));
    // Subject fields are written trimmed ("My Company"), while the padded address on the next line
    // is written with its blanks kept.
    w->Text4->setText(QStringLiteral("  My Company  "));
    w->Text2->setText(QStringLiteral("IT"));
    w->Text1->setText(QStringLiteral(" http://crl.example/ca.crl "));
    w->Text3->setText(QStringLiteral("http://crl.example/cert.crl"));
    // An emptied address box is still written, as "URI.1 = " with nothing after the '='.
    w->Text5->setText(QString());
    QTest::mouseClick(w->Command1, Qt::LeftButton);

    // Exactly one message, an information box, and the window stays open afterwards.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Save Configuration"));

    const QStringList ca = linesOf(f.folder.read(caConf));
    // Besides the subject, the save writes a fixed CA profile (nsCertType, keyUsage,
    // extendedKeyUsage) whatever the boxes hold; untouched fields such as the department and
    // e-mail are written with their loaded values.
    for (const char* line : { "commonName_default = My Root CA", "organizationName_default = My Company",
             "organizationalUnitName_default = Root Certification Authority", "countryName_default = IT",
             "emailAddress_default = ca@example.com", "nsCertType = sslCA,emailCA,objCA",
             "keyUsage = critical, keyCertSign, cRLSign",
             "extendedKeyUsage = serverAuth, clientAuth, emailProtection, codeSigning, 1.3.6.1.4.1.311.20.2.2",
             "nsCaRevocationUrl =  http://crl.example/ca.crl ", "nsRevocationUrl = http://crl.example/cert.crl",
             "URI.1 = " })
        QVERIFY2(ca.contains(QString::fromLatin1(line)), line);
    const QStringList base = linesOf(f.folder.read(baseConf));
    for (const char* line : { "nsCaRevocationUrl =  http://crl.example/ca.crl ",
             "nsRevocationUrl = http://crl.example/cert.crl", "URI.1 = " })
        QVERIFY2(base.contains(QString::fromLatin1(line)), line);
    // Apart from the three address lines, the base file is left byte for byte as it was.
    QCOMPARE(linesWithoutAddresses(f.folder.read(baseConf)), linesWithoutAddresses(baseBefore));
    QVERIFY(w->isVisible());
}

void TestCaConfig::requiredFieldRefusalStillWritesTheAddresses()
{
    GuiFixture f;
    const QByteArray caBefore = f.folder.read(caConf);
    CAConfig* w = openForConfiguration(f);
    // Blanks only count as missing, so the required-field check trims before testing for
    // emptiness.
    w->Text8->setText(QStringLiteral("   "));
    w->Text4->setText(QStringLiteral("Not Saved"));
    w->Text1->setText(QStringLiteral("http://new.example/ca.crl"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);

    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Please insert all the required fields !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    // The subject lines, including the typed "Not Saved", stay as they were, but the addresses are
    // still written to both files, and an untouched address keeps the placeholder value.
    QCOMPARE(linesWithoutAddresses(f.folder.read(caConf)), linesWithoutAddresses(caBefore));
    for (const QString& file : { caConf, baseConf }) {
        const QStringList lines = linesOf(f.folder.read(file));
        QVERIFY(lines.contains(QStringLiteral("nsCaRevocationUrl = http://new.example/ca.crl")));
        QVERIFY(lines.contains(QStringLiteral("URI.1 = ") + placeholderAddress));
    }
}

void TestCaConfig::missingAddressKeyIsNotAdded()
{
    GuiFixture f;
    QByteArray base = f.folder.read(baseConf);
    // Removes the URI.1 line from the base file so that the key is absent there.
    base.replace("URI.1 = http://www.example.com/rev.crl\r\n", "");
    f.folder.write(baseConf, base);
    CAConfig* w = openForConfiguration(f);
    w->Text5->setText(QStringLiteral("http://new.example/dp.crl"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    // The base file is unchanged byte for byte: a key that is absent is not appended, yet the same
    // save still updates URI.1 in the CA file.
    QCOMPARE(f.folder.read(baseConf), base);
    QVERIFY(linesOf(f.folder.read(caConf)).contains(QStringLiteral("URI.1 = http://new.example/dp.crl")));
}

void TestCaConfig::exitAndReopenShowTheSavedValues_data()
{
    QTest::addColumn<bool>("byExitButton");
    // One row leaves by the Exit button, the other by closing the window; both must behave the
    // same.
    QTest::newRow("Exit") << true;
    QTest::newRow("closing the window") << false;
}

void TestCaConfig::exitAndReopenShowTheSavedValues()
{
    QFETCH(bool, byExitButton);
    GuiFixture f;
    CAConfig* w = openForConfiguration(f);
    w->Text4->setText(QStringLiteral("Saved Company"));
    w->Text3->setText(QStringLiteral("http://saved.example/rev.crl"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // Typed after the save and never saved, so reopening must not show these values.
    w->Text4->setText(QStringLiteral("Typed Only"));
    w->Text3->setText(QStringLiteral("http://typed.example/rev.crl"));
    if (byExitButton)
        QTest::mouseClick(w->Command3, Qt::LeftButton);
    else
        w->close();
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CAConfig>() == nullptr);

    w = openForConfiguration(f);
    QVERIFY(w);
    QCOMPARE(w->Text4->text(), QStringLiteral("Saved Company"));
    QCOMPARE(w->Text3->text(), QStringLiteral("http://saved.example/rev.crl"));
    // Leaving with unsaved text asks nothing: the only message is the one from the save.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
}

void TestCaConfig::typedTextIsEscapedForOpenSsl()
{
    GuiFixture f;
    CAConfig* w = openForConfiguration(f);
    // Holds each character that the save escapes: a quote, double quotes, '#', '$' and
    // backslashes.
    const QString company = QStringLiteral("O'Brien \"Best\" # 1 $bar C:\\temp\\");
    const QString address = QStringLiteral("http://crl.example/list?id=5&kind=ca#top");
    w->Text4->setText(company);
    w->Text5->setText(address);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    QVERIFY(linesOf(f.folder.read(caConf))
                .contains(QStringLiteral("organizationName_default = O\\'Brien \\\"Best\\\" \\# 1 \\$bar C:\\\\temp\\\\")));
    for (const QString& file : { caConf, baseConf })
        QVERIFY(linesOf(f.folder.read(file)).contains(QStringLiteral("URI.1 = http://crl.example/list?id=5&kind=ca\\#top")));

    QTest::mouseClick(w->Command3, Qt::LeftButton);
    w = openForConfiguration(f);
    // Reopening shows the text as typed, so loading strips the escapes that saving added.
    QCOMPARE(w->Text4->text(), company);
    QCOMPARE(w->Text5->text(), address);
}

void TestCaConfig::lineBreakIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // One row has a bare LF in a subject field, the other a CRLF in an address box; either would
    // start a new line, and so a new key or section, in the written file.
    QTest::newRow("subject field") << QStringLiteral("Text6") << QStringLiteral("Sales\n[ evil ]");
    QTest::newRow("address") << QStringLiteral("Text1") << QStringLiteral("http://a.example/\r\nprivate_key = x");
}

void TestCaConfig::lineBreakIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    GuiFixture f;
    const QByteArray caBefore = f.folder.read(caConf);
    const QByteArray baseBefore = f.folder.read(baseConf);
    CAConfig* w = openForConfiguration(f);
    w->findChild<QLineEdit*>(box)->setText(text);
    w->Text8->clear(); // a missing field too: the line break is what is reported
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The line-break check runs before the required-field check, and unlike a required-field
    // refusal it writes nothing at all, addresses included.
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("A field holds a line break, which a configuration file cannot take: please "
                                     "remove it. Nothing was saved.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    QCOMPARE(f.folder.read(caConf), caBefore);
    QCOMPARE(f.folder.read(baseConf), baseBefore);
}

void TestCaConfig::readOnlyFileIsRefused()
{
    GuiFixture f;
    const QByteArray caBefore = f.folder.read(caConf);
    const QByteArray baseBefore = f.folder.read(baseConf);
    CAConfig* w = openForConfiguration(f);
    // The file is made read-only after the window has loaded it, so only the save can fail.
    QFile::setPermissions(f.folder.path(caConf), QFile::ReadOwner);
    w->Text1->setText(QStringLiteral("http://new.example/ca.crl"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The message names the full path of the file, in an OkOnly box titled "Tessaro".
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(caConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The base file is untouched as well, so a failed write to the CA file stops the save before
    // the addresses reach the base file.
    QCOMPARE(f.folder.read(caConf), caBefore);
    QCOMPARE(f.folder.read(baseConf), baseBefore);
}

void TestCaConfig::addressWriteFailureFollowsTheSavedMessage()
{
    GuiFixture f;
    const QByteArray baseBefore = f.folder.read(baseConf);
    CAConfig* w = openForConfiguration(f);
    QFile::setPermissions(f.folder.path(baseConf), QFile::ReadOwner);
    w->Text1->setText(QStringLiteral("http://new.example/ca.crl"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The CA file is written first and its success is reported before the failure on the base
    // file, which stays as it was.
    QCOMPARE(f.toolkit.texts(),
        (QStringList { QStringLiteral("Configuration saved !"),
            QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(baseConf)) }));
    QVERIFY(linesOf(f.folder.read(caConf)).contains(QStringLiteral("nsCaRevocationUrl = http://new.example/ca.crl")));
    QCOMPARE(f.folder.read(baseConf), baseBefore);
}

void TestCaConfig::longLoadedAddressIsKeptWhole()
{
    GuiFixture f;
    // 19 characters of prefix, 240 of 'a' and 4 of ".crl" make 263, more than the 200 that the
    // address boxes allow when typing.
    const QString longAddress = QStringLiteral("http://crl.example/") + QString(240, QLatin1Char('a')) + QStringLiteral(".crl");
    QByteArray ca = f.folder.read(caConf);
    ca.replace("nsRevocationUrl = http://www.example.com/rev.crl", "nsRevocationUrl = " + longAddress.toLatin1());
    f.folder.write(caConf, ca);
    CAConfig* w = openForConfiguration(f);
    QCOMPARE(w->Text3->text(), longAddress);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The saved address is copied whole into the base file, with no cut at 200.
    QVERIFY(linesOf(f.folder.read(baseConf)).contains(QStringLiteral("nsRevocationUrl = ") + longAddress));
}

void TestCaConfig::helpForAnExistingKeyPair()
{
    GuiFixture f;
    CAConfig* w = openForConfiguration(f);
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    const QString folder = f.folder.root();
    // The help names the fixture root folder and its private subfolder as the places for the
    // certificate and the key.
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("If you have a key pair for your CA, just: \r\n\r\n- put the certificate in the '")
            + folder
            + QStringLiteral("' directory and rename it as 'cacert.pem';\r\n- put the private key in the '") + folder
            + QStringLiteral("/private' directory and rename it as 'cakey.pem'.\r\n\r\nIn this case you do not need "
                             "to click on the 'Create CA certificate >>' button.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(w->isVisible());
}

void TestCaConfig::saveAndExitWaitWhileOpenSslRuns()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(caConf);
    CAConfig* w = openForConfiguration(f);
    w->Text4->setText(QStringLiteral("Changed"));
    bool visibleDuringRun = false;
    // Queued to fire once the event loop next runs, which happens while esegui_processo below
    // waits for the sleep process, so the clicks and the close land during a run.
    QTimer::singleShot(0, w, [&] {
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        w->close();
        visibleDuringRun = w->isVisible();
    });
    Module1::ProcessRequest pending;
    // Half a second of sleep, found on PATH, stands in the window's way for the length of the run.
    pending.program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    pending.arguments = QStringList { QStringLiteral("0.5") };
    QVERIFY(Module1::esegui_processo(pending).succeeded());
    // During the run, Save, Exit and close all do nothing: the window stays open, the main window
    // stays hidden, no message is shown and the file is not written.
    QVERIFY(visibleDuringRun);
    QVERIFY(!f.main.isVisible());
    QVERIFY(f.toolkit.shown().isEmpty());
    QCOMPARE(f.folder.read(caConf), before);

    // Once the run has ended, Exit works again.
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CAConfig>() == nullptr);
}

void TestCaConfig::creationModeIsReadOnly()
{
    GuiFixture f;
    f.main.show();
    // Opened directly in creation mode, without the main window's button.
    CAConfig* w = CAConfig::open(f.main, CAConfig::Opening::CreateCa);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!f.main.isVisible());
    QVERIFY(!w->Command1->isVisible());
    QVERIFY(!w->Command4->isVisible());
    QVERIFY(w->Command2->isVisible());
    QVERIFY(w->Command3->isVisible());
    // Every subject and address box is disabled in this mode; only the duration box, shown here
    // with 3650 days, can be edited.
    for (QLineEdit* box : { w->Text8, w->Text4, w->Text6, w->Text10, w->Text2, w->Text1, w->Text3, w->Text5 })
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    QVERIFY(w->days->isVisible());
    QVERIFY(w->days->isEnabled());
    QCOMPARE(w->days->text(), QStringLiteral("3650"));
    QVERIFY(w->Label6->isVisible());
    QVERIFY(w->Label7->isVisible());
    QCOMPARE(w->Text8->text(), QStringLiteral("Example Root CA"));

    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    // Reopening through the configuration button brings back configuration mode, so the mode does
    // not carry over from one opening to the next.
    w = openForConfiguration(f);
    QVERIFY(!w->days->isVisible());
    QVERIFY(w->Text8->isEnabled());
}

void TestCaConfig::loadFailureReturnsToTheMainWindow_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("message"); // %1: the file
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("Cannot open %1: No such file or directory");
    // A field key with no '=' inside a section is reported with its line text.
    QTest::newRow("field key without =") << QByteArray("[ req ]\r\ncountryName_default\r\n")
                                         << QStringLiteral("The line \"countryName_default\" of %1 has no \"=\".");
    // The key is written with blanks around it, and the message quotes it trimmed.
    QTest::newRow("address key without =") << QByteArray("a = 1\r\n  nsRevocationUrl \r\n")
                                           << QStringLiteral("The line \"nsRevocationUrl\" of %1 has no \"=\".");
    // 152 lines that are not blank, one more than the limit of 151.
    QTest::newRow("more than 151 lines") << QByteArray("k = v\r\n").repeated(152)
                                         << QStringLiteral("%1 has more than 151 lines that are not blank, which is "
                                                           "more than Tessaro can load.");
}

void TestCaConfig::loadFailureReturnsToTheMainWindow()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    GuiFixture f;
    if (content.isEmpty())
        f.folder.remove(caConf);
    else
        f.folder.write(caConf, content);
    // On each failure no window is returned, one OkOnly message names the file, the main window is
    // shown again and no CA window is left behind, hidden or not.
    QVERIFY(openForConfiguration(f) == nullptr);
    QCOMPARE(f.toolkit.texts(), QStringList { message.arg(f.folder.path(caConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(f.main.isVisible());
    QVERIFY(noCaConfigWindowLeft());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestCaConfig)
#include "tst_caconfig.moc"
