// tessaro-acme: the certificate authority of a working folder served over ACME, beside the window and
// tessaro-cli, every issuance and revocation through the core.
#include "AcmeServer.h"
#include "AcmeStore.h"
#include "Listener.h"
#include "NamePolicy.h"
#include "Resolver.h"
#include "ServerCertificate.h"
#include "Validator.h"
#include "core/AcmeBindingKeys.h"
#include "core/AppInfo.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/WorkFolderSetup.h"
#include "core/operations/CaKeyPassword.h"
#include "terminal/PasswordInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Exit statuses: UsageError for a bad command line, Refused when the folder, password, CA or names
// rule out serving, Failed when the server certificate, the listening socket or the event loop
// fails.
enum ExitStatus { Done = 0, Failed = 1, UsageError = 2, Refused = 3 };

// The connections held at once, fewer when the limit of open files is lower.
constexpr int mostConnections = 4096;

// Messages go to standard error in the local 8-bit encoding. Standard output carries only the
// help, the version and the directory URL printed once serving starts.
void say(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Every command-line mistake passes through here: the reason comes first, then a pointer to
// --help, and main returns status 2.
int usageError(const QString& message)
{
    say(message);
    say(QStringLiteral("Run 'tessaro-acme --help' for the usage."));
    return UsageError;
}

// Ends the event loop on SIGTERM, SIGINT and SIGHUP, so the status file goes and the store closes.
int signalPipe[2] = { -1, -1 };
// Only writes one byte to the write end of the socket pair, because write is async-signal-safe and
// Qt calls are not. The notifier on the read end then quits the event loop from ordinary code. A
// failed write is ignored.
extern "C" void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Splits at the last colon so that a bracketed IPv6 address works: "[::1]:8443" gives host "::1"
// and port 8443. No colon, or one at the start, gives nullopt. So do a port outside 1 to 65535 and
// a host that is not a literal address, since QHostAddress does not resolve names like
// "localhost".
std::optional<QPair<QHostAddress, quint16>> listenAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(host);
    if (!ok || port == 0 || port > 65535 || address.isNull())
        return std::nullopt;
    return qMakePair(address, quint16(port));
}

// An absent option yields the fallback. A given one must be a whole number from 1 to 65535;
// otherwise the message is written into error and nullopt is returned.
std::optional<quint16> portOption(const QCommandLineParser& parser, const QString& name, quint16 fallback,
                                  QString& error)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        error = QStringLiteral("--%1 takes a port number from 1 to 65535.").arg(name);
        return std::nullopt;
    }
    return quint16(port);
}

} // namespace

int main(int argc, char* argv[])
{
    // Every file the server or OpenSSL creates is the owner's alone unless made otherwise.
    ::umask(077);
    // The application object must exist before QCoreApplication::arguments() is read below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-acme"));
    QCoreApplication::setApplicationVersion(AppInfo::version());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the Tessaro certificate authority of a working folder over ACME (RFC 8555), for clients such as "
        "certbot and lego, while the window and tessaro-cli keep working on it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        { QStringLiteral("workdir"), QStringLiteral("The working folder of the CA."), QStringLiteral("DIR") },
        { QStringLiteral("password-file"), QStringLiteral("Read the CA key password from the first line of FILE."),
          QStringLiteral("FILE") },
        { QStringLiteral("password-stdin"),
          QStringLiteral("Read the CA key password from the first line of standard input.") },
        { QStringLiteral("listen"), QStringLiteral("The address and port to listen on (default 127.0.0.1:8443)."),
          QStringLiteral("ADDR:PORT") },
        { QStringLiteral("hostname"),
          QStringLiteral("The server's host name in its URLs and certificate (default localhost)."),
          QStringLiteral("NAME") },
        { QStringLiteral("allow"),
          QStringLiteral("The names it may certify: host names with their subdomains, *.NAME for subdomains alone, "
                         "address ranges (default: the CA's name constraints)."),
          QStringLiteral("LIST") },
        { QStringLiteral("days"), QStringLiteral("The validity of the certificates, 1 to 825 days (default 90)."),
          QStringLiteral("N") },
        { QStringLiteral("eab-required"), QStringLiteral("Accept only accounts with an external account binding.") },
        { QStringLiteral("http01-port"), QStringLiteral("The port http-01 validation connects to (default 80)."),
          QStringLiteral("N") },
        { QStringLiteral("tlsalpn01-port"),
          QStringLiteral("The port tls-alpn-01 validation connects to (default 443)."), QStringLiteral("N") },
        { QStringLiteral("resolver"), QStringLiteral("The DNS server validation asks (default: the system's)."),
          QStringLiteral("ADDR:PORT") },
    });
    // parse is used instead of process, so an unknown option becomes this program's usage error
    // with status 2, not Qt's own exit; help and version are then handled here.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(QCoreApplication::arguments()); // prints the help with Qt's own options and exits
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return Done;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("tessaro-acme %s\n", AppInfo::version().toLocal8Bit().constData());
        return Done;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    QString error;
    const auto listen
        = listenAddress(parser.value(QStringLiteral("listen")).isEmpty() ? QStringLiteral("127.0.0.1:8443")
                                                                         : parser.value(QStringLiteral("listen")));
    if (!listen)
        return usageError(QStringLiteral("--listen takes ADDR:PORT, e.g. 127.0.0.1:8443 or [::1]:8443."));
    // Canonicalised even when the option is absent. An empty result then means the name is chosen
    // later from the CA's constraints. A given name that canonicalises to empty or starts with '*'
    // is refused.
    QString hostName = NamePolicy::canonicalHostName(parser.value(QStringLiteral("hostname")));
    if (parser.isSet(QStringLiteral("hostname")) && (hostName.isEmpty() || hostName.startsWith(QLatin1Char('*'))))
        return usageError(QStringLiteral("--hostname takes a host name."));
    int days = 90;
    if (parser.isSet(QStringLiteral("days"))) {
        bool ok = false;
        days = parser.value(QStringLiteral("days")).toInt(&ok);
        if (!ok || days < 1 || days > 825)
            return usageError(QStringLiteral("--days takes a number of days from 1 to 825."));
    }
    // Both ports are parsed before either is checked. If both are wrong, error holds the
    // tlsalpn01-port message, because it is written last.
    const std::optional<quint16> http01Port = portOption(parser, QStringLiteral("http01-port"), 80, error);
    const std::optional<quint16> tlsAlpnPort = portOption(parser, QStringLiteral("tlsalpn01-port"), 443, error);
    if (!http01Port || !tlsAlpnPort)
        return usageError(error);
    QString resolver = parser.value(QStringLiteral("resolver"));
    if (!resolver.isEmpty()) {
        const auto server = listenAddress(resolver);
        if (!server)
            return usageError(QStringLiteral("--resolver takes ADDR:PORT, e.g. 127.0.0.1:53."));
        resolver = (server->first.protocol() == QAbstractSocket::IPv6Protocol
                        ? QLatin1Char('[') + server->first.toString() + QLatin1Char(']')
                        : server->first.toString())
            + QLatin1Char(':') + QString::number(server->second);
    }
    NamePolicy names;
    if (parser.isSet(QStringLiteral("allow"))) {
        // fromList reports a bad entry through error. An --allow that parses to no entries is
        // refused too, so a given --allow never falls back to the CA's constraints.
        names = NamePolicy::fromList(parser.value(QStringLiteral("allow")), error);
        if (!error.isEmpty())
            return usageError(error);
        if (names.isEmpty())
            return usageError(QStringLiteral("--allow names no host name or address range."));
    }

    // The password is read before the working folder is touched, and kept in memory only.
    const QString passwordFile = parser.value(QStringLiteral("password-file"));
    const bool passwordFromStandardInput = parser.isSet(QStringLiteral("password-stdin"));
    // The two password sources exclude each other; with neither, the terminal is asked, and that
    // needs one.
    if (!passwordFile.isEmpty() && passwordFromStandardInput)
        return usageError(QStringLiteral("Give --password-file or --password-stdin, not both."));
    std::optional<QString> password;
    if (passwordFile.isEmpty() && !passwordFromStandardInput) {
        if (!PasswordInput::canAsk())
            return usageError(
                QStringLiteral("No CA key password: give --password-file FILE or --password-stdin, or start "
                               "the server on a terminal to be asked for it."));
        password = PasswordInput::ask(QStringLiteral("CA key password: "));
    } else {
        const PasswordInput::Reading reading = passwordFromStandardInput
            ? PasswordInput::fromStandardInput()
            : PasswordInput::fromFile(QFileInfo(passwordFile).absoluteFilePath());
        // A problem reading the file or standard input ends with Refused (3), not a usage error.
        if (!reading.problem.isEmpty()) {
            say(reading.problem);
            return Refused;
        }
        password = reading.password;
    }
    // Covers the terminal prompt yielding no password.
    if (!password)
        return usageError(QStringLiteral("No CA key password was given."));

    // The working folder is chosen from --workdir, the program's own folder, the built-in data
    // folder and the home folder; choice.layOutFrom, when not empty, names the folder it is laid
    // out from.
    const WorkFolderSetup::Choice choice = WorkFolderSetup::choose(
        WorkFolderSetup::survey(parser.value(QStringLiteral("workdir")), {}, QCoreApplication::applicationDirPath(),
                                QStringLiteral(TESSARO_DATA_FROM_PROGRAM), QDir::homePath()));
    // Only the commands that make a CA lay a folder out: a typo in --workdir changes nothing.
    if (!WorkFolderSetup::holdsCa(choice.workFolder)) {
        say(QStringLiteral("%1 holds no Tessaro CA: make one with 'tessaro-cli init', or name the CA's folder with "
                           "--workdir.")
                .arg(choice.workFolder));
        return Refused;
    }
    // A failure while laying the folder out is printed and ends with Refused.
    try {
        if (!choice.layOutFrom.isEmpty())
            WorkFolderSetup::layOut(choice.layOutFrom, choice.workFolder);
    } catch (const Failure& failure) {
        say(failure.description());
        return Refused;
    }
    if (!QFileInfo(choice.workFolder).isDir()) {
        say(QStringLiteral("The working folder %1 does not exist.").arg(choice.workFolder));
        return Refused;
    }
    Session session(choice.workFolder);
    session.face = QStringLiteral("ACME server");
    session.lateFlush = Session::LateFlush::OnThread;
    // Trimmed so that a line end or spaces read from a file or standard input are not taken as
    // part of the password.
    session.caPassword = password->trimmed();
    CertificateAuthority ca(session);
    try {
        // Loads the OpenSSL program and repairs operations cut short, printing each repair. A
        // Failure from either ends with Refused.
        ca.loadOpenSslProgram();
        for (const QString& repair : ca.repairInterrupted())
            say(repair);
    } catch (const Failure& failure) {
        say(failure.description());
        return Refused;
    }
    if (!ca.hasCa()) {
        say(QStringLiteral("There is no CA in %1: create one first.").arg(choice.workFolder));
        return Refused;
    }
    // Checked before any state is written, so a wrong password leaves the acme folder and store
    // untouched.
    if (const std::optional<Outcome> wrong = CaKeyPassword::refusal(session)) {
        say(wrong->message);
        return Refused;
    }
    // The CA's name constraints bind every name, also those of --allow.
    const NamePolicy constraints = NamePolicy::fromCaCertificate(session.path(QString::fromLatin1(WorkFiles::caCert)));
    // Clients refuse a name outside the CA's constraints: the server never claims one, for itself or
    // in --allow.
    if (const QStringList outside = names.entriesOutside(constraints); !outside.isEmpty()) {
        say(QStringLiteral("The CA's name constraints (%1) leave out %2 of --allow: clients refuse any certificate "
                           "for a name outside them.")
                .arg(constraints.description(), outside.join(QStringLiteral(", "))));
        return Refused;
    }
    // Without --hostname, hostNameFor gives localhost when the constraints allow it, and otherwise
    // another name, with the machine's host name as a candidate. A notice is printed whenever the
    // result is not localhost.
    if (hostName.isEmpty()) {
        hostName = constraints.hostNameFor(QStringLiteral("localhost"), QHostInfo::localHostName());
        if (hostName != QLatin1String("localhost"))
            say(QStringLiteral("The CA's name constraints leave out localhost: the server is named %1 (clients must "
                               "reach it by that name; --hostname gives another).")
                    .arg(hostName));
    }
    // Checked as a dns name also when --hostname was given, since the server's own certificate
    // carries it.
    if (!constraints.meets(QStringLiteral("dns"), hostName)) {
        say(QStringLiteral("The CA's name constraints (%1) leave out %2: give a --hostname they permit.")
                .arg(constraints.description(), hostName));
        return Refused;
    }
    // With no --allow, the server certifies exactly what the CA's constraints permit. With neither
    // an --allow nor constraints, it refuses to serve.
    if (names.isEmpty())
        names = constraints;
    if (names.isEmpty()) {
        say(QStringLiteral("No names to certify: give --allow LIST, or give the CA name constraints."));
        return Refused;
    }
    if (!listen->first.isLoopback() && !parser.isSet(QStringLiteral("allow")) && names.isEmpty()) {
        say(QStringLiteral("Listening on %1 needs --allow or a CA with name constraints.")
                .arg(listen->first.toString()));
        return Refused;
    }

    // The state folder and its requests and certificates subfolders are set to owner-only access
    // (0700), also when they already existed.
    const QString stateFolder = session.path(QStringLiteral("acme"));
    for (const QString& folder :
         { stateFolder, stateFolder + QStringLiteral("/requests"), stateFolder + QStringLiteral("/certificates") }) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    AcmeStore store;
    // The store lives in acme.sqlite inside the state folder; an open failure prints the store's
    // message and ends with Refused.
    if (!store.open(QDir(stateFolder).filePath(QStringLiteral("acme.sqlite")), error)) {
        say(error);
        return Refused;
    }

    ServerCertificate serverCertificate(ca, stateFolder, hostName);
    // Issues the server's own TLS certificate for hostName from the CA when one is due. A failure
    // here ends with Failed, printing the details when there are any.
    const Outcome issued = serverCertificate.renewIfDue();
    if (!issued.done()) {
        say(QStringLiteral("The server's own certificate could not be issued: %1").arg(issued.message));
        if (!issued.details.isEmpty())
            say(issued.details);
        return Failed;
    }

    const QString baseUrl = QStringLiteral("https://%1:%2").arg(hostName).arg(listen->second);
    Validator validator(resolver, { *http01Port, *tlsAlpnPort });
    AcmeServer::Settings settings;
    settings.baseUrl = baseUrl;
    settings.days = days;
    settings.eabRequired = parser.isSet(QStringLiteral("eab-required"));
    settings.names = names;
    settings.constraints = constraints;
    settings.stateFolder = stateFolder;
    const QString workFolder = choice.workFolder;
    // A function, so the binding keys are read from the working folder each time the server calls
    // it. The folder path is captured by value.
    settings.bindingKeys = [workFolder] { return AcmeBindingKeys::read(workFolder); };
    AcmeServer acme(ca, store, validator, settings);

    QHttpServer http;
    acme.serve(http);
    // A request is its headers (a few hundred bytes from ACME clients) and a body of at most largestBody.
    Listener::Limits limits;
    // Room for the headers on top of the largest body: 16 KiB beyond AcmeServer::largestBody. A
    // longer request gets the 413 response with an ACME "malformed" problem document.
    limits.largestRequest = AcmeServer::largestBody + 16 * 1024;
    limits.refusal = Listener::problemResponse(
        413, "Payload Too Large",
        Problem { 413, QStringLiteral("malformed"),
                  QStringLiteral("A request body may hold at most %1 bytes.").arg(AcmeServer::largestBody) }
            .document());
    // At most 4096 connections at once, or fewer when the limit on open descriptors is lower.
    limits.most = Listener::connectionsWithinDescriptorLimit(mostConnections);
    // Parented to the HTTP server, which then owns and deletes it.
    auto* listener = new Listener(limits, &http);
    listener->setSslConfiguration(serverCertificate.configuration());
    // Binding the address fails with status Failed, after the server certificate has already been
    // issued.
    if (!listener->listenOn(listen->first, listen->second)) {
        say(QStringLiteral("Cannot listen on %1:%2.").arg(listen->first.toString()).arg(listen->second));
        return Failed;
    }
    http.bind(listener);
    // Started only once the listener is up.
    acme.resumePendingIssuances();

    // The server's certificate is made again before it ends.
    QTimer renewal;
    // Runs every six hours. It skips the tick while an issuance or another CA operation is running
    // and tries again at the next one. A failed renewal is only printed, and the listener keeps
    // its current certificate.
    QObject::connect(&renewal, &QTimer::timeout, &acme, [&] {
        if (acme.isIssuing() || ca.isBusy())
            return;
        const Outcome renewed = serverCertificate.renewIfDue();
        // The connections that follow get the new certificate (QHttpServer::sslSetup acts on its next
        // listen() alone).
        if (renewed.done())
            listener->setSslConfiguration(serverCertificate.configuration());
        else
            say(QStringLiteral("The server's certificate could not be renewed: %1").arg(renewed.message));
    });
    renewal.start(std::chrono::hours(6));

    // The window shows that the folder is served, and where, from this file; it goes when the server ends.
    const QString statusFile = QDir(stateFolder).filePath(QStringLiteral("server.json"));
    QSaveFile status(statusFile);
    if (status.open(QIODevice::WriteOnly)) {
        status.write(QJsonDocument(QJsonObject { { QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()) },
                                                 { QStringLiteral("url"), baseUrl + QStringLiteral("/directory") } })
                         .toJson());
        status.commit();
    }

    // The socket pair is the channel from the signal handler to the event loop. If it cannot be
    // made, no handler is installed and the three signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP })
            ::sigaction(signalNumber, &action, nullptr);
    }
    // Quitting through the event loop lets app.exec() return, so the status file is removed below.
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    // The directory URL alone goes to standard output and is flushed at once, so a process reading
    // that output gets it before the first request; the description goes to standard error.
    std::printf("%s\n", (baseUrl + QStringLiteral("/directory")).toLocal8Bit().constData());
    std::fflush(stdout);
    say(QStringLiteral("Serving the CA of %1 at %2/directory for: %3")
            .arg(choice.workFolder, baseUrl, names.description()));
    // Blocks until a signal ends the loop. Any nonzero loop status becomes Failed.
    const int status_ = app.exec();
    QFile::remove(statusFile);
    return status_ == 0 ? Done : Failed;
}
