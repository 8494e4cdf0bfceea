/*
 * Asynchronous DNS through c-ares, driven by Qt's event loop. c-ares reports its sockets through a
 * callback that creates or removes QSocketNotifiers. Their activity and a single-shot timer call
 * ares_process_fd, and each answer lands in a shared Lookup. An address look-up sends A and AAAA
 * queries and a text look-up one TXT query. The last query to end delivers everything, queued to
 * the caller's context object. Without a channel, every look-up delivers empty results.
 */
#include "Resolver.h"

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <ares.h>
#include <arpa/nameser.h>
#include <cstring>
#include <memory>

namespace
{

// One look-up: its queries (A and AAAA, or TXT) answer into it; the last one to end delivers.
struct Lookup {
    // A guarded pointer: if the context is destroyed before the queries end, nothing is delivered.
    QPointer<QObject> context;
    std::function<void(QList<QHostAddress>, QStringList)> done;
    // The queries still outstanding; the one that brings this to zero delivers.
    int pending = 0;
    QList<QHostAddress> addresses;
    QStringList texts;
};

struct Query {
    // Each c-ares query owns one of these, freed in answered(), sharing the Lookup with its
    // sibling queries.
    std::shared_ptr<Lookup> lookup;
};

void readAnswer(Lookup& lookup, unsigned char* buffer, int length)
{
    // At most 32 addresses of each family are read from one answer; c-ares lowers the count to
    // what it found.
    struct ares_addrttl v4[32];
    int v4Count = 32;
    // Each parser is tried on each answer, and only a successful parse adds to the lookup.
    if (ares_parse_a_reply(buffer, length, nullptr, v4, &v4Count) == ARES_SUCCESS)
        for (int i = 0; i < v4Count; ++i)
            lookup.addresses << QHostAddress(ntohl(v4[i].ipaddr.s_addr));
    struct ares_addr6ttl v6[32];
    int v6Count = 32;
    if (ares_parse_aaaa_reply(buffer, length, nullptr, v6, &v6Count) == ARES_SUCCESS)
        for (int i = 0; i < v6Count; ++i)
            lookup.addresses << QHostAddress(reinterpret_cast<const quint8*>(&v6[i].ip6addr));
    struct ares_txt_ext* texts = nullptr;
    if (ares_parse_txt_reply_ext(buffer, length, &texts) == ARES_SUCCESS) {
        QByteArray current;
        for (struct ares_txt_ext* text = texts; text; text = text->next) {
            // A record of several strings is one text.
            if (text->record_start && !current.isNull()) {
                lookup.texts << QString::fromUtf8(current);
                current = QByteArray();
            }
            current.append(reinterpret_cast<const char*>(text->txt), qsizetype(text->length));
        }
        if (!current.isNull())
            lookup.texts << QString::fromUtf8(current);
        ares_free_data(texts);
    }
}

void answered(void* argument, int status, int, unsigned char* buffer, int length)
{
    // Taking ownership first frees the Query on every path, early returns included.
    std::unique_ptr<Query> query(static_cast<Query*>(argument));
    // The channel is being destroyed with the resolver: nobody waits any more.
    if (status == ARES_EDESTRUCTION)
        return;
    Lookup& lookup = *query->lookup;
    if (status == ARES_SUCCESS)
        readAnswer(lookup, buffer, length);
    // A failed query still counts down with its results missing, so a failed AAAA query still lets
    // the A addresses be delivered.
    if (--lookup.pending > 0 || !lookup.context)
        return;
    // IPv4 first, whichever answer came first.
    std::stable_partition(lookup.addresses.begin(), lookup.addresses.end(), [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    // Delivered from the event loop, not from inside c-ares, so `done` may start another look-up.
    QMetaObject::invokeMethod(
        lookup.context.data(), [found = query->lookup] { found->done(found->addresses, found->texts); },
        Qt::QueuedConnection);
}

} // namespace

Resolver::Resolver(const QString& server, QObject* parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    // Invalid sockets make ares_process_fd handle only timeouts.
    connect(&m_timeout, &QTimer::timeout, this, [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
    // Initialised once per process; on failure the resolver is left without a channel.
    static const bool initialised = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    if (!initialised)
        return;
    struct ares_options options;
    std::memset(&options, 0, sizeof options);
    // 1.5 seconds per try and 2 tries.
    options.timeout = 1500;
    options.tries = 2;
    // With a server of its own, only that server answers; else the hosts file first, as the system does.
    char dnsOnly[] = "b";
    char hostsFirst[] = "fb";
    options.lookups = server.isEmpty() ? hostsFirst : dnsOnly;
    options.sock_state_cb = [](void* resolver, ares_socket_t socket, int readable, int writable) {
        static_cast<Resolver*>(resolver)->watchSocket(socket, readable, writable);
    };
    options.sock_state_cb_data = this;
    const int optionMask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS | ARES_OPT_SOCK_STATE_CB;
    // On failure the channel is cleared, so ask() delivers empty results.
    if (ares_init_options(&m_channel, &options, optionMask) != ARES_SUCCESS) {
        m_channel = nullptr;
        return;
    }
    if (!server.isEmpty() && ares_set_servers_ports_csv(m_channel, server.toLatin1().constData()) != ARES_SUCCESS) {
        ares_destroy(m_channel);
        m_channel = nullptr;
    }
}

Resolver::~Resolver()
{
    // Pending queries end with ARES_EDESTRUCTION, which answered() ignores; the notifiers are
    // freed afterwards.
    if (m_channel)
        ares_destroy(m_channel);
    qDeleteAll(m_readers);
    qDeleteAll(m_writers);
}

void Resolver::addresses(const QString& name, QObject* context, std::function<void(QList<QHostAddress>)> done)
{
    // An address literal skips DNS but is still delivered queued, like every other answer.
    const QHostAddress literal(name);
    if (!literal.isNull()) {
        QMetaObject::invokeMethod(context, [done, literal] { done({ literal }); }, Qt::QueuedConnection);
        return;
    }
    ask(name, { ns_t_a, ns_t_aaaa }, context,
        [done](const QList<QHostAddress>& addresses, const QStringList&) { done(addresses); });
}

void Resolver::texts(const QString& name, QObject* context, std::function<void(QStringList)> done)
{
    ask(name, { ns_t_txt }, context, [done](const QList<QHostAddress>&, const QStringList& texts) { done(texts); });
}

void Resolver::ask(const QString& name, const QList<int>& types, QObject* context,
                   std::function<void(QList<QHostAddress>, QStringList)> done)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->context = context;
    lookup->done = std::move(done);
    if (!m_channel) {
        // Even without a channel the empty answer is queued, never called before ask() returns.
        QMetaObject::invokeMethod(context, [lookup] { lookup->done({}, {}); }, Qt::QueuedConnection);
        return;
    }
    lookup->pending = int(types.size());
    const QByteArray host = name.toLatin1();
    for (const int type : types)
        ares_query(m_channel, host.constData(), ns_c_in, type, answered, new Query { lookup });
    // Arms the timer with c-ares' next deadline for the queries just sent.
    scheduleTimeout();
}

void Resolver::watchSocket(int socket, bool readable, bool writable)
{
    const auto watch = [this, socket](QHash<int, QSocketNotifier*>& notifiers, QSocketNotifier::Type type,
                                      bool wanted) {
        QSocketNotifier* notifier = notifiers.value(socket);
        if (wanted && !notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, type] {
                // Each notifier reports only its own direction; the other is passed as
                // ARES_SOCKET_BAD.
                process(type == QSocketNotifier::Read ? socket : ARES_SOCKET_BAD,
                        type == QSocketNotifier::Write ? socket : ARES_SOCKET_BAD);
            });
            notifiers.insert(socket, notifier);
        } else if (!wanted && notifier) {
            // c-ares may close the socket and open another under the same number before this one is deleted.
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifiers.remove(socket);
        }
    };
    watch(m_readers, QSocketNotifier::Read, readable);
    watch(m_writers, QSocketNotifier::Write, writable);
}

void Resolver::process(int readable, int writable)
{
    if (m_channel)
        ares_process_fd(m_channel, readable, writable);
    // Rescheduled after each step, since processing changes c-ares' next deadline.
    scheduleTimeout();
}

void Resolver::scheduleTimeout()
{
    struct timeval wait;
    // Rounded up to whole milliseconds, so 1 second and 500 microseconds gives 1001 ms and the
    // timer never fires early. The timer stops when c-ares has nothing waiting.
    if (m_channel && ares_timeout(m_channel, nullptr, &wait))
        m_timeout.start(int(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000));
    else
        m_timeout.stop();
}
