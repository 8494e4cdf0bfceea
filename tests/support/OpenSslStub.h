#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An OpenSSL installation for tests, in a temporary folder of its own (never inside a working folder):
// root()/bin/openssl is a script that records the arguments, the environment and the working folder of
// each call, then becomes the system's openssl (exec) with the same arguments and standard input.
// Standard input is not recorded: that is where the passwords go. Point Tessaro at it with
// session.openSslProgram = program(), or with openssl_root = root() in the settings file.
//
// A call, counted from 0, can be made to misbehave: run under strace (fault injection, tracing), or
// replaced by a script (a program that hangs), or followed by shell commands run in the working folder
// (an output spoilt after the run).
class OpenSslStub {
public:
    OpenSslStub();

    QString root() const { return m_dir.path(); }
    QString program() const { return m_dir.path() + QStringLiteral("/bin/openssl"); }

    struct Call {
        QStringList arguments;
        QByteArrayList environment; // NAME=value, as the child had it
        QString workingDirectory; // the physical path, links resolved
    };
    // Every call so far, in order.
    QList<Call> calls() const;

    // Every byte the stub has written (its records), for searching.
    QByteArray records() const;

    // Call `call` runs the system's openssl under `strace -f -qq <straceOptions>` (e.g. "-o", "/dev/null",
    // "-e", "inject=write:error=ENOSPC:when=3"). When the run dies from a signal and `snapshot` is not
    // empty, the working folder is first copied to the new folder `snapshot`, as a crash at that moment
    // would leave it for the next start-up; the call then dies from the same signal.
    void runUnderStrace(int call, const QStringList& straceOptions, const QString& snapshot = {});
    // Call `call` runs `script` with /bin/sh instead of openssl (same arguments and standard input).
    void replaceCall(int call, const QByteArray& script);
    // After call `call` has run openssl, `commands` run with /bin/sh in the working folder; the call's
    // exit code stays openssl's.
    void afterCall(int call, const QByteArray& commands);

    // The exit status of call `call` when it ran with a plan (under strace or followed by commands):
    // openssl's exit code, or 128 + the signal that killed it; -1 when unknown.
    int exitStatus(int call) const;

    // strace, or "" when it is not installed.
    static QString strace();

private:
    QTemporaryDir m_dir;
};
