#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

// Deletes objects a few in each turn of the event loop, between which everything else runs. A closed
// TLS connection takes about a millisecond to delete (its TLS context and session with it): when a
// thousand close at once, deleting them all in one turn would hold every other client that long.
class DeletionQueue : public QObject
{
    Q_OBJECT
public:
    explicit DeletionQueue(QObject* parent = nullptr);

    // Takes `object` to delete; it must not be deleted by anything else meanwhile, but its parent.
    void add(QObject* object);
    bool isEmpty() const { return m_objects.isEmpty(); }

private:
    void deleteSome();

    QList<QPointer<QObject>> m_objects;
    QTimer m_turn;
};
