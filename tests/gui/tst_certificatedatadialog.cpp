// The certificate data window: captions by type, loading, saving with the type's profile, exit,
// the new-request mode and load failures.
#include "support/Controls.h"
#include "gui/CertificateDataDialog.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Path of the configuration the window loads and saves, relative to the fixture's folder; tests
// read it before and after a click to prove whether the save touched the file.
const QString baseConf = QStringLiteral("configurations/openssl_base.conf");

// Picks the type in the main window, shows the main window and clicks its certificate-data button,
// then returns the window that came up. It returns null when no window is shown, which
// loadFailureReturnsToTheMainWindow relies on; the type defaults to Server.
CertificateDataDialog* openForConfiguration(GuiFixture& f, const QString& type = QStringLiteral("Server"))
{
    // The type has to be set before the click, because the captions and the saved profile follow
    // the type selected when the window opens.
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    return shownWindow<CertificateDataDialog>();
}

// Splits the saved file on CRLF, so a check can match a whole line such as "countryName_default =
// GB". A file written with bare LF endings would come back as a single element and every line
// check would fail.
QStringList linesOf(const QByteArray& content) { return QString::fromUtf8(content).split(QStringLiteral("\r\n")); }

} // namespace

// Each test builds its own GuiFixture, so no main window, folder or recorded message carries over
// between tests or data rows.
class TestCertificateDataDialog : public QObject {
    Q_OBJECT

private slots:
    void captionsFollowTheType_data();
    void captionsFollowTheType();
    void opensWithTheFileValues();
    void hintsShowInEmptyBoxes_data();
    void hintsShowInEmptyBoxes();
    void saveWritesTheFieldsAndTheProfile_data();
    void saveWritesTheFieldsAndTheProfile();
    void savedFileKeepsItsLayout();
    void onlyTheCommonNameIsRequired_data();
    void onlyTheCommonNameIsRequired();
    void lineBreakIsRefused();
    void readOnlyFileIsRefused();
    void exitAndReopenShowTheSavedValues();
    void newRequestModeIsReadOnly();
    void loadFailureReturnsToTheMainWindow_data();
    void loadFailureReturnsToTheMainWindow();
};

// Each row opens the window for one type; the test expects the title "<type> Certificate" and the
// label "<type> Common Name", for example "E-mail Certificate".
void TestCertificateDataDialog::captionsFollowTheType_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("Server") << QStringLiteral("Server");
    QTest::newRow("E-mail") << QStringLiteral("E-mail");
    QTest::newRow("Application") << QStringLiteral("Application");
}

void TestCertificateDataDialog::captionsFollowTheType()
{
    QFETCH(QString, type);
    GuiFixture f;
    CertificateDataDialog* w = openForConfiguration(f, type);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), type + QStringLiteral(" Certificate"));
    QCOMPARE(control<QLabel>(w, "commonNameLabel")->text(), type + QStringLiteral(" Common Name"));
}

// Opening for editing hides the main window, fills each box from the chosen data's file and leaves
// every box enabled. Only Save and Exit are visible, and loading must raise no message box.
void TestCertificateDataDialog::opensWithTheFileValues()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CertificateDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    QVERIFY(!f.main.isVisible());
    const QList<QPair<QLabel*, QString>> labels = { { control<QLabel>(w, "companyLabel"), "Company Name:" },
        { control<QLabel>(w, "departmentLabel"), "Department Name:" }, { control<QLabel>(w, "emailLabel"), "E-mail:" }, { control<QLabel>(w, "countryLabel"), "Country:" } };
    for (const auto& [label, caption] : labels)
        QCOMPARE(label->text(), caption);
    const QList<QPair<QLineEdit*, QString>> boxes = { { control<QLineEdit>(w, "commonNameBox"), "server.example.com" },
        { control<QLineEdit>(w, "companyBox"), "Company Name" }, { control<QLineEdit>(w, "departmentBox"), "Department Name" },
        { control<QLineEdit>(w, "emailBox"), "admin@example.com" }, { control<QLineEdit>(w, "countryBox"), "US" } };
    for (const auto& [box, text] : boxes) {
        QCOMPARE(box->text(), text);
        QVERIFY(box->isEnabled());
    }
    // The country box takes at most two characters.
    QCOMPARE(control<QLineEdit>(w, "countryBox")->maxLength(), 2);
    QCOMPARE(control<QPushButton>(w, "saveButton")->text(), QStringLiteral("Save configuration"));
    QCOMPARE(control<QPushButton>(w, "createRequestButton")->text(), QStringLiteral("Create request"));
    QCOMPARE(control<QPushButton>(w, "exitButton")->text(), QStringLiteral("Exit"));
    QVERIFY(control<QPushButton>(w, "saveButton")->isVisible());
    QVERIFY(!control<QPushButton>(w, "createRequestButton")->isVisible());
    QVERIFY(control<QPushButton>(w, "exitButton")->isVisible());
    // The toolkit records every message box shown; an empty record means the load raised none.
    QVERIFY(f.toolkit.shown().isEmpty());
}

// Row one keeps the fixture's supplied file, where every field is blank. Row two writes a file
// holding only the company key, to show that a loaded value fills its box while the other boxes
// stay empty and show their hints.
void TestCertificateDataDialog::hintsShowInEmptyBoxes_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the supplied file
    QTest::addColumn<QString>("company");
    QTest::newRow("supplied file") << QByteArray() << QString();
    QTest::newRow("file without the keys")
        << QByteArray("[ req_distinguished_name ]\r\norganizationName_default = Acme\r\n") << QStringLiteral("Acme");
}

void TestCertificateDataDialog::hintsShowInEmptyBoxes()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, company);
    GuiFixture f;
    // Empty content keeps the fixture's own file rather than writing an empty one.
    if (!content.isEmpty())
        f.folder.write(baseConf, content);
    CertificateDataDialog* w = openForConfiguration(f);
    QVERIFY(w);
    // Grey examples in empty boxes, never a value.
    const QList<QPair<QLineEdit*, QString>> hints = { { control<QLineEdit>(w, "commonNameBox"), "server.example.com" },
        { control<QLineEdit>(w, "companyBox"), "Company Name" }, { control<QLineEdit>(w, "departmentBox"), "Department Name" },
        { control<QLineEdit>(w, "emailBox"), "admin@example.com" }, { control<QLineEdit>(w, "countryBox"), "US" },
        { control<QLineEdit>(w, "alternativeNamesBox"), "www.example.org, *.example.org, 10.1.2.3" } };
    // Every box except the company box must be empty; the company box holds the row's value, which
    // is empty for the supplied file.
    for (const auto& [box, hint] : hints) {
        QCOMPARE(box->text(), box == control<QLineEdit>(w, "companyBox") ? company : QString());
        QCOMPARE(box->placeholderText(), hint);
    }
}

// Each row lists the three profile lines that saving must write for its type; spacing after the
// commas differs between types, so the lines are matched exactly.
void TestCertificateDataDialog::saveWritesTheFieldsAndTheProfile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("profile");
    QTest::newRow("Server") << QStringLiteral("Server")
                            << QStringList { "nsCertType = server",
                                   "keyUsage = digitalSignature,dataEncipherment,nonRepudiation,keyEncipherment",
                                   "extendedKeyUsage = serverAuth" };
    QTest::newRow("E-mail") << QStringLiteral("E-mail")
                            << QStringList { "nsCertType = client, email",
                                   "keyUsage = digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment",
                                   "extendedKeyUsage = clientAuth, emailProtection, 1.3.6.1.4.1.311.20.2.2" };
    QTest::newRow("Application") << QStringLiteral("Application")
                                 << QStringList { "nsCertType = client, objsign",
                                        "keyUsage = keyEncipherment, dataEncipherment", "extendedKeyUsage = codeSigning" };
}

void TestCertificateDataDialog::saveWritesTheFieldsAndTheProfile()
{
    QFETCH(QString, type);
    QFETCH(QStringList, profile);
    GuiFixture f;
    // The profile is the one of the type the window was opened for, which its caption names.
    CertificateDataDialog* w = openForConfiguration(f, type);
    // The blanks around the name are deliberate: the line check below expects the saved common
    // name trimmed to "host.acme.example".
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("  host.acme.example "));
    control<QLineEdit>(w, "companyBox")->setText(QStringLiteral("Acme"));
    control<QLineEdit>(w, "departmentBox")->setText(QStringLiteral("Sales"));
    control<QLineEdit>(w, "emailBox")->setText(QStringLiteral("it@acme.example"));
    control<QLineEdit>(w, "countryBox")->setText(QStringLiteral("GB"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);

    // texts() lists every message shown so far, so comparing it with a one-element list also
    // proves that no other box came up.
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Save Configuration"));
    const QStringList lines = linesOf(f.folder.read(baseConf));
    // Profile and field lines are checked only for presence, not position; the order of the file
    // is covered by savedFileKeepsItsLayout.
    for (const QString& line : profile + QStringList { "commonName_default = host.acme.example",
                                   "organizationName_default = Acme", "organizationalUnitName_default = Sales",
                                   "emailAddress_default = it@acme.example", "countryName_default = GB" })
        QVERIFY2(lines.contains(line), qPrintable(line));
    // Saving leaves the window open; only Exit or closing the window brings back the main window.
    QVERIFY(w->isVisible());
}

// Saving unchanged data must keep the file's sections, single blank lines between them and
// commented-out keys, all with CRLF endings. The last check forbids two blank lines in a row,
// which would show the save adding a blank line.
void TestCertificateDataDialog::savedFileKeepsItsLayout()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CertificateDataDialog* w = openForConfiguration(f);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    const QByteArray saved = f.folder.read(baseConf);
    QVERIFY(saved.startsWith("RANDFILE = private/.rand\r\n\r\n[ ca ]\r\ndefault_ca = CA_default\r\n\r\n[ CA_default ]\r\n"));
    QVERIFY(saved.contains("preserve = no\r\npolicy = policy_match\r\n\r\n[ policy_match ]\r\n"));
    QVERIFY(saved.contains("emailAddress_default = admin@example.com\r\n\r\n[ req_attributes ]\r\n"));
    QVERIFY(saved.contains("[ x509v3_extensions ]\r\n#nsCaRevocationUrl\r\n#nsComment\r\n"));
    QVERIFY(!saved.contains("\r\n\r\n\r\n"));
}

// A common name of blanks counts as empty once trimmed, so the second row expects the save to be
// refused.
void TestCertificateDataDialog::onlyTheCommonNameIsRequired_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<bool>("saved");
    QTest::newRow("every other field empty") << QStringLiteral("host.acme.example") << true;
    QTest::newRow("common name of blanks") << QStringLiteral("   ") << false;
}

void TestCertificateDataDialog::onlyTheCommonNameIsRequired()
{
    QFETCH(QString, commonName);
    QFETCH(bool, saved);
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QByteArray before = f.folder.read(baseConf);
    CertificateDataDialog* w = openForConfiguration(f);
    // The optional boxes are cleared to show that empty fields still save, as keys with nothing
    // after " = ".
    for (QLineEdit* box : { control<QLineEdit>(w, "companyBox"), control<QLineEdit>(w, "departmentBox"), control<QLineEdit>(w, "emailBox"), control<QLineEdit>(w, "countryBox") })
        box->clear();
    control<QLineEdit>(w, "commonNameBox")->setText(commonName);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    // On refusal the file must be byte for byte what it was before the window opened.
    if (!saved) {
        QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Please insert all the required fields !") });
        QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
        QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
        QCOMPARE(f.folder.read(baseConf), before);
        return;
    }
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    const QStringList lines = linesOf(f.folder.read(baseConf));
    for (const char* line : { "commonName_default = host.acme.example", "organizationName_default = ",
             "organizationalUnitName_default = ", "emailAddress_default = ", "countryName_default = " })
        QVERIFY2(lines.contains(QString::fromLatin1(line)), line);
}

// The typed name holds line breaks followed by text shaped like a section and a key. The save must
// refuse the whole input with an Error box and leave the file as it was.
void TestCertificateDataDialog::lineBreakIsRefused()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(baseConf);
    CertificateDataDialog* w = openForConfiguration(f);
    control<QLineEdit>(w, "commonNameBox")->setText(QStringLiteral("host\n[ req ]\nprompt = yes"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("A field holds a line break, which a configuration file cannot take: please "
                                     "remove it. Nothing was saved.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    QCOMPARE(f.folder.read(baseConf), before);
}

void TestCertificateDataDialog::readOnlyFileIsRefused()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    const QByteArray before = f.folder.read(baseConf);
    CertificateDataDialog* w = openForConfiguration(f);
    // Permissions are dropped after the window has loaded, so loading succeeds and only the write
    // fails. The message names the full path and uses the OkOnly style, not the Error style used
    // for input problems.
    QFile::setPermissions(f.folder.path(baseConf), QFile::ReadOwner);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(baseConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QCOMPARE(f.folder.read(baseConf), before);
}

// Save stores what the boxes held at the click. Text typed afterwards is dropped by Exit, so
// reopening shows "Saved Department"; closing the reopened window also brings back the main window
// and leaves no dialog shown.
void TestCertificateDataDialog::exitAndReopenShowTheSavedValues()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    CertificateDataDialog* w = openForConfiguration(f);
    control<QLineEdit>(w, "departmentBox")->setText(QStringLiteral("Saved Department"));
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    control<QLineEdit>(w, "departmentBox")->setText(QStringLiteral("Typed Only"));
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CertificateDataDialog>() == nullptr);

    w = openForConfiguration(f);
    QCOMPARE(control<QLineEdit>(w, "departmentBox")->text(), QStringLiteral("Saved Department"));
    w->close();
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<CertificateDataDialog>() == nullptr);
}

// The new-request mode is opened directly through openCertificateDataDialog rather than a button.
// It shows the data read-only, with Create request in place of Save, and its captions still follow
// the type chosen in the main window.
void TestCertificateDataDialog::newRequestModeIsReadOnly()
{
    GuiFixture f;
    TestCa::chooseData(f.folder);
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
    f.main.show();
    CertificateDataDialog* w = f.main.openCertificateDataDialog(CertificateDataDialog::Opening::NewRequest);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!f.main.isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("E-mail Certificate"));
    QCOMPARE(control<QLabel>(w, "commonNameLabel")->text(), QStringLiteral("E-mail Common Name"));
    QVERIFY(!control<QPushButton>(w, "saveButton")->isVisible());
    QVERIFY(control<QPushButton>(w, "createRequestButton")->isVisible());
    QVERIFY(control<QPushButton>(w, "exitButton")->isVisible());
    for (QLineEdit* box : { control<QLineEdit>(w, "commonNameBox"), control<QLineEdit>(w, "companyBox"), control<QLineEdit>(w, "departmentBox"), control<QLineEdit>(w, "emailBox"), control<QLineEdit>(w, "countryBox") })
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    // The disabled boxes still show the values loaded from the chosen data's file.
    QCOMPARE(control<QLineEdit>(w, "commonNameBox")->text(), QStringLiteral("server.example.com"));
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
}

// Each row sets up a bad configuration and gives the expected message; %1 is replaced by the
// file's full path before the comparison.
void TestCertificateDataDialog::loadFailureReturnsToTheMainWindow_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("message"); // %1: the file
    // Empty content means the file is removed, so opening it fails.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("Cannot open %1: No such file or directory");
    QTest::newRow("field key without =") << QByteArray("[ req ]\r\n commonName_default\r\n")
                                         << QStringLiteral("The line \"commonName_default\" of %1 has no \"=\".");
    // 152 non-blank comment lines, one more than the limit the message states.
    QTest::newRow("more than 151 lines") << QByteArray("# c\r\n").repeated(152)
                                         << QStringLiteral("%1 has more than 151 lines that are not blank, which is "
                                                           "more than Tessaro can load.");
}

void TestCertificateDataDialog::loadFailureReturnsToTheMainWindow()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    GuiFixture f;
    if (content.isEmpty())
        f.folder.remove(baseConf);
    else
        f.folder.write(baseConf, content);
    // A failed load returns no window, shows one OkOnly message and keeps the main window visible.
    QVERIFY(openForConfiguration(f) == nullptr);
    QCOMPARE(f.toolkit.texts(), QStringList { message.arg(f.folder.path(baseConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(f.main.isVisible());
    // Every top-level widget is scanned, hidden ones included, so a dialog left behind after a
    // failed load would fail the test too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<CertificateDataDialog*>(widget));
}

QTEST_MAIN(TestCertificateDataDialog)
#include "tst_certificatedatadialog.moc"
