#pragma once

#include "Problem.h"

#include <QString>
#include <functional>
#include <optional>

// What proves that a client controls a name: the Validator on the network, a stand-in in tests.
class ChallengeValidation
{
public:
    virtual ~ChallengeValidation() = default;

    struct Challenge {
        QString type; // "http-01", "dns-01", "tls-alpn-01"
        QString identifierType; // "dns" or "ip"
        QString identifier; // a wildcard without its "*."
        QString token;
        QString keyAuthorization;
    };
    // `done` is called once, with nothing (proved) or the problem a client is told.
    using Done = std::function<void(std::optional<Problem>)>;
    virtual void validate(const Challenge& challenge, Done done) = 0;
};
