// Expiry notices on a real session bus (dbus-run-session) under Xvfb: a notification server of the
// test's own, on its own connection to the bus, receives what the window and tessaro-cli send, and
// its click signal brings the window back.
#include "support/GuiFixture.h"
#include "notify/DesktopNotifier.h"
#include "support/TestCa.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <algorithm>

namespace
{

// The freedesktop Notifications service, as far as a sender needs it: Notify() records each
// notification and gives it a number; click() sends ActionInvoked as a server does on a click.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit NotificationServer(QObject* parent = nullptr)
        : QObject(parent)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-notification-server")))
    {
    }
    ~NotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-notification-server"));
    }

    bool start()
    {
        return m_bus.isConnected()
            && m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }

    QList<Received> received;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& /*hints*/, int /*timeout*/)
    {
        received.append({ appName, replacesId, summary, body, actions });
        return uint(received.size()) + 100;
    }
    QStringList GetCapabilities() { return { QStringLiteral("body"), QStringLiteral("actions") }; }

private:
    QDBusConnection m_bus;
};

QByteArray databaseLine(char status, int daysFromNow, const QByteArray& serial, const QByteArray& commonName)
{
    const QByteArray end
        = QDateTime::currentDateTimeUtc().addDays(daysFromNow).toString(QStringLiteral("yyMMddHHmmss'Z'")).toLatin1();
    return status + QByteArray("\t") + end + "\t\t" + serial + "\tunknown\t/C=GB/O=Company Name/CN=" + commonName
        + "\n";
}

// Three valid certificates ending in 5, 12 and 40 days; one revoked and one expired in the window too.
QByteArray endingDatabase()
{
    return databaseLine('V', 40, "01", "later.example") + databaseLine('V', 12, "02", "mail.example")
        + databaseLine('R', 3, "03", "revoked.example") + databaseLine('V', -2, "04", "ended.example")
        + databaseLine('V', 5, "05", "www.example");
}

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowNotifiesAtStartAndClickShowsIt();
    void commandLineSendsTheSameNotice();

private:
    NotificationServer m_server;
};

void TestNotifications::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus: run under dbus-run-session.");
    QVERIFY(m_server.start());
}

void TestNotifications::windowNotifiesAtStartAndClickShowsIt()
{
    m_server.received.clear();
    GuiFixture fixture;
    fixture.folder.write(QStringLiteral("index.txt"), endingDatabase());
    // No CA key: start-up shows the main window at once, without the password window.
    fixture.main.start();
    QVERIFY(fixture.main.isVisible());
    QTRY_COMPARE(m_server.received.size(), 1);
    const NotificationServer::Received notice = m_server.received.constFirst();
    QCOMPARE(notice.appName, QStringLiteral("Tessaro"));
    QCOMPARE(notice.summary, QStringLiteral("Tessaro: 2 certificates end soon"));
    QCOMPARE(notice.body, QStringLiteral("2 certificates end within 30 days: www.example, mail.example."));
    QCOMPARE(notice.actions.value(0), QStringLiteral("default"));

    // Once a day while the window is open.
    const QList<QTimer*> timers = fixture.main.findChildren<QTimer*>();
    QVERIFY(std::any_of(timers.cbegin(), timers.cend(), [](const QTimer* timer) {
        return timer->isActive() && timer->interval() == 24 * 60 * 60 * 1000;
    }));

    // The next notice replaces the one before it, once the server has given its number.
    QTRY_COMPARE(fixture.main.notifier().lastId(), 101u);
    fixture.main.sendExpiryNotice();
    QTRY_COMPARE(m_server.received.size(), 2);
    QCOMPARE(m_server.received.at(1).replacesId, 101u);

    // A click on the notice brings the window back.
    QTRY_COMPARE(fixture.main.notifier().lastId(), 102u);
    fixture.main.hide();
    m_server.click(102);
    QTRY_VERIFY(fixture.main.isVisible());
}

void TestNotifications::commandLineSendsTheSameNotice()
{
    m_server.received.clear();
    TestFolder folder;
    TestCa::create(folder);
    folder.write(QStringLiteral("index.txt"), endingDatabase());
    QProcess cli;
    cli.start(QStringLiteral(TESSARO_CLI),
              { QStringLiteral("--workdir"), folder.root(), QStringLiteral("notify-expiring"),
                QStringLiteral("--within"), QStringLiteral("60") });
    // The server answers from this thread's events: they run while the command line waits.
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 30000);
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(m_server.received.size(), 1);
    QCOMPARE(m_server.received.constFirst().summary, QStringLiteral("Tessaro: 3 certificates end soon"));
    QCOMPARE(m_server.received.constFirst().body,
             QStringLiteral("3 certificates end within 60 days: www.example, mail.example, later.example."));
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
