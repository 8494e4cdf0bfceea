#pragma once

// tessaro-cli as a test runs it: the build's program (TESSARO_CLI, defined for each suite that runs it),
// its exit status, standard output and standard error.
#include "support/TestFolder.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

struct CliRun {
    int status = -1; // -1 when tessaro-cli died from a signal
    QByteArray output;
    QString errors;
};

// Once tessaro-cli has exited, the flush of its last change may still hold the working folder `folder`
// (the backup of the change waits there until the flush ends). Returns when the folder is free, as the
// next operation on it would find it, or when no backup waits; at most `patience` later.
inline void waitForFolder(const QString& folder, std::chrono::milliseconds patience = std::chrono::seconds(30))
{
    const QDeadlineTimer deadline(patience);
    const QByteArray path = QFile::encodeName(folder);
    while (QFileInfo::exists(folder + QStringLiteral("/.tessaro-backup")) && !deadline.hasExpired()) {
        const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool free = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        if (descriptor >= 0)
            ::close(descriptor);
        if (free)
            return;
        QThread::msleep(5);
    }
}

#ifdef TESSARO_CLI
// `input` is the whole of its standard input, a pipe and never a terminal; it runs in `currentFolder`,
// by default the test's own current folder. Returns once the working folder given with --workdir is
// free (waitForFolder).
inline CliRun runCli(const QStringList& arguments, const QByteArray& input = {}, const QString& currentFolder = {})
{
    CliRun run;
    run.output = runProgram(QStringLiteral(TESSARO_CLI), arguments, currentFolder, &run.status, input, &run.errors);
    const qsizetype workdir = arguments.indexOf(QStringLiteral("--workdir"));
    if (workdir >= 0 && workdir + 1 < arguments.size())
        waitForFolder(QDir(currentFolder).absoluteFilePath(arguments.at(workdir + 1)));
    return run;
}
#endif

// The exit status, with what tessaro-cli said when it is not the one expected. The run is made once,
// even when written in place.
#define COMPARE_STATUS(run, expected)                                                                                  \
    do {                                                                                                               \
        const CliRun& ran = (run);                                                                                     \
        if (ran.status != (expected))                                                                                  \
            qWarning("tessaro-cli said: %s", qPrintable(ran.errors));                                                  \
        QCOMPARE(ran.status, (expected));                                                                              \
    } while (false)
