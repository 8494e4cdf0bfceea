#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class Stopwatch;

// A program run outside Qt, the way a shell would run it: posix_spawn, the input written to a pipe
// that is then closed, the output to a file in memory that is then dropped, wait4 for the end. Used to
// time the bare openssl (and grep) commands that Tessaro's runs are compared with.
class BareCommand {
public:
    // The environment is the benchmark's own with `variable`=`value` added (e.g. LC_ALL=C), made
    // once here so that building it is not part of the timed run.
    BareCommand(const QString& program, const QStringList& arguments, const QString& workingDirectory,
        const QByteArray& input = {}, const QByteArray& localeValue = "C");

    struct Result {
        double seconds = 0; // wall time from the spawn to the end reaped by wait4
        long peakRssKiB = 0; // the child's peak resident memory (ru_maxrss)
        int exitCode = -1; // -1 when the child did not end normally
        // What the child wrote, read after the timed stretch; only when run with Output::Kept.
        QByteArray standardOutput;
        QByteArray standardError;
    };

    enum class Output {
        Dropped, // both to one file in memory that is closed unread
        Kept, // each to a file in memory of its own, read once the child is reaped
    };

    Result run(Output output = Output::Dropped) const;
    // The same run while an event loop turns beside it (the stopwatch times it and its pauses): what
    // the machine alone costs a window while such a command runs.
    Result runBesideEventLoop(Stopwatch& stopwatch) const;
    QString commandLine() const;

private:
    // The child's process id; the input written and closed. With `kept`, the files in memory that
    // take the child's standard output and error stay open there (kept[0], kept[1]).
    int spawn(int* kept = nullptr) const;
    static Result reap(int child);

    std::vector<std::string> m_arguments; // program first
    std::vector<std::string> m_environment;
    std::string m_workingDirectory;
    QByteArray m_input;
};
