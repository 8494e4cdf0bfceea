#include "OpenSslStub.h"

#include "TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// A text as one word of a POSIX shell: in single quotes, each single quote written as '\''.
QByteArray shellWord(const QString& text)
{
    QByteArray word = text.toUtf8();
    word.replace('\'', "'\\''");
    return '\'' + word + '\'';
}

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
    if (!m_dir.isValid() || systemOpenSsl().isEmpty())
        qFatal("cannot make the OpenSSL stub");
    QDir(root()).mkpath(QStringLiteral("bin"));
    QDir(root()).mkpath(QStringLiteral("calls"));
    // Each call takes the next free number: mkdir either makes the folder or fails, never both.
    const QByteArray script = "#!/bin/sh\n"
                              "calls=" + shellWord(root() + QStringLiteral("/calls")) + "\n"
                              "n=0\n"
                              "while ! mkdir \"$calls/$n\" 2>/dev/null; do n=$((n + 1)); done\n"
                              ": > \"$calls/$n/arguments\"\n"
                              "[ $# -eq 0 ] || printf '%s\\0' \"$@\" > \"$calls/$n/arguments\"\n"
                              "env -0 > \"$calls/$n/environment\"\n"
                              "pwd -P > \"$calls/$n/directory\"\n"
                              "exec " + shellWord(systemOpenSsl()) + " \"$@\"\n";
    QFile file(program());
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(program()));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QList<OpenSslStub::Call> OpenSslStub::calls() const
{
    QList<Call> calls;
    for (int n = 0;; ++n) {
        const QString folder = root() + QStringLiteral("/calls/%1/").arg(n);
        if (!QFile::exists(folder + QStringLiteral("directory")))
            break;
        Call call;
        // Each argument is followed by a NUL.
        QByteArray arguments = readFile(folder + QStringLiteral("arguments"));
        if (!arguments.isEmpty()) {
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
    QDirIterator it(root() + QStringLiteral("/calls"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += readFile(it.next());
    return all;
}
