// The real windows on an X server (Xvfb): each is shown, its visible texts checked and its picture
// saved as a PNG into $TESSARO_SCREENSHOTS (or a temporary folder, dropped after the run).
#include "app/Pass.h"
#include "ops/Req.h"
#include "support/GuiFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The texts a user sees in `window`: captions of the visible buttons and labels.
QStringList visibleTexts(QWidget* window)
{
    QStringList texts;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->isVisible())
            texts.append(button->text());
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindow();
    void passwordWindow();
    void customerRequestWindow();

private:
    // Takes the window's picture from the X server as the user sees it and saves it as `name`.png.
    void saveScreenshot(QWidget* window, const QString& name);

    QTemporaryDir m_temporary;
    QString m_folder;
};

void TestScreens::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: run it through tools/xvfb-test.sh");
    m_folder = qEnvironmentVariable("TESSARO_SCREENSHOTS");
    if (m_folder.isEmpty())
        m_folder = m_temporary.path();
    QVERIFY(QDir().mkpath(m_folder));
}

void TestScreens::saveScreenshot(QWidget* window, const QString& name)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->repaint();
    const QImage picture = window->screen()->grabWindow(window->winId()).toImage();
    QCOMPARE(picture.size(), window->size() * window->devicePixelRatio());
    // A window that was drawn has more than its background colour.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height() && colours.size() < 3; y += 7) {
        for (int x = 0; x < picture.width() && colours.size() < 3; x += 7)
            colours.insert(picture.pixel(x, y));
    }
    QVERIFY(colours.size() >= 3);
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(picture.save(path, "PNG"), qPrintable(path));
}

void TestScreens::mainWindow()
{
    GuiFixture f;
    f.folder.write(QStringLiteral("index.txt"),
        "V\t271231235959Z\t\t01\tunknown\t/C=GB/O=Example/CN=www.example.org\n"
        "R\t271231235959Z\t250101120000Z,keyCompromise\t02\tunknown\t/C=GB/O=Example/CN=Ann Smith\n");
    f.main.Form_Load();
    QVERIFY(f.main.isVisible());
    QCOMPARE(f.main.windowTitle(), QStringLiteral("Tessaro"));
    const QStringList texts = visibleTexts(&f.main);
    for (const char* caption : { "Configure CA certificate data >>", "Create CA certificate >>",
             "Issue the certificate >>", "Revoke a certificate", "Update the list", "Quit",
             "Issued certificates: 2", "Tessaro version 1.2", "New certificate type" })
        QVERIFY2(texts.contains(QLatin1String(caption)), caption);
    saveScreenshot(&f.main, QStringLiteral("main"));
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestScreens::passwordWindow()
{
    GuiFixture f;
    f.main.Form_Load();
    f.main.mpwd->trigger();
    Pass* pass = shownWindow<Pass>();
    QVERIFY(pass);
    QCOMPARE(pass->windowTitle(), QStringLiteral("Tessaro Pwd"));
    QCOMPARE(visibleTexts(pass), (QStringList { "OK", "Abort", "CA Private key Password" }));
    QTest::keyClicks(pass->p, QStringLiteral("secret"));
    QCOMPARE(pass->p->displayText().size(), 6);
    QVERIFY(pass->p->displayText() != QStringLiteral("secret"));
    saveScreenshot(pass, QStringLiteral("password"));
    pass->close();
    QVERIFY(f.toolkit.shown().isEmpty());
}

void TestScreens::customerRequestWindow()
{
    GuiFixture f;
    f.main.Form_Load();
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(f.main.Command2, Qt::LeftButton);
    Req* req = shownWindow<Req>();
    QVERIFY(req);
    QCOMPARE(req->windowTitle(), QStringLiteral("Customer Request"));
    QCOMPARE(visibleTexts(req), (QStringList { "Abort", "OK", "Past your request in this text box and press OK" }));
    QTest::keyClicks(req->Text1, QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----"));
    req->Text1->appendPlainText(QString(64, QLatin1Char('A')));
    saveScreenshot(req, QStringLiteral("customer-request"));
    QTest::mouseClick(req->Command2, Qt::LeftButton);
    QVERIFY(f.main.isVisible());
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
