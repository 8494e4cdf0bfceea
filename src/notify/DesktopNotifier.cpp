/*
 * Talks to the freedesktop notification service over the session bus. send() makes an asynchronous
 * Notify call and answers through sent or failed. The id the server returns is kept in m_lastId;
 * each later Notify passes it as the notification to replace, and takeAction compares clicks
 * against it. The ActionInvoked subscription is made on the first send that finds a bus, and
 * sendAndWait wraps send in a local event loop bounded by a timer.
 */
#include "notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace
{

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent)
{
}

bool DesktopNotifier::sessionBusReachable()
{
    return QDBusConnection::sessionBus().isConnected();
}

void DesktopNotifier::send(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString why = QStringLiteral("No session bus is reachable: %1").arg(bus.lastError().message());
        // Deferred to the event loop so that failed arrives only after send returns; sendAndWait's
        // loop is then already running and sees it, instead of a quit issued before exec, which
        // exec would discard.
        QTimer::singleShot(0, this, [this, why] { emit failed(why); });
        return;
    }
    // bus.connect returns false on failure, so the subscription is tried again on the next send.
    if (!m_listening) {
        // The server's signal of a click, for the notifications of this connection.
        m_listening = bus.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                                  SLOT(takeAction(uint, QString)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tessaro"));
    // Urgency 1 is the specification's normal level.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // Notify takes the application name, the id to replace (0 asks for a new notification), an
    // icon name, summary, body, action key and label pairs, hints, and a timeout, where -1 leaves
    // the expiry to the server.
    call << QStringLiteral("Tessaro") << m_lastId << QStringLiteral("tessaro") << summary << body
         << QStringList { QStringLiteral("default"), QStringLiteral("Open Tessaro") } << hints << qint32(-1);
    // The watcher is parented to this notifier and deletes itself later once the reply arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            emit failed(QStringLiteral("The desktop's notification service did not take the notification: %1")
                            .arg(reply.error().message()));
            return;
        }
        m_lastId = reply.value();
        emit sent(m_lastId);
    });
}

QString DesktopNotifier::sendAndWait(const QString& summary, const QString& body, std::chrono::milliseconds patience)
{
    QEventLoop loop;
    // This stays the answer when the timer quits the loop before sent or failed arrives.
    QString problem = QStringLiteral("The desktop's notification service did not answer.");
    const QMetaObject::Connection onSent = connect(this, &DesktopNotifier::sent, &loop, [&problem, &loop] {
        problem.clear();
        loop.quit();
    });
    const QMetaObject::Connection onFailed
        = connect(this, &DesktopNotifier::failed, &loop, [&problem, &loop](const QString& why) {
              problem = why;
              loop.quit();
          });
    // The timer is owned by the loop, so a quit that has not fired yet is dropped when the loop is
    // destroyed.
    QTimer::singleShot(patience, &loop, &QEventLoop::quit);
    send(summary, body);
    loop.exec();
    // Disconnecting before returning stops a later sent or failed of this notifier from reaching
    // lambdas that refer to these locals.
    disconnect(onSent);
    disconnect(onFailed);
    return problem;
}

void DesktopNotifier::takeAction(uint id, const QString& action)
{
    // An id of 0 never matches, because m_lastId is 0 until a notification is taken. Clicks on
    // older notifications and actions other than "default" are ignored.
    if (id != 0 && id == m_lastId && action == QLatin1String("default"))
        emit activated();
}
