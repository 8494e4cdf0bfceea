/*
 * Writes a shell script into its own temporary folder that records each call it gets and then runs
 * the system's openssl, and reads those records back. The script and the C++ side share a layout
 * under root(): calls/N holds what call N left, and plan/N holds optional files that change how
 * call N runs. A plan must be written before the program makes call N, because the script looks at
 * plan/N only after taking its number. calls(), records() and exitStatus() read the calls folder
 * once the runs are over.
 */
#include "OpenSslStub.h"

#include "TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

// A text as one word of a POSIX shell: in single quotes, each single quote written as '\''.
QByteArray shellWord(const QString& text)
{
    // The quote closes the word, an escaped quote follows, and a new quote reopens it: it's
    // becomes 'it'\''s'.
    QByteArray word = text.toUtf8();
    word.replace('\'', "'\\''");
    return '\'' + word + '\'';
}

// A record that cannot be read ends the test process, so callers get content or never return.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

OpenSslStub::OpenSslStub()
{
    // The script execs systemOpenSsl(), so an empty path would leave it nothing to run.
    if (!m_dir.isValid() || systemOpenSsl().isEmpty())
        qFatal("cannot make the OpenSSL stub");
    // bin holds the script, calls the records, plan the per-call plans.
    QDir(root()).mkpath(QStringLiteral("bin"));
    QDir(root()).mkpath(QStringLiteral("calls"));
    QDir(root()).mkpath(QStringLiteral("plan"));
    // Each call takes the next free number: mkdir either makes the folder or fails, never both. A call
    // with a plan (plan/N) follows it; the others become openssl at once.
    const QByteArray script = "#!/bin/sh\n"
                              "calls=" + shellWord(root() + QStringLiteral("/calls")) + "\n"
                              "openssl=" + shellWord(systemOpenSsl()) + "\n"
                              "n=0\n"
                              "while ! mkdir \"$calls/$n\" 2>/dev/null; do n=$((n + 1)); done\n"
                              ": > \"$calls/$n/arguments\"\n"
                              "[ $# -eq 0 ] || printf '%s\\0' \"$@\" > \"$calls/$n/arguments\"\n"
                              "env -0 > \"$calls/$n/environment\"\n"
                              "pwd -P > \"$calls/$n/directory\"\n"
                              "plan=" + shellWord(root() + QStringLiteral("/plan")) + "/$n\n"
                              "[ -d \"$plan\" ] || exec \"$openssl\" \"$@\"\n"
                              "[ -f \"$plan/script\" ] && exec /bin/sh \"$plan/script\" \"$@\"\n"
                              "if [ -f \"$plan/strace\" ]; then\n"
                              "  eval \"" + shellWord(strace())
        + " -f -qq $(cat \"$plan/strace\") -- \\\"\\$openssl\\\" \\\"\\$@\\\"\"\n"
                              "else\n"
                              "  \"$openssl\" \"$@\"\n"
                              "fi\n"
                              "status=$?\n"
                              "echo $status > \"$calls/$n/status\"\n"
                              "[ -f \"$plan/after\" ] && . \"$plan/after\"\n"
                              "if [ $status -gt 128 ]; then\n"
                              "  [ -f \"$plan/snapshot\" ] && cp -a . \"$(cat \"$plan/snapshot\")\"\n"
                              "  kill -$((status - 128)) $$\n"
                              "fi\n"
                              "exit $status\n";
    // In the script, the arguments file is emptied first so a call without arguments still leaves
    // it. Without a plan folder, exec replaces the shell and no status file is written. With one,
    // a plan script wins over strace, whose options are read back from the plan file through eval.
    // A status above 128 means a signal killed openssl; the shell then kills itself with that
    // signal so the caller sees the same death.
    QFile file(program());
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(program()));
    file.close();
    // Owner read, write and execute only; without the execute bit the program could not be
    // started.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {
// The folder plan/N is made on demand, and its mere presence stops the script from exec-ing
// directly. Truncate lets a second plan of the same name replace the first.
void writePlan(const QString& folder, const QString& name, const QByteArray& content)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write the plan %s", qPrintable(file.fileName()));
}
} // namespace

QString OpenSslStub::strace()
{
    // The lookup runs once per process; an empty result means strace was not found on PATH.
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("strace"));
    return program;
}

void OpenSslStub::runUnderStrace(int call, const QStringList& straceOptions, const QString& snapshot)
{
    QByteArray words;
    for (const QString& option : straceOptions)
        words += shellWord(option) + ' ';
    const QString folder = root() + QStringLiteral("/plan/%1").arg(call);
    writePlan(folder, QStringLiteral("strace"), words);
    if (!snapshot.isEmpty())
        writePlan(folder, QStringLiteral("snapshot"), snapshot.toUtf8());
}

int OpenSslStub::exitStatus(int call) const
{
    QFile file(root() + QStringLiteral("/calls/%1/status").arg(call));
    bool number = false;
    // -1 when there is no status file (a call without a plan, or not finished yet) or its text is
    // not a number.
    const int status = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&number) : -1;
    return number ? status : -1;
}

void OpenSslStub::replaceCall(int call, const QByteArray& script)
{
    writePlan(root() + QStringLiteral("/plan/%1").arg(call), QStringLiteral("script"), script);
}

void OpenSslStub::afterCall(int call, const QByteArray& commands)
{
    // The newline makes the file end in a complete line, since the script sources it with "." in
    // the same shell.
    writePlan(root() + QStringLiteral("/plan/%1").arg(call), QStringLiteral("after"), commands + '\n');
}

QList<OpenSslStub::Call> OpenSslStub::calls() const
{
    QList<Call> calls;
    // Numbers are taken from 0 upward by mkdir, so the folders are consecutive and the loop stops
    // at the first gap.
    for (int n = 0;; ++n) {
        const QString folder = root() + QStringLiteral("/calls/%1/").arg(n);
        // The script writes directory after arguments and environment, so its presence means the
        // other two exist.
        if (!QFile::exists(folder + QStringLiteral("directory")))
            break;
        Call call;
        // Each argument is followed by a NUL.
        QByteArray arguments = readFile(folder + QStringLiteral("arguments"));
        if (!arguments.isEmpty()) {
            // The last NUL is dropped before splitting: "req\0-new\0" becomes "req\0-new", then
            // req and -new. An empty file means no arguments; splitting it would give one empty
            // string.
            arguments.chop(1);
            for (const QByteArray& argument : arguments.split('\0'))
                call.arguments.append(QString::fromUtf8(argument));
        }
        QByteArray environment = readFile(folder + QStringLiteral("environment"));
        environment.chop(1);
        call.environment = environment.split('\0');
        call.workingDirectory = QString::fromUtf8(readFile(folder + QStringLiteral("directory")).trimmed());
        calls.append(call);
    }
    return calls;
}

QByteArray OpenSslStub::records() const
{
    QByteArray all;
    // Every file under calls, including status files, in whatever order the iterator yields them.
    QDirIterator it(root() + QStringLiteral("/calls"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += readFile(it.next());
    return all;
}
