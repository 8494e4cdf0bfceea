#pragma once

#include "core/Outcome.h"
#include "core/trust/TrustStore.h"

#include <QList>
#include <QString>
#include <optional>

struct Session;

// The CA trusted where its certificates are used: its anchor (the CA certificate, or the root above a
// CA under another root) put into the trust stores of this computer (the system store, the user's NSS
// databases, the JDKs' stores), looked up there, and taken out again. Each store gets one entry of a
// name made from the CA (TrustAnchor::entryName): removing takes out that entry alone, never one that
// someone else put there, and installing adds nothing to a store that already trusts the anchor. The
// CA's files are only read.
namespace TrustStores
{

enum class Action { Install, Uninstall };

struct Request {
    QList<TrustStore::Kind> kinds = {}; // empty: every kind
    TrustStore::Places places = TrustStore::Places::ofThisMachine();
    // The tessaro-cli program named in the command that root must run for the stores that only root can
    // change ("" for tessaro-cli found on the PATH).
    QString program = {};
};

struct StoreStatus {
    TrustStore::Store store;
    std::optional<TrustStore::State> state; // nothing when the store cannot be read
    QString problem = {}; // why, then the tool's words after a line break
};

struct Survey {
    std::optional<Outcome> refusal; // no anchor to look for
    QString anchorName; // the anchor's common name
    bool rootAbove = false; // the anchor is the root above this CA, not its own certificate
    QList<StoreStatus> stores;
};

// What each store found holds of the anchor.
Survey survey(const Session& session, const Request& request);

struct StoreResult {
    enum class Result {
        Changed,
        Unchanged, // there was nothing to do
        Refused, // nothing was tried: only root may change it, its tool is missing, no such store
        Failed, // its tool failed; the store is as it was
    };
    TrustStore::Store store;
    Result result = Result::Failed;
    QString message; // one sentence
    QString details = {}; // the tool's words
};

struct Report {
    std::optional<Outcome> refusal; // refused before any store: no anchor, no store found
    QList<StoreResult> stores;
    // The command line that root runs for the stores refused to this user, "" when there are none.
    QString rootCommand;

    // Done when every store did what it was asked or had nothing to do; Refused when no store changed
    // and one refused; Failed when one failed, or some changed and others refused.
    Outcome::Status status() const;
    // The whole report in one message, one store a line, for a window.
    Outcome outcome() const;
};

Report change(const Session& session, Action action, const Request& request);

// `argument` as a POSIX shell reads it back unchanged: as it is when it holds nothing the shell would
// interpret, else in single quotes.
QString shellQuoted(const QString& argument);

} // namespace TrustStores
