/*
 * Queues objects and arms a zero-interval single-shot timer; each timeout deletes at most 32 of
 * them, oldest first, and arms the timer again while any remain.
 */
#include "DeletionQueue.h"

namespace
{

constexpr int deletionsPerTurn = 32;

} // namespace

DeletionQueue::DeletionQueue(QObject* parent)
    : QObject(parent)
{
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &DeletionQueue::deleteSome);
}

void DeletionQueue::add(QObject* object)
{
    m_objects.append(object);
    if (!m_turn.isActive())
        m_turn.start();
}

void DeletionQueue::deleteSome()
{
    for (int i = 0; i < deletionsPerTurn && !m_objects.isEmpty(); ++i)
        delete m_objects.takeFirst().data();
    if (!m_objects.isEmpty())
        m_turn.start();
}
