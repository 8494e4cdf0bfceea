/*
 * Keeps each socket's address, phase and phase start in one hash, and in another the number of
 * sockets each address holds. add and remove keep that count equal to the entries of each address,
 * and an address leaves the count hash when its last socket goes. expired measures each entry's
 * age against its phase's bound, and sheddable ranks every entry by a tuple to choose the one to
 * give up.
 */
#include "ConnectionTable.h"

#include <tuple>

void ConnectionTable::add(QTcpSocket* socket, const QHostAddress& address, Phase phase, qint64 now)
{
    m_entries.insert(socket, Entry { address, phase, now });
    ++m_perAddress[address];
}

void ConnectionTable::enter(QTcpSocket* socket, Phase phase, qint64 now)
{
    const auto found = m_entries.find(socket);
    // A socket the table does not hold, such as one already removed, is ignored.
    if (found == m_entries.end())
        return;
    found->phase = phase;
    found->since = now;
}

void ConnectionTable::remove(QTcpSocket* socket)
{
    const auto found = m_entries.constFind(socket);
    if (found == m_entries.constEnd())
        return;
    const auto count = m_perAddress.find(found->address);
    // Erasing the address at zero keeps sheddable's search for the busiest address to addresses
    // that still hold a connection.
    if (--*count == 0)
        m_perAddress.erase(count);
    m_entries.erase(found);
}

std::chrono::milliseconds ConnectionTable::bound(Phase phase) const
{
    switch (phase) {
    case Phase::Handshake:
        return m_bounds.handshake;
    case Phase::Waiting:
        return m_bounds.idle;
    case Phase::Reading:
        return m_bounds.request;
    case Phase::Closing:
        return m_bounds.closing;
    }
    // Reached only for a Phase value outside the four named.
    return m_bounds.handshake;
}

QList<QTcpSocket*> ConnectionTable::expired(qint64 now) const
{
    QList<QTcpSocket*> over;
    for (auto each = m_entries.cbegin(); each != m_entries.cend(); ++each)
        if (now - each->since >= bound(each->phase).count())
            over << each.key();
    return over;
}

QTcpSocket* ConnectionTable::sheddable() const
{
    QHostAddress busiest;
    int most = 0;
    for (auto each = m_perAddress.cbegin(); each != m_perAddress.cend(); ++each)
        if (each.value() > most) {
            most = each.value();
            busiest = each.key();
        }
    // Ranked by: of the busiest address, not busy with a request, waiting longest.
    QTcpSocket* chosen = nullptr;
    auto rank = [&](const Entry& entry) {
        // Tuples compare member by member: being of the busiest address outweighs not reading,
        // which outweighs age, and -since makes the oldest largest. Of the busiest address, (true,
        // true, -100) for a Waiting entry since 100 beats (true, false, -50) for a Reading one
        // since 50.
        return std::make_tuple(entry.address == busiest, entry.phase != Phase::Reading, -entry.since);
    };
    // The default value is never compared with: the !chosen test takes the first entry as it is.
    decltype(rank(Entry {})) best {};
    for (auto each = m_entries.cbegin(); each != m_entries.cend(); ++each) {
        const auto candidate = rank(each.value());
        if (!chosen || candidate > best) {
            chosen = each.key();
            best = candidate;
        }
    }
    return chosen;
}
