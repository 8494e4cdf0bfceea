// The real windows on an X server (Xvfb), driven along the main road of a new CA: an empty folder,
// the password, the CA data, the CA creation, the certificate data, the request, the issuance, the
// list, the revocation and the revocation list. Each step is one test function working on the same
// folder, in order. Every window's visible texts are checked and its picture is saved as a PNG into
// $TESSARO_SCREENSHOTS (or a temporary folder, dropped after the run). Message boxes are answered by
// the scripted toolkit; the windows themselves are the real ones.
#include "support/Controls.h"
#include "core/AppInfo.h"
#include "gui/PasswordDialog.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/CustomerRequestDialog.h"
#include "gui/ImportCaDialog.h"
#include "gui/RevokeDialog.h"
#include "core/database/CertificateListModel.h"
#include "gui/CertificateViewer.h"
#include "gui/HistoryWindow.h"
#include "support/GuiFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What a user reads in `window`, in the order the window made its controls: the captions of the
// visible buttons and labels, the texts of the visible boxes (a password box shows its mask) and the
// item shown by each drop-down list.
QStringList visibleTexts(QWidget* window)
{
    QStringList texts;
    // Qt's isVisible() is true only when the widget and every ancestor up to its window are shown,
    // so the controls on a hidden page or group drop out here together with their container.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        // Buttons are listed even with an empty caption, and line edits even when empty, while
        // labels are listed only when they hold text; an empty box therefore shows up as an ""
        // entry, as the "Permitted names:", "" pairs in the expected lists below.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts.append(button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts.append(label->text());
        else if (auto* box = qobject_cast<QLineEdit*>(widget))
            texts.append(box->displayText());
        else if (auto* list = qobject_cast<QComboBox*>(widget))
            texts.append(list->currentText());
    }
    return texts;
}

// The main window's texts but the list and the fixed bottom band, which every step shares.
QStringList mainTexts(const QString& folder, int issued, const QString& caEnd = QStringLiteral("No CA certificate."))
{
    // The order must match visibleTexts() item for item, because each step compares whole lists
    // with QCOMPARE. For example, after the first issuance `issued` = 1 gives "Issued
    // certificates: 1", and `caEnd` takes the end-date sentence in place of the default.
    return { "Configure CA certificate data >>", "Create CA certificate >>", "Display CA certificate >>",
        "Install CA certificate >>", caEnd,
        "New certificate type", "Server", "Configure certificate data >>", "New certificate request >>",
        "Issue the certificate >>", "Save private key >>", "Save the certificate in PKCS#12 format >>",
        "Save the certificate chain >>", "Revoke a certificate", "Renew the certificate >>",
        "Issue a new revocation list (CRL)", "Display last CRL", "Find a certificate", "Update the list",
        "Working folder: " + folder, QStringLiteral("Issued certificates: %1").arg(issued),
        QStringLiteral("Ending within 30 days: 0"),
        "Tessaro version " + AppInfo::version(), AppInfo::homePage(), "Designed to work with OpenSSL 3.0",
        AppInfo::openSslDownloadPage(), "Quit" };
}

} // namespace

// QtTest runs the private slots in the order they are declared, with init() and cleanup() around
// each one. The road steps from emptyFolder to history share m_road and rely on what the step
// before them left in the folder. The last three steps build their own GuiFixture.
class TestScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // First step of the road: it starts the main window, so every later road step finds it already
    // running.
    void emptyFolder();
    void password();
    void caData();
    void caCreation();
    void certificateData();
    void request();
    void issuance();
    void certificateViewer();
    void revocation();
    void revocationList();
    void history();
    void customerRequest();
    void importCa();
    void subordinateCaCreation();
    void cleanupTestCase();

private:
    // Takes the window's picture from the X server as the user sees it and saves it as `name`.png.
    void saveScreenshot(QWidget* window, const QString& name);
    // The message boxes shown since the last check were those of `texts`, in order; forgets them.
    void expectMessages(const QStringList& texts);

    // Used only when TESSARO_SCREENSHOTS is empty; its folder and the pictures in it go away when
    // the test object is destroyed.
    QTemporaryDir m_temporary;
    QString m_pictures;
    std::unique_ptr<GuiFixture> m_road; // the one working folder of the road
    // Set by cleanup() after any failed step and read by init() to skip the remaining road steps.
    bool m_roadBroken = false; // a step failed: the steps after it cannot run
};

void TestScreens::initTestCase()
{
    // Grabbing pixels from the X server and waiting for exposure need the xcb platform. A skip in
    // initTestCase skips every test function of the case.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: run it through tools/xvfb-test.sh");
    // An unset variable also yields an empty string, so both cases fall back to the temporary
    // folder.
    m_pictures = qEnvironmentVariable("TESSARO_SCREENSHOTS");
    if (m_pictures.isEmpty())
        m_pictures = m_temporary.path();
    // mkpath also succeeds when the folder already exists, and it creates any missing parents of a
    // TESSARO_SCREENSHOTS path.
    QVERIFY(QDir().mkpath(m_pictures));
    m_road = std::make_unique<GuiFixture>();
    // The history step expects this same value in column 1 of the journal's last row.
    m_road->session.face = QStringLiteral("window");
}

void TestScreens::init()
{
    const QLatin1String step(QTest::currentTestFunction());
    // These three steps work in a GuiFixture of their own, so they still run after a road step
    // failed.
    if (m_roadBroken && step != QLatin1String("customerRequest") && step != QLatin1String("importCa")
        && step != QLatin1String("subordinateCaCreation"))
        QSKIP("an earlier step of the road failed");
}

void TestScreens::cleanup()
{
    // Any failure marks the road as broken, but the off-road steps are exempt in init() anyway.
    if (QTest::currentTestFailed())
        m_roadBroken = true;
}

void TestScreens::cleanupTestCase()
{
    // Checked only when initTestCase got as far as creating the fixture; the whole road must leave
    // no unscripted message boxes behind.
    if (m_road)
        QCOMPARE(m_road->toolkit.unscripted().size(), 0);
    // Destroys the fixture and its windows here, at the end of the test case, rather than when the
    // test object itself is destroyed.
    m_road.reset();
}

// A failing QVERIFY or QCOMPARE here returns from this helper only. The calling step goes on, but
// QtTest has already marked it failed, so cleanup() still breaks the road.
void TestScreens::saveScreenshot(QWidget* window, const QString& name)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // repaint() paints at once, and processEvents() lets the paint reach the X server before the
    // grab reads it back.
    window->repaint();
    QCoreApplication::processEvents();
    const QImage picture = window->screen()->grabWindow(window->winId()).toImage();
    // The grab is in device pixels. For example, a 400×300 window at ratio 2 must give an 800×600
    // picture; a smaller picture means the window was cut off or covered.
    QCOMPARE(picture.size(), window->size() * window->devicePixelRatio());
    // A window that was drawn has more than its background colour.
    QSet<QRgb> colours;
    // Samples every 7th pixel in both directions and stops as soon as three distinct colours are
    // seen. A 700×490 picture has at most 100×70 samples, but a drawn window usually stops after a
    // few rows.
    for (int y = 0; y < picture.height() && colours.size() < 3; y += 7) {
        for (int x = 0; x < picture.width() && colours.size() < 3; x += 7)
            colours.insert(picture.pixel(x, y));
    }
    // A picture with one or two colours is taken as never drawn, for example a plain background
    // with at most a single frame colour.
    QVERIFY(colours.size() >= 3);
    const QString path = m_pictures + QLatin1Char('/') + name + QStringLiteral(".png");
    // Converting to RGB888 drops any alpha channel. A quality of 0 asks Qt's PNG writer for the
    // smallest file. On failure the path is printed as the message.
    QVERIFY2(picture.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 0), qPrintable(path));
}

void TestScreens::expectMessages(const QStringList& texts)
{
    ScriptedToolkit& toolkit = m_road->toolkit;
    // Prints the details of each box, so a failed comparison below still leaves the OpenSSL output
    // or error text in the log.
    for (const ScriptedToolkit::Box& box : toolkit.shown()) {
        if (!box.details.isEmpty())
            qInfo("%s\n%s", qPrintable(box.text), qPrintable(box.details));
    }
    const QStringList shown = toolkit.texts();
    // Cleared before the comparison: QCOMPARE returns on a mismatch, and without this the stale
    // boxes would also spoil the next step's check.
    toolkit.clearShown();
    QCOMPARE(shown, texts);
}

void TestScreens::emptyFolder()
{
    GuiFixture& f = *m_road;
    f.main.start();
    QVERIFY(f.main.isVisible());
    // No CA key exists yet in the new folder, so start() must not open the password window.
    QVERIFY(shownWindow<PasswordDialog>() == nullptr); // no CA key yet: no password asked
    QCOMPARE(f.main.windowTitle(), QStringLiteral("Tessaro"));
    QCOMPARE(visibleTexts(&f.main), mainTexts(f.folder.root(), 0));
    saveScreenshot(&f.main, QStringLiteral("main-empty"));
    expectMessages({});
}

void TestScreens::password()
{
    GuiFixture& f = *m_road;
    // The action is triggered directly rather than through the menu, so no menu pops up during the
    // step.
    control<QAction>(f.main, "passwordAction")->trigger();
    PasswordDialog* pass = shownWindow<PasswordDialog>();
    QVERIFY(pass);
    // The main window hides while the password window is open and is shown again after OK.
    QVERIFY(!f.main.isVisible());
    QCOMPARE(pass->windowTitle(), QStringLiteral("Tessaro Pwd"));
    QTest::keyClicks(control<QLineEdit>(pass, "passwordBox"), QStringLiteral("correct horse"));
    const QString mask = control<QLineEdit>(pass, "passwordBox")->displayText();
    // "correct horse" has 13 characters, space included, so the mask holds 13 characters.
    QCOMPARE(mask.size(), 13);
    // The mask must not reveal the letters; the typed text starts with 'c', so any 'c' here would
    // mean the box echoes what is typed.
    QVERIFY(!mask.contains(QLatin1Char('c')));
    QCOMPARE(visibleTexts(pass), (QStringList { "CA Private key Password", mask, "OK", "Abort" }));
    saveScreenshot(pass, QStringLiteral("password"));
    QTest::mouseClick(control<QPushButton>(pass, "okButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    // OK keeps the typed password in the shared session for the later steps of the road.
    QCOMPARE(f.session.caPassword, QStringLiteral("correct horse"));
    expectMessages({});
}

void TestScreens::caData()
{
    GuiFixture& f = *m_road;
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    CaDataDialog* window = shownWindow<CaDataDialog>();
    QVERIFY(window);
    QVERIFY(!f.main.isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("CA Admin"));
    // Each pair binds a box to the UTF-8 text it gets; the loop runs over a braced list of pairs
    // with structured bindings.
    for (const auto& [box, text] : { std::pair { control<QLineEdit>(window, "commonNameBox"), "Müller Root CA" },
             std::pair { control<QLineEdit>(window, "companyBox"), "Müller Werkzeugbau GmbH" }, std::pair { control<QLineEdit>(window, "departmentBox"), "IT" },
             std::pair { control<QLineEdit>(window, "emailBox"), "ca@mueller-werkzeugbau.example" }, std::pair { control<QLineEdit>(window, "countryBox"), "DE" },
             std::pair { control<QLineEdit>(window, "caRevocationUrlBox"), "http://pki.mueller-werkzeugbau.example/ca.crl" },
             std::pair { control<QLineEdit>(window, "revocationUrlBox"), "http://pki.mueller-werkzeugbau.example/ca.crl" },
             std::pair { control<QLineEdit>(window, "crlPointsBox"), "http://pki.mueller-werkzeugbau.example/ca.crl" } }) {
        // selectAll() followed by insert() replaces any default text the window put in the box,
        // rather than appending to it.
        box->selectAll();
        box->insert(QString::fromUtf8(text)); // as typed (keyClicks takes Latin-1 only)
    }
    // setCurrentText() selects only an existing item; if no item has this text, the list stays as
    // it was and the comparison below fails.
    control<QComboBox>(window, "keyTypeBox")->setCurrentText(QStringLiteral("ECDSA P-256"));
    const QString address = QStringLiteral("http://pki.mueller-werkzeugbau.example/ca.crl");
    QCOMPARE(visibleTexts(window),
        (QStringList { "CA Name:", "Müller Root CA", "Company Name:", "Müller Werkzeugbau GmbH", "Department Name:",
            "IT", "E-mail:", "ca@mueller-werkzeugbau.example", "Country:", "DE", "Key type:", "ECDSA P-256",
            "CA Revocation Url:", address,
            "Revocation Url:", address, "CRL Distribution Points:", address, "Permitted names:", "",
            "Excluded names:", "", "Save configuration", "I have a CA key pair ...", "Exit" }));
    saveScreenshot(window, QStringLiteral("ca-data"));
    QTest::mouseClick(control<QPushButton>(window, "saveButton"), Qt::LeftButton);
    // Saving shows exactly one box; the configuration it writes is what caCreation finds in the
    // same window.
    expectMessages({ QStringLiteral("Configuration saved !") });
    QTest::mouseClick(control<QPushButton>(window, "exitButton"), Qt::LeftButton);
    // Exit closes the window, so no CaDataDialog is shown any more and the main window comes back.
    QVERIFY(shownWindow<CaDataDialog>() == nullptr);
    QVERIFY(f.main.isVisible());
}

void TestScreens::caCreation()
{
    GuiFixture& f = *m_road;
    // The answer must be queued before the click, because the confirmation box comes up while the
    // click is being handled.
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
    expectMessages(
        { QStringLiteral("Attention. All existing certificates issued with Tessaro will be deleted, confirm ?") });
    // The same window class opens in creation mode. It shows the data saved in caData plus the
    // kind and the 3650-day duration, with "Issue certificate" in place of the save buttons.
    CaDataDialog* window = shownWindow<CaDataDialog>();
    QVERIFY(window);
    const QString address = QStringLiteral("http://pki.mueller-werkzeugbau.example/ca.crl");
    QCOMPARE(visibleTexts(window),
        (QStringList { "CA Name:", "Müller Root CA", "Company Name:", "Müller Werkzeugbau GmbH", "Department Name:",
            "IT", "E-mail:", "ca@mueller-werkzeugbau.example", "Country:", "DE", "Key type:", "ECDSA P-256",
            "CA kind:", "Self-signed root CA", "Certificate duration:", "3650",
            "days", "CA Revocation Url:", address, "Revocation Url:", address, "CRL Distribution Points:", address,
            "Permitted names:", "", "Excluded names:", "", "Issue certificate", "Exit" }));
    // The name is fixed in creation mode; it can only be changed through the configuration window.
    QVERIFY(!control<QLineEdit>(window, "commonNameBox")->isEnabled());
    saveScreenshot(window, QStringLiteral("ca-creation"));
    QTest::mouseClick(control<QPushButton>(window, "issueButton"), Qt::LeftButton);
    expectMessages({ QStringLiteral("A new key pair for the CA has been created.") });
    QVERIFY(f.folder.exists(QStringLiteral("cacert.pem")));
    // The mode is octal 0600: the CA key is readable and writable by its owner only.
    QCOMPARE(f.folder.mode(QStringLiteral("private/cakey.pem")), 0600);
    QTest::mouseClick(control<QPushButton>(window, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
}

void TestScreens::certificateData()
{
    GuiFixture& f = *m_road;
    // The type list on the main window picks the certificate window, whose title here follows from
    // "Server".
    QCOMPARE(control<QComboBox>(f.main, "typeBox")->currentText(), QStringLiteral("Server"));
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* window = shownWindow<CertificateDataDialog>();
    QVERIFY(window);
    QVERIFY(!f.main.isVisible());
    // The window title follows the certificate type chosen on the main window.
    QCOMPARE(window->windowTitle(), QStringLiteral("Server Certificate"));
    for (const auto& [box, text] : { std::pair { control<QLineEdit>(window, "commonNameBox"), "www.mueller-werkzeugbau.example" },
             std::pair { control<QLineEdit>(window, "companyBox"), "Müller Werkzeugbau GmbH" }, std::pair { control<QLineEdit>(window, "departmentBox"), "IT" },
             std::pair { control<QLineEdit>(window, "emailBox"), "webmaster@mueller-werkzeugbau.example" },
             std::pair { control<QLineEdit>(window, "countryBox"), "DE" },
             std::pair { control<QLineEdit>(window, "alternativeNamesBox"), "mueller-werkzeugbau.example shop.mueller-werkzeugbau.example" } }) {
        box->selectAll();
        box->insert(QString::fromUtf8(text)); // as typed (keyClicks takes Latin-1 only)
    }
    control<QComboBox>(window, "keyTypeBox")->setCurrentText(QStringLiteral("ECDSA P-256"));
    QCOMPARE(visibleTexts(window),
        (QStringList { "Server Common Name", "www.mueller-werkzeugbau.example", "Company Name:",
            "Müller Werkzeugbau GmbH", "Department Name:", "IT", "E-mail:", "webmaster@mueller-werkzeugbau.example",
            "Country:", "DE", "Alternative names:", "mueller-werkzeugbau.example shop.mueller-werkzeugbau.example",
            "Key type:", "ECDSA P-256", "Save configuration", "Exit" }));
    saveScreenshot(window, QStringLiteral("certificate-data"));
    QTest::mouseClick(control<QPushButton>(window, "saveButton"), Qt::LeftButton);
    expectMessages({ QStringLiteral("Configuration saved !") });
    QTest::mouseClick(control<QPushButton>(window, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
}

void TestScreens::request()
{
    GuiFixture& f = *m_road;
    // "No" means no customer request, so the request window opens on the saved data;
    // customerRequest answers "Yes" to reach the paste window instead.
    f.toolkit.answerButton(MsgBox::No);
    QTest::mouseClick(control<QPushButton>(f.main, "requestButton"), Qt::LeftButton);
    expectMessages({ QStringLiteral("Have you a request from a customer ?") });
    CertificateDataDialog* window = shownWindow<CertificateDataDialog>();
    QVERIFY(window);
    // The alternative names were typed separated by a space in certificateData. They come back
    // separated by ", " after the save, so the window shows them in the form it stored.
    QCOMPARE(visibleTexts(window),
        (QStringList { "Server Common Name", "www.mueller-werkzeugbau.example", "Company Name:",
            "Müller Werkzeugbau GmbH", "Department Name:", "IT", "E-mail:", "webmaster@mueller-werkzeugbau.example",
            "Country:", "DE", "Alternative names:", "mueller-werkzeugbau.example, shop.mueller-werkzeugbau.example",
            "Key type:", "ECDSA P-256", "Create request", "Exit" }));
    QVERIFY(!control<QLineEdit>(window, "commonNameBox")->isEnabled());
    saveScreenshot(window, QStringLiteral("request"));
    QTest::mouseClick(control<QPushButton>(window, "createRequestButton"), Qt::LeftButton);
    expectMessages({ QStringLiteral("A new request has been created.") });
    // The request lands in the temporary folder, where issuance takes it from.
    QVERIFY(f.folder.exists(QStringLiteral("temporary/req.pem")));
    QTest::mouseClick(control<QPushButton>(window, "exitButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
}

void TestScreens::issuance()
{
    GuiFixture& f = *m_road;
    // Answers the single input box that asks for the certificate's life, here 730 days.
    f.toolkit.answerInput(QStringLiteral("730"));
    QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);
    // The input prompt counts as a shown message as well, before the result box. The first
    // certificate of a new CA gets serial 01.
    expectMessages({ QStringLiteral("Certificate life (in days):"),
        QStringLiteral("A new certificate has been created (serial n. 01).") });
    QCOMPARE(f.main.certificates().count(), 1);
    // The row holds the subject in slash form, with the UTF-8 company name kept as it was typed.
    QCOMPARE(f.main.certificates().rowText(0),
        QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=www.mueller-werkzeugbau.example"
                       "/O=Müller Werkzeugbau GmbH/OU=IT/C=DE/emailAddress=webmaster@mueller-werkzeugbau.example"));
    // A click selects the row; revocation clicks it again because the main window may rebuild the
    // list in between.
    f.clickRow(0);
    QCOMPARE(f.main.selection().serial, QStringLiteral("01"));
    // The CA end date is taken from the CA itself, so the comparison does not depend on the day
    // the test runs; 3650 is the duration issued in caCreation.
    const QString caEnd = f.main.ca().caCertificateEnd().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
    QCOMPARE(visibleTexts(&f.main),
        mainTexts(f.folder.root(), 1, QStringLiteral("CA certificate ends on %1, in 3650 days.").arg(caEnd)));
    saveScreenshot(&f.main, QStringLiteral("main-list"));
}

void TestScreens::certificateViewer()
{
    GuiFixture& f = *m_road;
    const QModelIndex first = control<QListView>(f.main, "certificateList")->model()->index(0, 0);
    // Item views receive mouse events on their viewport, so the double click goes there, at the
    // centre of row 0's rectangle.
    QTest::mouseDClick(
        control<QListView>(f.main, "certificateList")->viewport(), Qt::LeftButton, {}, control<QListView>(f.main, "certificateList")->visualRect(first).center());
    CertificateViewer* viewer = shownWindow<CertificateViewer>();
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("certificates/01.pem - Tessaro"));
    // visibleTexts() ignores QPlainTextEdit, so only the path label and the button count here; the
    // content is checked separately below.
    QCOMPARE(visibleTexts(viewer), (QStringList { f.folder.path(QStringLiteral("certificates/01.pem")), "Close" }));
    const QString content = viewer->content->toPlainText();
    QVERIFY2(content.contains(QStringLiteral("CN=www.mueller-werkzeugbau.example")), qPrintable(content));
    // The issuer name in the certificate text shows that it was signed by the CA made in
    // caCreation.
    QVERIFY2(content.contains(QStringLiteral("Müller Root CA")), qPrintable(content));
    saveScreenshot(viewer, QStringLiteral("certificate-viewer"));
    QTest::mouseClick(viewer->closeButton, Qt::LeftButton);
    QVERIFY(shownWindow<CertificateViewer>() == nullptr);
    expectMessages({});
}

void TestScreens::revocation()
{
    GuiFixture& f = *m_road;
    f.clickRow(0);
    QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
    RevokeDialog* window = shownWindow<RevokeDialog>();
    QVERIFY(window);
    QVERIFY(!f.main.isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Revoke Certificate"));
    // Item 4 of the reason list is "superseded  (4)". The index must match the list's order, which
    // the comparison below confirms.
    control<QComboBox>(window, "reasonBox")->setCurrentIndex(4);
    QCOMPARE(visibleTexts(window),
        (QStringList { "Revocation reason:", "superseded  (4)", "Revoke certificate N. 01" }));
    saveScreenshot(window, QStringLiteral("revoke"));
    QTest::mouseClick(control<QPushButton>(window, "revokeButton"), Qt::LeftButton);
    expectMessages({ QStringLiteral("Certificate n. 01 revoked.") });
    QVERIFY(f.main.isVisible());
    // The status field keeps its width with dots, "Valid...." against "Revoked..", so only the
    // prefix is compared.
    QVERIFY(f.main.certificates().rowText(0).startsWith(QStringLiteral("Serial N.:  01  Status: Revoked..   ")));
    // The reason is written into the revocation record of index.txt, followed by a tab.
    QVERIFY(f.folder.read(QStringLiteral("index.txt")).contains(",superseded\t"));
}

void TestScreens::revocationList()
{
    GuiFixture& f = *m_road;
    QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
    expectMessages({ QStringLiteral("A new CRL has been created.") });
    // Taken after the CRL is issued, so the main window shows the revoked row.
    saveScreenshot(&f.main, QStringLiteral("main-revoked"));
    QTest::mouseClick(control<QPushButton>(f.main, "showCrlButton"), Qt::LeftButton);
    CertificateViewer* viewer = shownWindow<CertificateViewer>();
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("revocationslist.crl - Tessaro"));
    QCOMPARE(visibleTexts(viewer), (QStringList { f.folder.path(QStringLiteral("revocationslist.crl")), "Close" }));
    const QString content = viewer->content->toPlainText();
    // The CRL text must name serial 01 and its reason, the revocation done in the step before.
    QVERIFY2(content.contains(QStringLiteral("Serial Number: 01")), qPrintable(content));
    QVERIFY2(content.contains(QStringLiteral("Superseded")), qPrintable(content));
    saveScreenshot(viewer, QStringLiteral("crl-viewer"));
    // Escape closes the viewer as well as the Close button, which certificateViewer used.
    QTest::keyClick(viewer->content, Qt::Key_Escape);
    QVERIFY(shownWindow<CertificateViewer>() == nullptr);
    expectMessages({});
}

// File > History: the journal of the road so far.
void TestScreens::history()
{
    GuiFixture& f = *m_road;
    control<QAction>(f.main, "historyAction")->trigger();
    HistoryWindow* history = shownWindow<HistoryWindow>();
    QVERIFY(history);
    QCOMPARE(history->windowTitle(), QStringLiteral("History - Tessaro"));
    // The last shown row is the latest entry, the CRL issued in revocationList; column 1 is the
    // session face set in initTestCase.
    QCOMPARE(history->text(history->shownRows() - 1, 2), QStringLiteral("new revocation list"));
    QCOMPARE(history->text(history->shownRows() - 1, 1), QStringLiteral("window"));
    saveScreenshot(history, QStringLiteral("history"));
    QTest::mouseClick(history->closeButton, Qt::LeftButton);
    QVERIFY(shownWindow<HistoryWindow>() == nullptr);
    expectMessages({});
}

// Off the main road: a request pasted from a customer, in a folder of its own.
void TestScreens::customerRequest()
{
    // A fixture of its own, with a fresh folder; it is destroyed at the end of the function.
    GuiFixture f;
    f.main.start();
    // "Yes" to the question of a customer request opens the paste window instead of the
    // certificate data window.
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "requestButton"), Qt::LeftButton);
    CustomerRequestDialog* req = shownWindow<CustomerRequestDialog>();
    QVERIFY(req);
    QCOMPARE(req->windowTitle(), QStringLiteral("Customer Request"));
    // The paste box is a QPlainTextEdit, which visibleTexts() skips, so only the label and the two
    // buttons count.
    QCOMPARE(visibleTexts(req), (QStringList { "Past your request in this text box and press OK", "Abort", "OK" }));
    QTest::keyClicks(control<QPlainTextEdit>(req, "requestBox"), QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----"));
    // appendPlainText() starts a new paragraph, so the 64 'A's go on a line below the header typed
    // above.
    control<QPlainTextEdit>(req, "requestBox")->appendPlainText(QString(64, QLatin1Char('A')));
    saveScreenshot(req, QStringLiteral("customer-request"));
    // Abort returns to the main window without creating a request.
    QTest::mouseClick(control<QPushButton>(req, "abortButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.toolkit.unscripted().size(), 0);
}

// Off the main road: the import window, in a folder of its own, with a folder named.
void TestScreens::importCa()
{
    GuiFixture f;
    f.main.start();
    control<QAction>(f.main, "importCaAction")->trigger();
    ImportCaDialog* window = shownWindow<ImportCaDialog>();
    QVERIFY(window);
    QVERIFY(!f.main.isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Import a CA"));
    // The click lands 6 pixels from the left edge, where the round indicator is drawn, rather than
    // at the widget's centre, which mouseClick uses by default.
    QTest::mouseClick(control<QRadioButton>(window, "folderButton"), Qt::LeftButton, {}, QPoint(6, control<QRadioButton>(window, "folderButton")->height() / 2));
    QTest::keyClicks(control<QLineEdit>(window, "folderBox"), QStringLiteral("/home/alice/easy-rsa/pki"));
    QTest::keyClicks(control<QLineEdit>(window, "passwordBox"), QStringLiteral("secret"));
    // The password box appears by its mask, read from the box itself, since the exact mask
    // characters are not fixed here.
    QCOMPARE(visibleTexts(window),
        (QStringList { "Import the CA from:", "a key file and a certificate file", "a PKCS#12 file",
            "an OpenSSL ca folder or an easy-rsa PKI", "Folder:", "/home/alice/easy-rsa/pki", "Browse...",
            "Key password (empty for a key in the clear):", control<QLineEdit>(window, "passwordBox")->displayText(),
            "Chain file, for an intermediate CA (the certificates above it up to the root):", "", "Browse...",
            "Cancel", "Import" }));
    // Only checks that the typed password is not echoed in clear text.
    QVERIFY(control<QLineEdit>(window, "passwordBox")->displayText() != QStringLiteral("secret"));
    saveScreenshot(window, QStringLiteral("import-ca"));
    QTest::mouseClick(control<QPushButton>(window, "cancelButton"), Qt::LeftButton);
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.toolkit.unscripted().size(), 0);
}

// The CA creation window with the CA made under another root chosen: no validity, the parent sets it.
void TestScreens::subordinateCaCreation()
{
    GuiFixture f;
    f.main.start();
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
    CaDataDialog* window = shownWindow<CaDataDialog>();
    QVERIFY(window);
    // The enum value is used as the item index, so the order of CaKind must match the order of the
    // kind list's items.
    control<QComboBox>(window, "caKindBox")->setCurrentIndex(int(CaDataDialog::CaKind::UnderAnotherRoot));
    // A CA under another root gets its validity from its parent, so the duration box is disabled.
    QVERIFY(!control<QLineEdit>(window, "daysBox")->isEnabled());
    // Only the kind's caption is searched for, not the whole list of texts.
    QVERIFY(visibleTexts(window).contains(QStringLiteral("CA under another root (a request for its parent)")));
    saveScreenshot(window, QStringLiteral("ca-creation-subordinate"));
    QTest::mouseClick(control<QPushButton>(window, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.unscripted().size(), 0);
}

// Creates the application object and runs the slots above in order; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
