/*
 * Runs one child program at a time and waits for it in a nested event loop, so windows keep
 * repainting, then gathers its output and exit state into a ProcessResult. A file-scope flag, set
 * by a scoped guard in run and saved and restored around runAside, is what isBusy reports and what
 * makes a second run refuse itself. failureDetail turns a ProcessResult into a few lines for the
 * user.
 */
#include "core/openssl/Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {
// Set while run or runAside waits; window handlers still run during the nested loops, and this
// flag is how they see that a run is under way.
bool runPending = false;

// Scoped guard, so the flag is cleared on every return from run, the early failed-start return
// included.
struct PendingFlag {
    PendingFlag() { runPending = true; }
    ~PendingFlag() { runPending = false; }
};
} // namespace

QString ProcessResult::failureDetail() const
{
    if (succeeded())
        return {};
    // Example: a run that exited with code 1 and printed nothing gives "OpenSSL ended with exit
    // code 1."; a timed-out run keeps its error text after the timeout sentence.
    QString detail = errorOutput.trimmed();
    if (!started)
        return detail;
    if (timedOut)
        detail.prepend(QStringLiteral("OpenSSL did not finish in time and was stopped.\n"));
    else if (crashed)
        detail.prepend(QStringLiteral("OpenSSL stopped unexpectedly.\n"));
    else if (detail.isEmpty())
        detail = QStringLiteral("OpenSSL ended with exit code %1.").arg(exitCode);
    return detail.trimmed();
}

namespace Process {

bool isBusy() { return runPending; }

ProcessResult run(const ProcessRequest& request)
{
    ProcessResult result;
    // The refused result keeps started false, so failureDetail returns only this message.
    if (runPending) {
        result.errorOutput = QStringLiteral("Another OpenSSL run is still in progress.");
        return result;
    }
    const PendingFlag pending;

    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setWorkingDirectory(request.workingDirectory);
    // The caller's environment is kept with the C locale forced, and the request's variables are
    // inserted last, so they override both.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    for (const auto& [name, value] : request.environment)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    // A session of its own: no controlling terminal, so OpenSSL can never prompt on the terminal
    // Tessaro was started from.
    process.setChildProcessModifier([] { ::setsid(); });

    QEventLoop loop;
    bool ended = false;
    // Both a finish and a failed start set ended, which also covers an end that comes before
    // loop.exec is reached.
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ended = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        // The child leads a process group of its own (setsid below): the whole group goes, so no
        // program it started outlives it holding its output open.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(pid_t(-pid), SIGKILL);
        process.kill();
    });

    process.start(QIODevice::ReadWrite);
    // Waits at most 10 s for the start; on failure, started stays false and errorOutput holds the
    // reason.
    if (process.state() == QProcess::NotRunning || !process.waitForStarted(10000)) {
        result.errorOutput = QStringLiteral("The program %1 could not be started: %2")
                                 .arg(request.program, process.errorString());
        return result;
    }
    result.started = true;
    if (!request.input.isEmpty())
        process.write(request.input);
    // Closing standard input after the write means a child that reads more input sees end of file
    // instead of waiting.
    process.closeWriteChannel();

    limit.start(request.timeLimit);
    // The loop is entered only when the child has not already ended, since a finish signalled
    // earlier would never quit it.
    if (!ended && process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::AllEvents);
    limit.stop();

    result.output = process.readAllStandardOutput();
    result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    // A killed child also ends as a crash; timedOut takes precedence, so crashed marks only an end
    // that no timeout caused.
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
}

void runAside(const std::function<void()>& work)
{
    // The previous value is restored instead of cleared, so a runAside made while a run is pending
    // leaves isBusy true afterwards.
    const bool alreadyPending = runPending;
    runPending = true;
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec(QEventLoop::AllEvents);
    // Joins the thread before the unique_ptr destroys it, whether or not the loop ran.
    thread->wait();
    runPending = alreadyPending;
}

void waitSeconds(int seconds)
{
    if (seconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

} // namespace Process
