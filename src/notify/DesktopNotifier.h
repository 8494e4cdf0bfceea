#pragma once

#include <QObject>
#include <QString>
#include <chrono>

// Sends notifications to the desktop's notification server: the freedesktop Notifications service
// (org.freedesktop.Notifications) on the session bus. Each notification replaces the one this
// notifier sent before, and carries the "default" action, so that clicking it is reported
// (activated). No widget is involved: the command line sends through it as well.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Whether a session bus is reachable at all.
    static bool sessionBusReachable();

    // Sends without waiting: the answer comes as sent() or failed(). Nothing is sent, and failed()
    // comes, when there is no session bus.
    void send(const QString& summary, const QString& body);

    // Sends and waits up to `patience` for the server's answer (events keep being handled); "" when
    // it took the notification, else why not.
    QString sendAndWait(const QString& summary, const QString& body,
                        std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The notification server's number for the notification sent last; 0 before one was taken.
    uint lastId() const { return m_lastId; }

signals:
    void sent(uint id);
    void failed(const QString& why);
    // The user clicked the notification sent last.
    void activated();

private slots:
    void takeAction(uint id, const QString& action);

private:
    uint m_lastId = 0;
    bool m_listening = false;
};
