#include "terminal/PasswordInput.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace PasswordInput {

namespace {

// Overwrites a buffer that held a password before it is released.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

// Reads file descriptor `fd` up to the first line feed, which is read but not kept. `ended` tells
// whether the input ended before any byte came.
bool readLine(int fd, QByteArray& line, bool& ended)
{
    ended = false;
    line.clear();
    // Room enough that no copy of a password is left behind in a buffer given up while it grows.
    line.reserve(4096);
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0) {
            ended = line.isEmpty();
            break;
        }
        if (byte == '\n')
            break;
        line.append(byte);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// The terminal's settings while echo is off, for the signal handler to put back.
struct termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;
constexpr int interruptions[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

extern "C" void restoreEchoAndDie(int signalNumber)
{
    if (echoIsOff) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoIsOff = 0;
    }
    const char newline = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newline, 1);
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Echo off on the terminal of standard input for the guard's life; on again whatever happens, a
// signal that ends the program included.
class EchoOff {
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        struct sigaction action { };
        action.sa_handler = restoreEchoAndDie;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(interruptions); ++i)
            ::sigaction(interruptions[i], &action, &m_previous[i]);
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        echoIsOff = 1;
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (!m_active)
            restore();
    }
    ~EchoOff() { restore(); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return m_active; }

private:
    void restore()
    {
        if (m_restored)
            return;
        m_restored = true;
        if (echoIsOff) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
            echoIsOff = 0;
        }
        for (size_t i = 0; i < std::size(interruptions); ++i)
            ::sigaction(interruptions[i], &m_previous[i], nullptr);
    }

    struct sigaction m_previous[std::size(interruptions)] {};
    bool m_active = false;
    bool m_restored = false;
};

} // namespace

Reading fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { std::nullopt, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()) };
    QByteArray line;
    bool ended = false;
    const bool read = readLine(file.handle(), line, ended);
    if (!read) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return { std::nullopt, QStringLiteral("Cannot read %1: %2").arg(path, reason) };
    }
    Reading reading;
    if (!ended)
        reading.password = QString::fromUtf8(line);
    wipe(line);
    return reading;
}

Reading fromStandardInput()
{
    QByteArray line;
    bool ended = false;
    if (!readLine(STDIN_FILENO, line, ended)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return { std::nullopt, QStringLiteral("Cannot read standard input: %1").arg(reason) };
    }
    Reading reading;
    if (!ended)
        reading.password = QString::fromUtf8(line);
    wipe(line);
    return reading;
}

bool canAsk()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> ask(const QString& prompt)
{
    const QByteArray promptBytes = prompt.toUtf8();
    QByteArray line;
    bool ended = false;
    bool read = false;
    {
        EchoOff echoOff;
        if (!echoOff.active())
            return std::nullopt;
        [[maybe_unused]] const ssize_t written
            = ::write(STDERR_FILENO, promptBytes.constData(), size_t(promptBytes.size()));
        read = readLine(STDIN_FILENO, line, ended);
    }
    if (!read || ended) {
        // The answer's line end was never typed: the messages that follow start on a line of their own.
        const char newline = '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newline, 1);
    }
    std::optional<QString> password;
    if (read && !ended)
        password = QString::fromUtf8(line);
    wipe(line);
    return password;
}

} // namespace PasswordInput
