// The CA settings window: loading, saving, exit, help, the CA creation mode and load failures.
#include "support/Controls.h"
#include "gui/CaDataDialog.h"
#include "core/openssl/Process.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
// The supplied files use this address for all three address keys, and it is also each address
// box's grey hint.
const QString placeholderAddress = QStringLiteral("http://www.example.com/rev.crl");
// URI.1 is the distribution point's entry; it is the line crlDistributionPoints points to.
const QStringList addressKeys = { QStringLiteral("nsCaRevocationUrl"), QStringLiteral("nsRevocationUrl"),
    QStringLiteral("URI.1") };

// The main window is shown before the click. The result is null when the window could not load its
// file, as loadFailureReturnsToTheMainWindow expects.
CaDataDialog* openForConfiguration(GuiFixture& f)
{
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    return shownWindow<CaDataDialog>();
}

// The configuration files end lines with CRLF. A final CRLF leaves a last empty entry, which the
// tests never look for.
QStringList linesOf(const QByteArray& content) { return QString::fromUtf8(content).split(QStringLiteral("\r\n")); }

// The lines of a file but those of the three address keys and the distribution point that names
// URI.1, whether commented out or not.
QStringList linesWithoutAddresses(const QByteArray& content)
{
    QStringList kept;
    for (const QString& line : linesOf(content)) {
        // The key is the text before the first '=', trimmed. One leading '#' is then dropped, so
        // "#crlDistributionPoints = @crl_distribution_points" gives crlDistributionPoints and is
        // left out, while "commonName_default = X" is kept.
        QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.startsWith(QLatin1Char('#')))
            key = key.mid(1);
        if (!addressKeys.contains(key) && key != QLatin1String("crlDistributionPoints"))
            kept.append(line);
    }
    return kept;
}

bool noCaConfigWindowLeft()
{
    // topLevelWidgets includes hidden windows too, so a settings window that was only hidden, and
    // not deleted, still makes this false.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<CaDataDialog*>(widget))
            return false;
    }
    return true;
}

} // namespace

// Each slot builds its own GuiFixture, so files and windows never carry over between tests.
class TestCaDataDialog : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheFileValues();
    void hintsShowInEmptyBoxes_data();
    void hintsShowInEmptyBoxes();
    void saveWritesTheSubjectTheProfileAndTheAddresses();
    void emptiedAddressLeavesNoLine();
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

void TestCaDataDialog::opensWithTheFileValues()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    // The main window is hidden while the settings window is open.
    QVERIFY(!f.main.isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("CA Admin"));
    const QList<QPair<QLabel*, QString>> labels = { { control<QLabel>(w, "caNameLabel"), "CA Name:" },
        { control<QLabel>(w, "companyLabel"), "Company Name:" }, { control<QLabel>(w, "departmentLabel"), "Department Name:" },
        { control<QLabel>(w, "emailLabel"), "E-mail:" }, { control<QLabel>(w, "countryLabel"), "Country:" }, { control<QLabel>(w, "validityLabel"), "Certificate duration:" },
        { control<QLabel>(w, "daysLabel"), "days" }, { control<QLabel>(w, "caRevocationUrlLabel"), "CA Revocation Url:" },
        { control<QLabel>(w, "revocationUrlLabel"), "Revocation Url:" }, { control<QLabel>(w, "crlPointsLabel"), "CRL Distribution Points:" } };
    for (const auto& [label, caption] : labels)
        QCOMPARE(label->text(), caption);
    const QList<QPair<QLineEdit*, QString>> boxes = { { control<QLineEdit>(w, "commonNameBox"), "Example Root CA" },
        { control<QLineEdit>(w, "companyBox"), "Example" }, { control<QLineEdit>(w, "departmentBox"), "Root Certification Authority" },
        { control<QLineEdit>(w, "emailBox"), "ca@example.com" }, { control<QLineEdit>(w, "countryBox"), "GB" }, { control<QLineEdit>(w, "daysBox"), "3650" },
        { control<QLineEdit>(w, "caRevocationUrlBox"), placeholderAddress }, { control<QLineEdit>(w, "revocationUrlBox"), placeholderAddress },
        { control<QLineEdit>(w, "crlPointsBox"), placeholderAddress } };
    for (const auto& [box, text] : boxes) {
        QCOMPARE(box->text(), text);
        QVERIFY(box->isEnabled());
    }
    // Input lengths: 2 for the country, 5 for the duration, 200 for each address.
    QCOMPARE(control<QLineEdit>(w, "countryBox")->maxLength(), 2);
    QCOMPARE(control<QLineEdit>(w, "daysBox")->maxLength(), 5);
    for (QLineEdit* address : { control<QLineEdit>(w, "caRevocationUrlBox"), control<QLineEdit>(w, "revocationUrlBox"), control<QLineEdit>(w, "crlPointsBox") })
        QCOMPARE(address->maxLength(), 200);
    QCOMPARE(control<QPushButton>(w, "saveButton")->text(), QStringLiteral("Save configuration"));
    QCOMPARE(control<QPushButton>(w, "issueButton")->text(), QStringLiteral("Issue certificate"));
    QCOMPARE(control<QPushButton>(w, "existingKeyHelpButton")->text(), QStringLiteral("I have a CA key pair ..."));
    QCOMPARE(control<QPushButton>(w, "exitButton")->text(), QStringLiteral("Exit"));
    for (QWidget* shown : { static_cast<QWidget*>(control<QPushButton>(w, "saveButton")), static_cast<QWidget*>(control<QPushButton>(w, "existingKeyHelpButton")),
             static_cast<QWidget*>(control<QPushButton>(w, "exitButton")) })
        QVERIFY(shown->isVisible());
    // In configuration mode, Issue and the duration row are hidden. They appear only in creation
    // mode (see creationModeIsReadOnly).
    for (QWidget* hidden : { static_cast<QWidget*>(control<QPushButton>(w, "issueButton")), static_cast<QWidget*>(control<QLineEdit>(w, "daysBox")),
             static_cast<QWidget*>(control<QLabel>(w, "validityLabel")), static_cast<QWidget*>(control<QLabel>(w, "daysLabel")) })
        QVERIFY(!hidden->isVisible());
    QVERIFY(f.toolkit.shown().isEmpty());
    // findChild with the same object name gives the same box. lineBreakIsRefused relies on this
    // when it takes the box name from its data table.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("commonNameBox")), control<QLineEdit>(w, "commonNameBox"));
}

void TestCaDataDialog::hintsShowInEmptyBoxes_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the supplied file
    QTest::addColumn<QString>("commonName");
    // An empty content keeps the supplied file. The second row writes a file holding only a common
    // name, with no address keys at all, and that file still loads.
    QTest::newRow("supplied file") << QByteArray() << QString();
    QTest::newRow("file without the keys") << QByteArray("[ req_distinguished_name ]\r\ncommonName_default = Mine\r\n")
                                           << QStringLiteral("Mine");
}

void TestCaDataDialog::hintsShowInEmptyBoxes()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, commonName);
    GuiFixture f;
    if (!content.isEmpty())
        f.folder.write(caConf, content);
    CaDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    // Grey examples in empty boxes, never a value.
    const QList<QPair<QLineEdit*, QString>> hints = { { control<QLineEdit>(w, "commonNameBox"), "Example Root CA" },
        { control<QLineEdit>(w, "companyBox"), "Example" }, { control<QLineEdit>(w, "departmentBox"), "Root Certification Authority" },
        { control<QLineEdit>(w, "emailBox"), "ca@example.com" }, { control<QLineEdit>(w, "countryBox"), "GB" }, { control<QLineEdit>(w, "caRevocationUrlBox"), placeholderAddress },
        { control<QLineEdit>(w, "revocationUrlBox"), placeholderAddress }, { control<QLineEdit>(w, "crlPointsBox"), placeholderAddress } };
    for (const auto& [box, hint] : hints) {
        // Only the name box may hold text: empty for the supplied file, "Mine" for the second row.
        // Every other box is empty and shows only its grey hint.
        QCOMPARE(box->text(), box == control<QLineEdit>(w, "commonNameBox") ? commonName : QString());
        QCOMPARE(box->placeholderText(), hint);
    }
}

void TestCaDataDialog::saveWritesTheSubjectTheProfileAndTheAddresses()
{
    GuiFixture f;
    // No chooseData, so the supplied files are edited. The base file is read first, to compare its
    // lines that are not addresses afterwards.
    const QByteArray baseBefore = f.folder.read(baseConf);
    CaDataDialog* w = openForConfiguration(f);
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("My Root CA"));
    control<QLineEdit>(w, "companyBox")->setText(QStringLiteral("  My Company  "));
    control<QLineEdit>(w, "countryBox")->setText(QStringLiteral("IT"));
    control<QLineEdit>(w, "caRevocationUrlBox")->setText(QStringLiteral(" http://crl.example/ca.crl "));
    control<QLineEdit>(w, "revocationUrlBox")->setText(QStringLiteral("http://crl.example/cert.crl"));
    control<QLineEdit>(w, "crlPointsBox")->setText(QString());
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);

    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Save Configuration"));

    // The fields left empty are written empty; the empty distribution point stays commented out.
    const QStringList ca = linesOf(f.folder.read(caConf));
    for (const char* line : { "commonName_default = My Root CA", "organizationName_default = My Company",
             "organizationalUnitName_default = ", "countryName_default = IT", "emailAddress_default = ",
             "nsCertType = sslCA,emailCA,objCA", "keyUsage = critical, keyCertSign, cRLSign",
             "extendedKeyUsage = serverAuth, clientAuth, emailProtection, codeSigning, 1.3.6.1.4.1.311.20.2.2",
             "nsCaRevocationUrl =  http://crl.example/ca.crl ", "nsRevocationUrl = http://crl.example/cert.crl",
             "#crlDistributionPoints = @crl_distribution_points", "URI.1 =" })
        QVERIFY2(ca.contains(QString::fromLatin1(line)), line);
    // The base file receives the same address lines as the CA file, and all its other lines are
    // left unchanged.
    const QStringList base = linesOf(f.folder.read(baseConf));
    for (const char* line : { "nsCaRevocationUrl =  http://crl.example/ca.crl ",
             "nsRevocationUrl = http://crl.example/cert.crl", "#crlDistributionPoints = @crl_distribution_points",
             "URI.1 =" })
        QVERIFY2(base.contains(QString::fromLatin1(line)), line);
    QCOMPARE(linesWithoutAddresses(f.folder.read(baseConf)), linesWithoutAddresses(baseBefore));
    // Saving keeps the window open.
    QVERIFY(w->isVisible());
}

void TestCaDataDialog::emptiedAddressLeavesNoLine()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CaDataDialog* w = openForConfiguration(f);
    for (QLineEdit* address : { control<QLineEdit>(w, "caRevocationUrlBox"), control<QLineEdit>(w, "revocationUrlBox"), control<QLineEdit>(w, "crlPointsBox") })
        address->setText(QStringLiteral("  "));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    for (const QString& file : { caConf, baseConf }) {
        const QStringList lines = linesOf(f.folder.read(file));
        // In both files, each emptied key is commented out with nothing after "=", and URI.1 is
        // left with no value.
        for (const char* line : { "#nsCaRevocationUrl =", "#nsRevocationUrl =",
                 "#crlDistributionPoints = @crl_distribution_points", "URI.1 =" })
            QVERIFY2(lines.contains(QString::fromLatin1(line)), line);
    }

    // Given again, each line is back in its place.
    control<QLineEdit>(w, "caRevocationUrlBox")->setText(placeholderAddress);
    control<QLineEdit>(w, "revocationUrlBox")->setText(placeholderAddress);
    control<QLineEdit>(w, "crlPointsBox")->setText(placeholderAddress);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    // A fresh folder with chooseData is the reference: once the addresses are given again, the
    // base file equals it byte for byte.
    TestFolder chosen;
    TestCa::chooseData(chosen);
    QCOMPARE(f.folder.read(baseConf), chosen.read(baseConf));
    QVERIFY(linesOf(f.folder.read(caConf)).contains(QStringLiteral("crlDistributionPoints = @crl_distribution_points")));
    w = openForConfiguration(f);
    for (QLineEdit* address : { control<QLineEdit>(w, "caRevocationUrlBox"), control<QLineEdit>(w, "revocationUrlBox"), control<QLineEdit>(w, "crlPointsBox") })
        QCOMPARE(address->text(), placeholderAddress);
}

void TestCaDataDialog::requiredFieldRefusalStillWritesTheAddresses()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QByteArray caBefore = f.folder.read(caConf);
    CaDataDialog* w = openForConfiguration(f);
    // A name of spaces only counts as missing.
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("   "));
    control<QLineEdit>(w, "companyBox")->setText(QStringLiteral("Not Saved"));
    control<QLineEdit>(w, "caRevocationUrlBox")->setText(QStringLiteral("http://new.example/ca.crl"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);

    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Please insert all the required fields !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    // The refused save writes no subject field ("Not Saved" never reaches the file), yet the
    // addresses are written to both files. URI.1 keeps the placeholder because its box was not
    // touched.
    QCOMPARE(linesWithoutAddresses(f.folder.read(caConf)), linesWithoutAddresses(caBefore));
    for (const QString& file : { caConf, baseConf }) {
        const QStringList lines = linesOf(f.folder.read(file));
        QVERIFY(lines.contains(QStringLiteral("nsCaRevocationUrl = http://new.example/ca.crl")));
        QVERIFY(lines.contains(QStringLiteral("URI.1 = ") + placeholderAddress));
    }
}

void TestCaDataDialog::missingAddressKeyIsNotAdded()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    QByteArray base = f.folder.read(baseConf);
    // The URI.1 line is removed from the base file only.
    base.replace("URI.1 = http://www.example.com/rev.crl\r\n", "");
    f.folder.write(baseConf, base);
    CaDataDialog* w = openForConfiguration(f);
    control<QLineEdit>(w, "crlPointsBox")->setText(QStringLiteral("http://new.example/dp.crl"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    // The base file stays byte for byte as it was: a key it lacks is not added. The CA file, which
    // has the key, gets the new address.
    QCOMPARE(f.folder.read(baseConf), base);
    QVERIFY(linesOf(f.folder.read(caConf)).contains(QStringLiteral("URI.1 = http://new.example/dp.crl")));
}

void TestCaDataDialog::exitAndReopenShowTheSavedValues_data()
{
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("Exit") << true;
    QTest::newRow("closing the window") << false;
}

void TestCaDataDialog::exitAndReopenShowTheSavedValues()
{
    QFETCH(bool, byExitButton);
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CaDataDialog* w = openForConfiguration(f);
    control<QLineEdit>(w, "companyBox")->setText(QStringLiteral("Saved Company"));
    control<QLineEdit>(w, "revocationUrlBox")->setText(QStringLiteral("http://saved.example/rev.crl"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    // These values are typed but never saved, so reopening must show the saved ones instead.
    control<QLineEdit>(w, "companyBox")->setText(QStringLiteral("Typed Only"));
    control<QLineEdit>(w, "revocationUrlBox")->setText(QStringLiteral("http://typed.example/rev.crl"));
    // Exit and closing the window must end the same way.
    if (byExitButton)
        QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    else
        w->close();
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CaDataDialog>() == nullptr);

    w = openForConfiguration(f);
    QVERIFY(w);
    QCOMPARE(control<QLineEdit>(w, "companyBox")->text(), QStringLiteral("Saved Company"));
    QCOMPARE(control<QLineEdit>(w, "revocationUrlBox")->text(), QStringLiteral("http://saved.example/rev.crl"));
    // Only the one save message appears, whichever way the window was closed.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
}

void TestCaDataDialog::typedTextIsEscapedForOpenSsl()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CaDataDialog* w = openForConfiguration(f);
    const QString company = QStringLiteral("O'Brien \"Best\" # 1 $bar C:\\temp\\");
    const QString address = QStringLiteral("http://crl.example/list?id=5&kind=ca#top");
    control<QLineEdit>(w, "companyBox")->setText(company);
    control<QLineEdit>(w, "crlPointsBox")->setText(address);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    QVERIFY(linesOf(f.folder.read(caConf))
                .contains(QStringLiteral("organizationName_default = O\\'Brien \\\"Best\\\" \\# 1 \\$bar C:\\\\temp\\\\")));
    // In the address only '#' is escaped; '?', '&' and '=' are written as typed.
    for (const QString& file : { caConf, baseConf })
        QVERIFY(linesOf(f.folder.read(file)).contains(QStringLiteral("URI.1 = http://crl.example/list?id=5&kind=ca\\#top")));

    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    w = openForConfiguration(f);
    // Reopening shows the text without the escapes, exactly as it was typed.
    QCOMPARE(control<QLineEdit>(w, "companyBox")->text(), company);
    QCOMPARE(control<QLineEdit>(w, "crlPointsBox")->text(), address);
}

void TestCaDataDialog::lineBreakIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // The first row puts a bare LF into a subject field, the second a CRLF into an address.
    QTest::newRow("subject field") << QStringLiteral("departmentBox") << QStringLiteral("Sales\n[ evil ]");
    QTest::newRow("address") << QStringLiteral("caRevocationUrlBox")
                             << QStringLiteral("http://a.example/\r\nprivate_key = x");
}

void TestCaDataDialog::lineBreakIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    GuiFixture f;
    const QByteArray caBefore = f.folder.read(caConf);
    const QByteArray baseBefore = f.folder.read(baseConf);
    CaDataDialog* w = openForConfiguration(f);
    w->findChild<QLineEdit*>(box)->setText(text);
    control<QLineEdit>(w, "commonNameBox")->clear(); // a missing field too: the line break is what is reported
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("A field holds a line break, which a configuration file cannot take: please "
                                     "remove it. Nothing was saved.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    // Neither file is written at all. This differs from the missing-field refusal, where the
    // addresses are still saved.
    QCOMPARE(f.folder.read(caConf), caBefore);
    QCOMPARE(f.folder.read(baseConf), baseBefore);
}

void TestCaDataDialog::readOnlyFileIsRefused()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QByteArray caBefore = f.folder.read(caConf);
    const QByteArray baseBefore = f.folder.read(baseConf);
    CaDataDialog* w = openForConfiguration(f);
    // Permissions are changed only after the window is open, so loading succeeds and only the save
    // meets the read-only file.
    QFile::setPermissions(f.folder.path(caConf), QFile::ReadOwner);
    control<QLineEdit>(w, "caRevocationUrlBox")->setText(QStringLiteral("http://new.example/ca.crl"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(caConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The base file stays unchanged too: the failure on the CA file stops the save before the
    // addresses are written to it.
    QCOMPARE(f.folder.read(caConf), caBefore);
    QCOMPARE(f.folder.read(baseConf), baseBefore);
}

void TestCaDataDialog::addressWriteFailureFollowsTheSavedMessage()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QByteArray baseBefore = f.folder.read(baseConf);
    CaDataDialog* w = openForConfiguration(f);
    // Here only the base file is read-only.
    QFile::setPermissions(f.folder.path(baseConf), QFile::ReadOwner);
    control<QLineEdit>(w, "caRevocationUrlBox")->setText(QStringLiteral("http://new.example/ca.crl"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    // The CA file is saved and reported first; the read-only warning for the base file follows it.
    QCOMPARE(f.toolkit.texts(),
        (QStringList { QStringLiteral("Configuration saved !"),
            QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(baseConf)) }));
    QVERIFY(linesOf(f.folder.read(caConf)).contains(QStringLiteral("nsCaRevocationUrl = http://new.example/ca.crl")));
    QCOMPARE(f.folder.read(baseConf), baseBefore);
}

void TestCaDataDialog::longLoadedAddressIsKeptWhole()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QString longAddress = QStringLiteral("http://crl.example/") + QString(240, QLatin1Char('a')) + QStringLiteral(".crl");
    QByteArray ca = f.folder.read(caConf);
    ca.replace("nsRevocationUrl = http://www.example.com/rev.crl", "nsRevocationUrl = " + longAddress.toLatin1());
    f.folder.write(caConf, ca);
    CaDataDialog* w = openForConfiguration(f);
    QCOMPARE(control<QLineEdit>(w, "revocationUrlBox")->text(), longAddress);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QVERIFY(linesOf(f.folder.read(baseConf)).contains(QStringLiteral("nsRevocationUrl = ") + longAddress));
}

void TestCaDataDialog::helpForAnExistingKeyPair()
{
    GuiFixture f;
    CaDataDialog* w = openForConfiguration(f);
    QTest::mouseClick(control<QPushButton>(w, "existingKeyHelpButton"), Qt::LeftButton);
    const QString folder = f.folder.root();
    // The working folder's path appears twice in the text, and the lines are broken with CRLF.
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("If you have a key pair for your CA, just: \r\n\r\n- put the certificate in the '")
            + folder
            + QStringLiteral("' directory and rename it as 'cacert.pem';\r\n- put the private key in the '") + folder
            + QStringLiteral("/private' directory and rename it as 'cakey.pem'.\r\n\r\nIn this case you do not need "
                             "to click on the 'Create CA certificate >>' button.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The help message leaves the window open.
    QVERIFY(w->isVisible());
}

void TestCaDataDialog::saveAndExitWaitWhileOpenSslRuns()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(caConf);
    CaDataDialog* w = openForConfiguration(f);
    control<QLineEdit>(w, "companyBox")->setText(QStringLiteral("Changed"));
    bool visibleDuringRun = false;
    // singleShot(0) queues the clicks. visibleDuringRun starts false, so its check below passes
    // only if they ran while Process::run was waiting on the half-second sleep.
    QTimer::singleShot(0, w, [&] {
        QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
        w->close();
        visibleDuringRun = w->isVisible();
    });
    ProcessRequest pending;
    pending.program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    pending.arguments = QStringList { QStringLiteral("0.5") };
    QVERIFY(Process::run(pending).succeeded());
    // While the run was pending, Save, Exit and close were all ignored: the window stayed up, no
    // message was shown and the file is unchanged.
    QVERIFY(visibleDuringRun);
    QVERIFY(!f.main.isVisible());
    QVERIFY(f.toolkit.shown().isEmpty());
    QCOMPARE(f.folder.read(caConf), before);

    // Once the run is over, Exit works again.
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CaDataDialog>() == nullptr);
}

void TestCaDataDialog::creationModeIsReadOnly()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    f.main.show();
    CaDataDialog* w = f.main.openCaDataDialog(CaDataDialog::Opening::CreateCa);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!f.main.isVisible());
    QVERIFY(!control<QPushButton>(w, "saveButton")->isVisible());
    QVERIFY(!control<QPushButton>(w, "existingKeyHelpButton")->isVisible());
    QVERIFY(control<QPushButton>(w, "issueButton")->isVisible());
    QVERIFY(control<QPushButton>(w, "exitButton")->isVisible());
    // In creation mode all eight subject and address boxes are locked; only the duration box can
    // be edited.
    for (QLineEdit* box : { control<QLineEdit>(w, "commonNameBox"), control<QLineEdit>(w, "companyBox"), control<QLineEdit>(w, "departmentBox"), control<QLineEdit>(w, "emailBox"), control<QLineEdit>(w, "countryBox"),
        control<QLineEdit>(w, "caRevocationUrlBox"), control<QLineEdit>(w, "revocationUrlBox"), control<QLineEdit>(w, "crlPointsBox") })
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    QVERIFY(control<QLineEdit>(w, "daysBox")->isVisible());
    QVERIFY(control<QLineEdit>(w, "daysBox")->isEnabled());
    QCOMPARE(control<QLineEdit>(w, "daysBox")->text(), QStringLiteral("3650"));
    QVERIFY(control<QLabel>(w, "validityLabel")->isVisible());
    QVERIFY(control<QLabel>(w, "daysLabel")->isVisible());
    QCOMPARE(control<QLineEdit>(w, "commonNameBox")->text(), QStringLiteral("Example Root CA"));

    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    // The mode does not stick: opened again from the settings button, the window hides the
    // duration box and unlocks the fields.
    w = openForConfiguration(f);
    QVERIFY(!control<QLineEdit>(w, "daysBox")->isVisible());
    QVERIFY(control<QLineEdit>(w, "commonNameBox")->isEnabled());
}

void TestCaDataDialog::loadFailureReturnsToTheMainWindow_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("message"); // %1: the file
    // An empty content means the file is removed. The message's %1 is the file's path.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("Cannot open %1: No such file or directory");
    QTest::newRow("field key without =") << QByteArray("[ req ]\r\ncountryName_default\r\n")
                                         << QStringLiteral("The line \"countryName_default\" of %1 has no \"=\".");
    // The line's spaces are trimmed in the message, so "  nsRevocationUrl " is reported as
    // "nsRevocationUrl".
    QTest::newRow("address key without =") << QByteArray("a = 1\r\n  nsRevocationUrl \r\n")
                                           << QStringLiteral("The line \"nsRevocationUrl\" of %1 has no \"=\".");
    // 152 lines that are not blank exceed the limit of 151 by one.
    QTest::newRow("more than 151 lines") << QByteArray("k = v\r\n").repeated(152)
                                         << QStringLiteral("%1 has more than 151 lines that are not blank, which is "
                                                           "more than Tessaro can load.");
}

void TestCaDataDialog::loadFailureReturnsToTheMainWindow()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    GuiFixture f;
    if (content.isEmpty())
        f.folder.remove(caConf);
    else
        f.folder.write(caConf, content);
    // A failed load returns null. The only message is an OK box naming the file, and the main
    // window stays visible.
    QVERIFY(openForConfiguration(f) == nullptr);
    QCOMPARE(f.toolkit.texts(), QStringList { message.arg(f.folder.path(caConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(f.main.isVisible());
    // The failed window was not merely hidden: no settings window is left anywhere.
    QVERIFY(noCaConfigWindowLeft());
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestCaDataDialog)
#include "tst_cadatadialog.moc"
