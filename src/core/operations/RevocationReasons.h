#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The reasons a certificate is revoked for, one table for the window's list, tessaro-cli's --reason
// and the codes an ACME client sends: RFC 5280's CRLReason values. Code 7 is unused.
namespace RevocationReasons
{

struct Reason {
    int code; // RFC 5280's CRLReason code
    const char* name; // RFC 5280's name, as the window lists it and passes it on: "cACompromise"
    const char* openSslWord; // OpenSSL's spelling, as index.txt stores it and tessaro-cli takes it
    // An ACME client may give it when it revokes (the others are the CA's own to say).
    bool acmeAccepted;
};

inline constexpr Reason table[] = {
    { 0, "unspecified", "unspecified", true },
    { 1, "keyCompromise", "keyCompromise", true },
    { 2, "cACompromise", "CACompromise", false },
    { 3, "affiliationChanged", "affiliationChanged", true },
    { 4, "superseded", "superseded", true },
    { 5, "cessationOfOperation", "cessationOfOperation", true },
    { 6, "certificateHold", "certificateHold", false },
    { 8, "removeFromCRL", "removeFromCRL", false },
};

// The window's list: each name, two blanks and the code in parentheses, e.g. "superseded  (4)".
QStringList listItems();

// OpenSSL's words, in the table's order: those tessaro-cli takes.
QStringList openSslWords();

// The word a revocation passes to OpenSSL for an ACME client's `code`; nothing for a code it may not
// give or that names no reason.
std::optional<QString> acmeWord(int code);

// The word of the reason that a renewal's new certificate makes of the old one.
inline QString superseded() { return QStringLiteral("superseded"); }

} // namespace RevocationReasons
