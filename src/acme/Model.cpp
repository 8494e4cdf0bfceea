/*
 * Turns the protocol's enums into the lower-case words that clients see, and turns those words
 * back into enums. Each conversion uses one table of pairs that both directions read, so a new
 * enumerator needs only one new row. Also writes epoch seconds as the protocol's UTC timestamps.
 */
#include "Model.h"

#include <QDateTime>
#include <array>
#include <utility>

namespace Acme
{

namespace
{

// Both directions read this table, so each word must differ from the others.
const std::array<std::pair<Status, const char*>, 6> statusWords { {
    { Status::Pending, "pending" },
    { Status::Ready, "ready" },
    { Status::Processing, "processing" },
    { Status::Valid, "valid" },
    { Status::Invalid, "invalid" },
    { Status::Deactivated, "deactivated" },
} };

const std::array<std::pair<IdentifierType, const char*>, 2> identifierTypeWords { {
    { IdentifierType::Dns, "dns" },
    { IdentifierType::Ip, "ip" },
} };

const std::array<std::pair<ChallengeKind, const char*>, 3> challengeKindWords { {
    { ChallengeKind::Http01, "http-01" },
    { ChallengeKind::Dns01, "dns-01" },
    { ChallengeKind::TlsAlpn01, "tls-alpn-01" },
} };

// Scans the rows in order and returns the word of the first match; a value with no row gives an
// empty string.
template<typename Value, std::size_t size>
QString wordIn(const std::array<std::pair<Value, const char*>, size>& words, Value value)
{
    for (const auto& [each, text] : words)
        if (each == value)
            return QLatin1String(text);
    return {};
}

// Matches whole words case-sensitively, so "Valid" or " valid" give nothing rather than
// Status::Valid.
template<typename Value, std::size_t size>
std::optional<Value> valueIn(const std::array<std::pair<Value, const char*>, size>& words, const QString& word)
{
    for (const auto& [each, text] : words)
        if (word == QLatin1String(text))
            return each;
    return std::nullopt;
}

} // namespace

// For example, 0 becomes "1970-01-01T00:00:00Z".
QString timestamp(qint64 epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC).toString(Qt::ISODate);
}

QString word(Status status)
{
    return wordIn(statusWords, status);
}

std::optional<Status> statusOf(const QString& word)
{
    return valueIn(statusWords, word);
}

QString word(IdentifierType type)
{
    return wordIn(identifierTypeWords, type);
}

std::optional<IdentifierType> identifierTypeOf(const QString& word)
{
    return valueIn(identifierTypeWords, word);
}

QString word(ChallengeKind kind)
{
    return wordIn(challengeKindWords, kind);
}

std::optional<ChallengeKind> challengeKindOf(const QString& word)
{
    return valueIn(challengeKindWords, word);
}

} // namespace Acme
