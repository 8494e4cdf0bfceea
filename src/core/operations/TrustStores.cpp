/*
 * Looks up and changes the CA's trust anchor in every trust store found for the kinds asked,
 * handing each store to the system, NSS or Java store code that its kind selects. survey only
 * reads each store's state. change first screens each store with refusalFor: stores this user may
 * change go to changeOne, and the kinds of refused stores that have a tool are gathered into one
 * sudo command line for root. Both start from TrustAnchor::of and stop with its refusal when there
 * is no anchor. Report then folds the per-store results into one status and one message.
 */
#include "core/operations/TrustStores.h"

#include "core/Failure.h"
#include "core/Session.h"
#include "core/trust/JavaStore.h"
#include "core/trust/NssStore.h"
#include "core/trust/SystemStore.h"
#include "core/trust/TrustAnchor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

namespace TrustStores
{

namespace
{

using TrustStore::Kind;
using TrustStore::State;
using TrustStore::Store;
using Result = StoreResult::Result;

// The kinds asked for, in the order they are worked: the system store first, since on Debian its
// update also changes the Java store of ca-certificates-java.
QList<Kind> kindsOf(const Request& request)
{
    QList<Kind> kinds;
    // The fixed list sets the working order whatever the order of request.kinds, and an empty
    // request keeps all three: kinds {Java, System} are worked as System, then Java.
    for (const Kind kind : { Kind::System, Kind::Nss, Kind::Java }) {
        if (request.kinds.isEmpty() || request.kinds.contains(kind))
            kinds << kind;
    }
    return kinds;
}

// Used only in the refusal for a kind that was named in the request but has no store; Java falls
// out of the switch to the final return, so every path returns a value.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::System:
        return QStringLiteral("system store (update-ca-certificates)");
    case Kind::Nss:
        return QStringLiteral("NSS database (Chromium's ~/.pki/nssdb, a Firefox profile)");
    case Kind::Java:
        break;
    }
    return QStringLiteral("Java trust store (a JDK with keytool in /usr/lib/jvm or $JAVA_HOME)");
}

// The flag of each kind in the command that root must run, appended in the order of forRoot.
QString kindOption(Kind kind)
{
    switch (kind) {
    case Kind::System:
        return QStringLiteral("--system");
    case Kind::Nss:
        return QStringLiteral("--nss");
    case Kind::Java:
        break;
    }
    return QStringLiteral("--java");
}

// Used wherever a store's tool is empty, both when reading a store in survey and when refusing to
// change one.
const QString certutilMissing = QStringLiteral("certutil is not installed (Debian package libnss3-tools)");

// Whether the user may write the file: for the user running Tessaro as the system says, for another by
// the file's owner and mode bits.
bool mayWrite(const QString& path, unsigned userId)
{
    // Root (user id 0) may write anything.
    const QFileInfo file(path);
    if (userId == 0)
        return true;
    // For the effective user the system's own answer counts; for another user only the owner bit
    // or the other bit is tested, never the group bits, so a file of mode 0644 owned by someone
    // else is not writable.
    if (userId == unsigned(::geteuid()))
        return file.isWritable();
    return file.permission(file.ownerId() == userId ? QFile::WriteOwner : QFile::WriteOther);
}

// Why this user cannot change the store, or "".
QString refusalFor(const Store& store, const TrustStore::Places& places)
{
    // A store without its tool is refused before anything else, and change leaves such a store out
    // of the root command.
    if (store.tool.isEmpty())
        return QStringLiteral("%1: %2 was not changed.").arg(certutilMissing, TrustStore::describe(store));
    // The system store needs root whatever its file; a Java store needs root only when this user
    // cannot write its file.
    const bool onlyRoot
        = store.kind == Kind::System || (store.kind == Kind::Java && !mayWrite(store.location, places.userId));
    // For root nothing is refused here.
    if (places.userId != 0 && onlyRoot)
        return QStringLiteral("Only root can change %1: nothing was changed there.").arg(TrustStore::describe(store));
    return {};
}

// These three dispatch on the kind; NSS and Java installs also take the holding that inspect
// found, the system install does not.
TrustStore::Holding inspect(const Store& store, const TrustAnchor& anchor)
{
    switch (store.kind) {
    case Kind::System:
        return SystemStore::inspect(store, anchor);
    case Kind::Nss:
        return NssStore::inspect(store, anchor);
    case Kind::Java:
        break;
    }
    return JavaStore::inspect(store, anchor);
}

void install(const Store& store, const TrustAnchor& anchor, const TrustStore::Holding& holding)
{
    switch (store.kind) {
    case Kind::System:
        return SystemStore::install(store, anchor);
    case Kind::Nss:
        return NssStore::install(store, anchor, holding);
    case Kind::Java:
        break;
    }
    JavaStore::install(store, anchor, holding);
}

void uninstall(const Store& store, const TrustAnchor& anchor)
{
    switch (store.kind) {
    case Kind::System:
        return SystemStore::uninstall(store, anchor);
    case Kind::Nss:
        return NssStore::uninstall(store, anchor);
    case Kind::Java:
        break;
    }
    JavaStore::uninstall(store, anchor);
}

// The name of Tessaro's entry as the store shows it.
QString entryShown(const Store& store, const TrustAnchor& anchor)
{
    // An entry named "x" is shown as "x.crt" in the system store and as "x" elsewhere.
    return store.kind == Kind::System ? anchor.entryName + QStringLiteral(".crt") : anchor.entryName;
}

// Inspects first and decides from what the store holds: an install leaves alone a store that
// already trusts the anchor, by Tessaro's entry (Installed) or another (Present); a removal
// touches only Tessaro's own entry.
StoreResult changeOne(const Store& store, const TrustAnchor& anchor, Action action)
{
    const QString where = TrustStore::describe(store);
    try {
        const TrustStore::Holding holding = inspect(store, anchor);
        const State state = TrustStore::stateOf(holding);
        if (action == Action::Install) {
            if (state == State::Installed)
                return { store, Result::Unchanged, QStringLiteral("Already installed in %1.").arg(where) };
            if (state == State::Present)
                return { store, Result::Unchanged,
                         QStringLiteral("Already in %1, put there by someone else: left as it is.").arg(where) };
            install(store, anchor, holding);
            return { store, Result::Changed,
                     QStringLiteral("Installed in %1 as %2.").arg(where, entryShown(store, anchor)) };
        }
        // No entry of Tessaro's: if the anchor sits there under another entry it stays, otherwise
        // there is nothing to remove.
        if (!holding.entry) {
            if (holding.elsewhere)
                return { store, Result::Unchanged,
                         QStringLiteral("Left in %1: someone else put it there, not Tessaro.").arg(where) };
            return { store, Result::Unchanged, QStringLiteral("Not installed in %1.").arg(where) };
        }
        uninstall(store, anchor);
        return { store, Result::Changed, QStringLiteral("Removed %1 from %2.").arg(entryShown(store, anchor), where) };
    } catch (const Failure& failure) {
        const QString text = failure.description();
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        return { store, Result::Failed,
                 QStringLiteral("Could not %1 %2: %3")
                     .arg(action == Action::Install ? QStringLiteral("install in") : QStringLiteral("remove from"),
                          where, text.left(lineEnd)),
                 lineEnd < 0 ? QString() : text.mid(lineEnd + 1) };
    }
}

} // namespace

// Each store found gets a state, or no state and a problem when its tool is missing or inspecting
// it throws; a store that cannot be read is listed rather than dropped.
Survey survey(const Session& session, const Request& request)
{
    const TrustAnchor::Reading reading = TrustAnchor::of(session);
    if (!reading.anchor)
        return { reading.refusal, {}, false, {} };
    Survey result { std::nullopt, reading.anchor->commonName, !reading.anchor->isOwnCertificate, {} };
    for (const Kind kind : kindsOf(request)) {
        for (const Store& store : TrustStore::find(kind, request.places)) {
            if (store.tool.isEmpty()) {
                result.stores << StoreStatus {
                    store, std::nullopt,
                    QStringLiteral("%1: %2 cannot be read.").arg(certutilMissing, TrustStore::describe(store))
                };
                continue;
            }
            try {
                result.stores << StoreStatus { store, TrustStore::stateOf(inspect(store, *reading.anchor)) };
            } catch (const Failure& failure) {
                result.stores << StoreStatus { store, std::nullopt, failure.description() };
            }
        }
    }
    return result;
}

// Collects one StoreResult for each store found; stores that only root may change are refused here
// and named in rootCommand.
Report change(const Session& session, Action action, const Request& request)
{
    Report report;
    const TrustAnchor::Reading reading = TrustAnchor::of(session);
    if (!reading.anchor) {
        report.refusal = reading.refusal;
        return report;
    }
    QList<Kind> forRoot;
    for (const Kind kind : kindsOf(request)) {
        const QList<Store> stores = TrustStore::find(kind, request.places);
        // Only a kind named in the request is reported as not found; with an empty request a
        // missing kind passes without a line.
        if (stores.isEmpty() && !request.kinds.isEmpty())
            report.stores << StoreResult { Store { kind, {}, {}, {} }, Result::Refused,
                                           QStringLiteral("No %1 was found.").arg(kindName(kind)) };
        for (const Store& store : stores) {
            const QString refusal = refusalFor(store, request.places);
            if (refusal.isEmpty()) {
                report.stores << changeOne(store, *reading.anchor, action);
                continue;
            }
            report.stores << StoreResult { store, Result::Refused, refusal };
            // Each kind enters forRoot at most once, and only for refused stores that have their
            // tool.
            if (!store.tool.isEmpty() && !forRoot.contains(kind))
                forRoot << kind;
        }
    }
    // Reached only when the request named no kinds and no store of any kind was found, since a
    // named kind adds a refused line.
    if (report.stores.isEmpty()) {
        report.refusal = Outcome::refusal(QStringLiteral("No trust store was found on this computer."));
        return report;
    }
    if (!forRoot.isEmpty()) {
        // The command names kinds, not single stores, so root works every store of each such kind,
        // for instance "sudo tessaro-cli --workdir <folder> trust install --system --java".
        QStringList words { QStringLiteral("sudo"),
                            request.program.isEmpty() ? QStringLiteral("tessaro-cli") : request.program,
                            QStringLiteral("--workdir"),
                            session.folder.root(),
                            QStringLiteral("trust"),
                            action == Action::Install ? QStringLiteral("install") : QStringLiteral("uninstall") };
        for (const Kind kind : std::as_const(forRoot))
            words << kindOption(kind);
        // Each word is quoted on its own, so a working folder with spaces still reaches the
        // program as one argument.
        for (QString& word : words)
            word = shellQuoted(word);
        report.rootCommand = words.join(QLatin1Char(' '));
    }
    return report;
}

// One Changed with one Refused gives Failed; Unchanged with Refused gives Refused; Changed with
// Unchanged gives Done.
Outcome::Status Report::status() const
{
    if (refusal)
        return refusal->status;
    const auto any = [this](Result result) {
        return std::any_of(stores.cbegin(), stores.cend(),
                           [result](const StoreResult& store) { return store.result == result; });
    };
    if (any(Result::Failed) || (any(Result::Changed) && any(Result::Refused)))
        return Outcome::Status::Failed;
    return any(Result::Refused) ? Outcome::Status::Refused : Outcome::Status::Done;
}

// The message holds one line per store, then a blank line, "Run as root:" and the command; details
// join the tools' words; the tone follows the status.
Outcome Report::outcome() const
{
    if (refusal)
        return *refusal;
    QStringList lines;
    QStringList details;
    for (const StoreResult& store : stores) {
        lines << store.message;
        if (!store.details.isEmpty())
            details << store.details;
    }
    if (!rootCommand.isEmpty())
        lines << QString() << QStringLiteral("Run as root:") << rootCommand;
    Outcome outcome;
    outcome.status = status();
    outcome.message = lines.join(QLatin1Char('\n'));
    outcome.details = details.join(QLatin1Char('\n'));
    outcome.tone = outcome.status == Outcome::Status::Done ? Outcome::Tone::Information
        : outcome.status == Outcome::Status::Refused       ? Outcome::Tone::Warning
                                                           : Outcome::Tone::Error;
    return outcome;
}

QString shellQuoted(const QString& argument)
{
    // Words made only of these characters pass unquoted; the + requires one character, so ""
    // becomes ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString quoted = argument;
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace TrustStores
