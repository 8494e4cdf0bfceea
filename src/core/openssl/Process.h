#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// One child process run: a program and its arguments, never a shell command line.
struct ProcessRequest {
    QString program;
    QStringList arguments;
    // The child's working directory (the working folder for OpenSSL runs).
    QString workingDirectory;
    // Written to the child's standard input, which is then closed, so the child can never wait at a
    // prompt. Secrets (passwords) travel this way and never in an argument.
    QByteArray input;
    // Variables set in the child's environment, beyond the caller's own.
    QList<QPair<QString, QString>> environment;
    std::chrono::milliseconds timeLimit { std::chrono::minutes(2) };
};

struct ProcessResult {
    bool started = false; // false: the program could not be started (or another run was pending)
    bool timedOut = false; // the time limit was reached and the child was killed
    bool crashed = false;
    int exitCode = -1;
    QString errorOutput; // the child's standard error, or why it did not run
    QByteArray output; // the child's standard output

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
    // A few lines for the user that say why the run failed; empty when it succeeded.
    QString failureDetail() const;
};

namespace Process {

// Starts the child and waits for its end while window events keep being handled, so the windows
// keep repainting. The child runs in a session of its own without a controlling terminal, with
// LC_ALL=C. Only one child runs at a time: a call made while one is pending is refused (started is
// false). A child that outlasts the time limit is killed and the run counts as failed.
ProcessResult run(const ProcessRequest& request);

// True while run waits for a child, or runAside for its work.
bool isBusy();

// Runs `work` on a worker thread and returns when it is done, handling window events meanwhile, so a
// long file operation (a copy flushed to disk) never freezes the windows. While it runs,
// isBusy() is true, so no OpenSSL run and no handler that changes the CA can start. `work`
// must not touch windows and must not throw.
void runAside(const std::function<void()>& work);

// Returns after at least `seconds` seconds, handling window events meanwhile; 0 returns at once.
void waitSeconds(int seconds);

} // namespace Process
