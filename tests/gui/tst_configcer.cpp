// The certificate data window: captions by type, loading, saving with the type's profile, exit,
// the new-request mode and load failures.
#include "conf/Configcer.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString baseConf = QStringLiteral("configurations/openssl_base.conf");

// Opening the window hides the main window; this returns null when loading the file fails and no
// window is shown.
Configcer* openForConfiguration(GuiFixture& f, const QString& type = QStringLiteral("Server"))
{
    f.main.certype->setCurrentText(type);
    // Shown first so the tests can see it hide while the data window is open and come back
    // afterwards.
    f.main.show();
    QTest::mouseClick(f.main.Command9, Qt::LeftButton);
    return shownWindow<Configcer>();
}

// The file is written with CRLF, so each element is one line without its ending, ready for an
// exact contains() test.
QStringList linesOf(const QByteArray& content) { return QString::fromUtf8(content).split(QStringLiteral("\r\n")); }

} // namespace

class TestConfigcer : public QObject {
    Q_OBJECT

private slots:
    void captionsFollowTheType_data();
    void captionsFollowTheType();
    void opensWithTheFileValues();
    void defaultTextsShowWhereTheFileHasNoValue();
    void saveWritesTheFieldsAndTheProfile_data();
    void saveWritesTheFieldsAndTheProfile();
    void savedFileKeepsItsLayout();
    void emptyCountryIsRefused();
    void lineBreakIsRefused();
    void readOnlyFileIsRefused();
    void exitAndReopenShowTheSavedValues();
    void newRequestModeIsReadOnly();
    void loadFailureReturnsToTheMainWindow_data();
    void loadFailureReturnsToTheMainWindow();
};

void TestConfigcer::captionsFollowTheType_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("Server") << QStringLiteral("Server");
    QTest::newRow("E-mail") << QStringLiteral("E-mail");
    QTest::newRow("Application") << QStringLiteral("Application");
}

void TestConfigcer::captionsFollowTheType()
{
    QFETCH(QString, type);
    GuiFixture f;
    Configcer* w = openForConfiguration(f, type);
    QVERIFY(w);
    // The title and the first caption both take the type's name.
    QCOMPARE(w->windowTitle(), type + QStringLiteral(" Certificate"));
    QCOMPARE(w->Label1->text(), type + QStringLiteral(" Common Name"));
}

void TestConfigcer::opensWithTheFileValues()
{
    GuiFixture f;
    Configcer* w = openForConfiguration(f);
    QVERIFY(w);
    // The main window is hidden while the data window is open.
    QVERIFY(!f.main.isVisible());
    const QList<QPair<QLabel*, QString>> labels = { { w->Label2, "Company Name:" }, { w->Label3, "Department Name:" },
        { w->Label4, "E-mail:" }, { w->Label5, "Country:" } };
    for (const auto& [label, caption] : labels)
        QCOMPARE(label->text(), caption);
    // The boxes show the values of the shipped configuration file, and all of them can be edited
    // in this mode.
    const QList<QPair<QLineEdit*, QString>> boxes = { { w->Text8, "server.example.com" }, { w->Text4, "Company Name" },
        { w->Text6, "Department Name" }, { w->Text10, "admin@example.com" }, { w->Text2, "US" } };
    for (const auto& [box, text] : boxes) {
        QCOMPARE(box->text(), text);
        QVERIFY(box->isEnabled());
    }
    // The country box takes only two characters.
    QCOMPARE(w->Text2->maxLength(), 2);
    QCOMPARE(w->Command1->text(), QStringLiteral("Save configuration"));
    QCOMPARE(w->Command2->text(), QStringLiteral("Create request"));
    QCOMPARE(w->Command3->text(), QStringLiteral("Exit"));
    QVERIFY(w->Command1->isVisible());
    // Create request is hidden when the window is opened to configure.
    QVERIFY(!w->Command2->isVisible());
    QVERIFY(w->Command3->isVisible());
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestConfigcer::defaultTextsShowWhereTheFileHasNoValue()
{
    GuiFixture f;
    // The file holds only the organization name; every other box shows its default text.
    f.folder.write(baseConf, "[ req_distinguished_name ]\r\norganizationName_default = Acme\r\n");
    Configcer* w = openForConfiguration(f);
    QCOMPARE(w->Text8->text(), QStringLiteral("server.example.com"));
    QCOMPARE(w->Text4->text(), QStringLiteral("Acme"));
    QCOMPARE(w->Text6->text(), QStringLiteral("Department Name"));
    QCOMPARE(w->Text10->text(), QStringLiteral("admin@example.com"));
    QCOMPARE(w->Text2->text(), QStringLiteral("US"));
}

void TestConfigcer::saveWritesTheFieldsAndTheProfile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("profile");
    // Each type's profile lines, expected verbatim in the saved file.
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

void TestConfigcer::saveWritesTheFieldsAndTheProfile()
{
    QFETCH(QString, type);
    QFETCH(QStringList, profile);
    GuiFixture f;
    Configcer* w = openForConfiguration(f, QStringLiteral("Server"));
    // The profile is the one of the type in the main window's box when saving.
    f.main.certype->setCurrentText(type);
    // The blanks around the name are trimmed, as the expected commonName_default line shows.
    w->Text8->setText(QStringLiteral("  host.acme.example "));
    w->Text4->setText(QStringLiteral("Acme"));
    w->Text6->setText(QStringLiteral("Sales"));
    w->Text10->setText(QStringLiteral("it@acme.example"));
    w->Text2->setText(QStringLiteral("GB"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);

    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Configuration saved !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Information));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Save Configuration"));
    const QStringList lines = linesOf(f.folder.read(baseConf));
    for (const QString& line : profile + QStringList { "commonName_default = host.acme.example",
                                   "organizationName_default = Acme", "organizationalUnitName_default = Sales",
                                   "emailAddress_default = it@acme.example", "countryName_default = GB" })
        QVERIFY2(lines.contains(line), qPrintable(line));
    // Saving leaves the window open.
    QVERIFY(w->isVisible());
}

void TestConfigcer::savedFileKeepsItsLayout()
{
    GuiFixture f;
    Configcer* w = openForConfiguration(f);
    // Saving the values as loaded must keep the file's sections, comments and single blank lines.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    const QByteArray saved = f.folder.read(baseConf);
    QVERIFY(saved.startsWith("RANDFILE = private/.rand\r\n\r\n[ ca ]\r\ndefault_ca = CA_default\r\n\r\n[ CA_default ]\r\n"));
    QVERIFY(saved.contains("preserve = no\r\npolicy = policy_match\r\n\r\n[ policy_match ]\r\n"));
    QVERIFY(saved.contains("emailAddress_default = admin@example.com\r\n\r\n[ req_attributes ]\r\n"));
    QVERIFY(saved.contains("[ x509v3_extensions ]\r\n#nsCaRevocationUrl\r\n#nsComment\r\n"));
    // Never two blank lines in a row, so saving adds no blank lines.
    QVERIFY(!saved.contains("\r\n\r\n\r\n"));
}

void TestConfigcer::emptyCountryIsRefused()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(baseConf);
    Configcer* w = openForConfiguration(f);
    // An empty country is one of the required fields left blank.
    w->Text2->clear();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { QStringLiteral("Please insert all the required fields !") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    // The refusal leaves the file as it was.
    QCOMPARE(f.folder.read(baseConf), before);
}

void TestConfigcer::lineBreakIsRefused()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(baseConf);
    Configcer* w = openForConfiguration(f);
    // Written as typed, this would add a new section to the file; any line break is refused
    // instead.
    w->Text8->setText(QStringLiteral("host\n[ req ]\nprompt = yes"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("A field holds a line break, which a configuration file cannot take: please "
                                     "remove it. Nothing was saved.") });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
    QCOMPARE(f.folder.read(baseConf), before);
}

void TestConfigcer::readOnlyFileIsRefused()
{
    GuiFixture f;
    const QByteArray before = f.folder.read(baseConf);
    Configcer* w = openForConfiguration(f);
    // The permission is changed after opening, so loading works and only the write fails.
    QFile::setPermissions(f.folder.path(baseConf), QFile::ReadOwner);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(),
        QStringList { QStringLiteral("Cannot write %1: the file is read-only.").arg(f.folder.path(baseConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    // The file is left as it was.
    QCOMPARE(f.folder.read(baseConf), before);
}

void TestConfigcer::exitAndReopenShowTheSavedValues()
{
    GuiFixture f;
    Configcer* w = openForConfiguration(f);
    w->Text6->setText(QStringLiteral("Saved Department"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // Typed after saving and not saved: Exit drops it, so the reopened window shows the saved
    // text.
    w->Text6->setText(QStringLiteral("Typed Only"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<Configcer>() == nullptr);

    w = openForConfiguration(f);
    QCOMPARE(w->Text6->text(), QStringLiteral("Saved Department"));
    // Closing the window by its frame also brings the main window back.
    w->close();
    QVERIFY(f.main.isVisible());
    QVERIFY(shownWindow<Configcer>() == nullptr);
}

void TestConfigcer::newRequestModeIsReadOnly()
{
    GuiFixture f;
    f.main.certype->setCurrentText(QStringLiteral("E-mail"));
    f.main.show();
    // This mode is reached through Configcer::open and not through the button.
    Configcer* w = Configcer::open(f.main, Configcer::Opening::NewRequest);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!f.main.isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("E-mail Certificate"));
    QCOMPARE(w->Label1->text(), QStringLiteral("E-mail Common Name"));
    QVERIFY(!w->Command1->isVisible());
    QVERIFY(w->Command2->isVisible());
    QVERIFY(w->Command3->isVisible());
    // Every box is disabled: the data can be seen but not changed before the request is made.
    for (QLineEdit* box : { w->Text8, w->Text4, w->Text6, w->Text10, w->Text2 })
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    QCOMPARE(w->Text8->text(), QStringLiteral("server.example.com"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QVERIFY(f.main.isVisible());
}

void TestConfigcer::loadFailureReturnsToTheMainWindow_data()
{
    // An empty content means the file is deleted, and %1 in the message stands for its full path.
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("message"); // %1: the file
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("Cannot open %1: No such file or directory");
    QTest::newRow("field key without =") << QByteArray("[ req ]\r\n commonName_default\r\n")
                                         << QStringLiteral("The line \"commonName_default\" of %1 has no \"=\".");
    // 152 comment lines, one over the limit; comment lines count as lines that are not blank.
    QTest::newRow("more than 151 lines") << QByteArray("# c\r\n").repeated(152)
                                         << QStringLiteral("%1 has more than 151 lines that are not blank, which is "
                                                           "more than Tessaro can load.");
}

void TestConfigcer::loadFailureReturnsToTheMainWindow()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    GuiFixture f;
    if (content.isEmpty())
        f.folder.remove(baseConf);
    else
        f.folder.write(baseConf, content);
    // A failed load opens no window and returns null.
    QVERIFY(openForConfiguration(f) == nullptr);
    QCOMPARE(f.toolkit.texts(), QStringList { message.arg(f.folder.path(baseConf)) });
    QCOMPARE(f.toolkit.last().style, int(MsgBox::OkOnly));
    QCOMPARE(f.toolkit.last().title, QStringLiteral("Tessaro"));
    QVERIFY(f.main.isVisible());
    // No data window is left among the top-level widgets, not even a hidden one.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Configcer*>(widget));
}

QTEST_MAIN(TestConfigcer)
#include "tst_configcer.moc"
