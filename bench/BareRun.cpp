/*
 * Runs an external program the way a shell would and times it. The constructor turns the program,
 * arguments and environment into std::string vectors once, so a timed run only builds pointer
 * arrays. spawn starts the child with posix_spawn: its standard input is a pipe that is fed and
 * closed at once, and its output and error go to in-memory files. reap waits with wait4 for the
 * exit status and the child's peak memory. run times the stretch from spawn to reap with a
 * monotonic clock and reads any kept output afterwards, while runBesideEventLoop lets a Qt event
 * loop turn until a pidfd reports the child's end and times through the caller's Stopwatch.
 */
#include "BareRun.h"

#include "Stopwatch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

BareCommand::BareCommand(const QString& program, const QStringList& arguments, const QString& workingDirectory,
    const QByteArray& input, const QByteArray& localeValue)
    : m_workingDirectory(workingDirectory.toStdString())
    , m_input(input)
{
    // argv[0] is the path handed to posix_spawn, which does not search PATH, so program must be a
    // path to the executable and not a bare name.
    m_arguments.push_back(program.toStdString());
    for (const QString& argument : arguments)
        m_arguments.push_back(argument.toStdString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides every other locale variable, so the child runs in localeValue whatever the
    // benchmark's own environment holds; insert replaces an LC_ALL that is already there.
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(localeValue));
    for (const QString& entry : environment.toStringList())
        m_environment.push_back(entry.toStdString());
}

QString BareCommand::commandLine() const
{
    QStringList words;
    for (const std::string& argument : m_arguments)
        words.append(QString::fromStdString(argument));
    // Only the program's last path component is kept, e.g. "/usr/bin/openssl ca -gencrl" becomes
    // "openssl ca -gencrl". first() always has an element, because the constructor always pushes
    // the program.
    words.first() = words.first().section(QLatin1Char('/'), -1);
    return words.join(QLatin1Char(' '));
}

int BareCommand::spawn(int* kept) const
{
    // The pointers point into m_arguments and m_environment, which outlive the spawn; posix_spawn
    // does not write through them, so the const_cast only matches its parameter type.
    std::vector<char*> argv;
    for (const std::string& argument : m_arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : m_environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int inputPipe[2];
    // Both ends are close-on-exec, so the child keeps only the copy dup2'd onto stdin. If it also
    // inherited the write end, it would never see end of input.
    if (::pipe2(inputPipe, O_CLOEXEC) != 0)
        qFatal("pipe: %s", strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    // The output goes to a file in memory, not to /dev/null: GNU grep stops at its first match when
    // its output is /dev/null, which would time less than the whole scan that grep -c makes.
    const int output = ::memfd_create("bench-output", MFD_CLOEXEC);
    // Without kept, stdout and stderr share one memfd. Each run makes fresh files, so nothing
    // carries over from the run before.
    const int errors = kept ? ::memfd_create("bench-errors", MFD_CLOEXEC) : output;
    if (output < 0 || errors < 0)
        qFatal("memfd_create: %s", strerror(errno));
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    // The child changes to the working directory before exec, so relative paths in the arguments
    // resolve against it.
    posix_spawn_file_actions_addchdir_np(&actions, m_workingDirectory.c_str());
    // The benchmark ignores SIGPIPE (as Qt does); the child gets the default back, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // setsigdefault takes effect only together with the POSIX_SPAWN_SETSIGDEF flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    // posix_spawn returns an error number and does not set errno, hence strerror(spawned) below.
    const int spawned = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(inputPipe[0]);
    // With kept, the caller owns both descriptors and must read and close them. Otherwise one
    // close covers both, since errors equals output, and the child's own copies keep the file
    // alive until it ends.
    if (kept) {
        kept[0] = output;
        kept[1] = errors;
    } else {
        ::close(output);
    }
    if (spawned != 0) {
        ::close(inputPipe[1]);
        qFatal("cannot start %s: %s", argv[0], strerror(spawned));
    }
    // The write falls inside the timed stretch, as a shell's pipe would. Closing the write end
    // gives the child end of input, and with empty input the child reads end of file at once.
    if (!m_input.isEmpty() && ::write(inputPipe[1], m_input.constData(), size_t(m_input.size())) < 0)
        qWarning("cannot write to %s: %s", argv[0], strerror(errno));
    ::close(inputPipe[1]);
    return child;
}

BareCommand::Result BareCommand::reap(int child)
{
    Result result;
    int status = 0;
    struct rusage usage {};
    // wait4 is retried when a signal interrupts it. ru_maxrss is reported in KiB on Linux, and a
    // child killed by a signal gets exitCode -1.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) { }
    result.peakRssKiB = usage.ru_maxrss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {
// The child's writes left the file offset, which it shares through the dup'd descriptor, at the
// end, hence the rewind. The loop reads until end of file, retrying on EINTR, and then closes the
// descriptor.
QByteArray readAndClose(int file)
{
    QByteArray content;
    char buffer[4096];
    ssize_t got;
    ::lseek(file, 0, SEEK_SET);
    while ((got = ::read(file, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            content.append(buffer, got);
    }
    ::close(file);
    return content;
}
} // namespace

BareCommand::Result BareCommand::run(Output output) const
{
    int kept[2] = { -1, -1 };
    QElapsedTimer clock;
    // The clock starts before spawn, so building argv, making the pipe and memfds, writing the
    // input and waiting all count toward seconds.
    clock.start();
    Result result = reap(spawn(output == Output::Kept ? kept : nullptr));
    // seconds is taken before the kept files are read, so reading the output stays outside the
    // time.
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (output == Output::Kept) {
        result.standardOutput = readAndClose(kept[0]);
        result.standardError = readAndClose(kept[1]);
    }
    return result;
}

BareCommand::Result BareCommand::runBesideEventLoop(Stopwatch& stopwatch) const
{
    QEventLoop loop;
    // The stopwatch starts before the spawn and stops only after the reap, so it covers the whole
    // life of the child while the loop turns.
    stopwatch.start();
    const int child = spawn();
    // The child's end wakes the loop through a process file descriptor.
    const int processFd = int(::syscall(SYS_pidfd_open, child, 0));
    if (processFd < 0)
        qFatal("pidfd_open: %s", strerror(errno));
    QSocketNotifier ended(qintptr(processFd), QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // exec blocks until the notifier fires, so the reap that follows returns without a long wait.
    loop.exec();
    Result result = reap(child);
    stopwatch.stop();
    ::close(processFd);
    result.seconds = stopwatch.seconds();
    return result;
}
