#pragma once

#include "Report.h"
#include "core/config/KeyTypes.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CertificateAuthority;
struct Session;

namespace Cli {

// What a command works on once its arguments have been read and checked: the working folder's
// session and CA, ready for operations, and the CA key password when the command needs one.
class Context {
public:
    Context(Session& session, CertificateAuthority& ca, std::optional<QString> password);

    Session& session;
    CertificateAuthority& ca;

    // Puts the CA key password into the session: the one read from the password file or standard
    // input, else the one typed at the terminal prompt (asked at most once). With checksPassword, it
    // must open the CA key. The status to end with, after a message, when the command cannot go on:
    // UsageError when no password is available, Refused when it is wrong.
    std::optional<ExitStatus> providePassword();

    // The command signs with the CA key that is there (not one it makes or imports).
    bool checksPassword = false;

private:
    std::optional<QString> m_password;
    bool m_provided = false;
};

// A command's run with its arguments read; it reports its own outcome and returns the exit status.
using Job = std::function<ExitStatus(Context&)>;

// What reading a command's arguments gave: the job to run, or why the arguments are wrong.
struct Parsed {
    Job job;
    QString usageError;

    static Parsed run(Job job) { return { std::move(job), {} }; }
    static Parsed wrong(QString why) { return { {}, std::move(why) }; }
};

struct Argument {
    QString name; // as the usage shows it, e.g. "SERIAL"
    QString description;
};

// One command of tessaro-cli: its name, its options and arguments, and how its arguments become a job.
struct Command {
    QString name;
    QString synopsis; // what follows the name in its usage, e.g. "--csr FILE [--days N]"
    QString summary; // one sentence for the list of commands
    QList<QCommandLineOption> options;
    QList<Argument> arguments; // each one required, but for the last optionalArguments
    qsizetype optionalArguments = 0;
    bool usesCaKey = false; // needs the CA key password
    bool changesCa = false; // repairs an interrupted operation before it starts
    // Makes a working folder rather than working on one: --workdir is taken as given (nothing laid
    // out, no CA opened) and may be empty.
    bool makesFolder = false;
    // Makes a CA in the working folder (init, import-ca): lays the folder out from the supplied files.
    // Every other command works only on a folder that holds a CA, and refuses any other untouched.
    bool makesCa = false;
    std::function<Parsed(const QCommandLineParser&)> parse;
};

// The commands, in the order the help lists them.
QList<Command> commands();

Command initCommand();
Command issueCommand();
Command newCommand();
Command revokeCommand();
Command renewCommand();
Command crlCommand();
Command publishUrlCommand();
Command listCommand();
Command showCommand();
Command importCaCommand();
Command renewCaCommand();
Command installCaCommand();

// init --subordinate and its --request-out.
QList<QCommandLineOption> subordinateInitOptions();
// renew-ca's --request-out, and its job for a CA under another root.
QCommandLineOption caRequestOutOption();
Job renewSubordinateJob(const QString& requestOut);
Command backupCommand();
Command restoreCommand();
Command notifyExpiringCommand();
Command logCommand();
Command acmeKeyCommand();
Command trustCommand();
Command exportCaCommand();

// --- Option values shared by several commands

// The validity an issued certificate may have, in days.
inline constexpr int shortestValidity = 1;
inline constexpr int longestValidity = 18250;

// The --type option of issue and new.
QCommandLineOption typeOption();
// The --san and --ignore-client-rules options of issue and new.
QCommandLineOption alternativeNamesOption();
QCommandLineOption ignoreClientRulesOption();
// A --san list that cannot be used: the command that refuses it (exit 3, nothing issued); nothing when
// the list is good.
std::optional<Parsed> alternativeNamesRefused(const QCommandLineParser& parser);
// The outcome of an issuance, with a hint at --ignore-client-rules when the rules refused it.
ExitStatus reportIssuance(const Outcome& outcome);
// The --days option of issue and new.
QCommandLineOption validityOption();

// The --key-type option of init and new.
QCommandLineOption keyTypeOption(const QString& defaultSource);
// --publish-url URL of init, the address publish-url sets.
QCommandLineOption publishUrlOption();
// The key type given with --key-type (nullopt when not given); `usageError` is set when it is unknown.
std::optional<KeyType> keyType(const QCommandLineParser& parser, QString& usageError);

// "server", "email", "application" as the core names the types; nullopt for any other word.
std::optional<QString> certificateType(const QString& word);
// The certificate type given with --type, or why it cannot be used.
std::optional<QString> certificateType(const QCommandLineParser& parser, QString& usageError);

// The --out FILE and --chain options of issue and renew: a copy of the certificate besides
// certificates/SERIAL.pem, with --chain followed by the CA chain.
struct CertificateOutput {
    QString file; // absolute; "" when not given
    bool chain = false;
};
QList<QCommandLineOption> certificateOutputOptions();
// The output asked for, or why the options cannot be used.
CertificateOutput certificateOutput(const QCommandLineParser& parser, QString& usageError);
// Writes the chain over the copy of the certificate `serial` already written to output.file when
// --chain was given. Done, or Failed after saying that the certificate was issued but its file is
// not whole.
ExitStatus completeCertificateOutput(Context& context, const QString& serial, const CertificateOutput& output);

// A whole number written in decimal digits from `lowest` to `highest`; nullopt for anything else.
std::optional<int> wholeNumber(const QString& text, int lowest, int highest);
// The validity given with --days (nullopt when not given); `usageError` is set when it is malformed.
std::optional<int> validity(const QCommandLineParser& parser, QString& usageError);

// A serial number as typed (any case, with or without leading zeros: "2", "02", "0002") in the form
// the CA database writes it ("02"); text that is no hexadecimal number is kept as typed, for the
// command to refuse as unknown.
QString serialArgument(const QString& typed);

// `path` made absolute against the current directory, as the user typed it.
QString absolutePath(const QString& path);

// The refusal (exit 3) of a command that would make a CA where one exists without --replace.
ExitStatus caAlreadyThere(const Context& context);

// Writes the profile of `certificateType` and settles the validity: `days` when given, else the one
// the saved certificate data propose. Done, or the status to end with after its message.
ExitStatus prepareIssuance(Context& context, const QString& certificateType, std::optional<int>& days);
// The same after a preparation already made (prepareIssuance or prepareRenewal of the core).
ExitStatus settleValidity(const Outcome& prepared, std::optional<int>& days);

} // namespace Cli
