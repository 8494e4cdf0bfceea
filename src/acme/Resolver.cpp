#include "Resolver.h"

#include <algorithm>
#include <ares.h>
#include <arpa/nameser.h>
#include <cstring>
#include <sys/select.h>

namespace
{

struct Answer {
    QList<QHostAddress> addresses;
    QStringList texts;
};

void received(void* argument, int status, int, unsigned char* buffer, int length)
{
    auto* answer = static_cast<Answer*>(argument);
    if (status != ARES_SUCCESS)
        return;
    struct ares_addrttl v4[32];
    int v4Count = 32;
    if (ares_parse_a_reply(buffer, length, nullptr, v4, &v4Count) == ARES_SUCCESS)
        for (int i = 0; i < v4Count; ++i)
            answer->addresses << QHostAddress(ntohl(v4[i].ipaddr.s_addr));
    struct ares_addr6ttl v6[32];
    int v6Count = 32;
    if (ares_parse_aaaa_reply(buffer, length, nullptr, v6, &v6Count) == ARES_SUCCESS)
        for (int i = 0; i < v6Count; ++i)
            answer->addresses << QHostAddress(reinterpret_cast<const quint8*>(&v6[i].ip6addr));
    struct ares_txt_ext* texts = nullptr;
    if (ares_parse_txt_reply_ext(buffer, length, &texts) == ARES_SUCCESS) {
        QByteArray current;
        for (struct ares_txt_ext* text = texts; text; text = text->next) {
            // A record of several strings is one text.
            if (text->record_start && !current.isNull()) {
                answer->texts << QString::fromUtf8(current);
                current = QByteArray();
            }
            current.append(reinterpret_cast<const char*>(text->txt), qsizetype(text->length));
        }
        if (!current.isNull())
            answer->texts << QString::fromUtf8(current);
        ares_free_data(texts);
    }
}

Answer query(const QString& server, const QString& name, const QList<int>& types)
{
    Answer answer;
    static const bool initialised = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    if (!initialised)
        return answer;
    ares_channel channel = nullptr;
    struct ares_options options;
    std::memset(&options, 0, sizeof options);
    options.timeout = 1500;
    options.tries = 2;
    // With a server of its own, only that server answers; else the hosts file first, as the system does.
    char dnsOnly[] = "b";
    char hostsFirst[] = "fb";
    options.lookups = server.isEmpty() ? hostsFirst : dnsOnly;
    if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS) != ARES_SUCCESS)
        return answer;
    if (!server.isEmpty() && ares_set_servers_ports_csv(channel, server.toLatin1().constData()) != ARES_SUCCESS) {
        ares_destroy(channel);
        return answer;
    }
    const QByteArray host = name.toLatin1();
    for (const int type : types)
        ares_query(channel, host.constData(), ns_c_in, type, received, &answer);
    for (;;) {
        fd_set readers;
        fd_set writers;
        FD_ZERO(&readers);
        FD_ZERO(&writers);
        const int count = ares_fds(channel, &readers, &writers);
        if (count == 0)
            break;
        struct timeval wait;
        struct timeval* timeout = ares_timeout(channel, nullptr, &wait);
        select(count, &readers, &writers, nullptr, timeout);
        ares_process(channel, &readers, &writers);
    }
    ares_destroy(channel);
    return answer;
}

} // namespace

QList<QHostAddress> Resolver::addresses(const QString& name) const
{
    const QHostAddress literal(name);
    if (!literal.isNull())
        return { literal };
    QList<QHostAddress> found = query(m_server, name, { ns_t_a, ns_t_aaaa }).addresses;
    // IPv4 first, whichever answer came first.
    std::stable_partition(found.begin(), found.end(), [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    return found;
}

QStringList Resolver::texts(const QString& name) const
{
    return query(m_server, name, { ns_t_txt }).texts;
}
