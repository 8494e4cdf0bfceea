#pragma once

#include "BareRun.h"

#include <QString>

#include <functional>
#include <optional>

class Stopwatch;

// One operation as the benchmark compares it: Tessaro's way (the code the windows run) against the
// bare command that does the same work.
struct Operation {
    QString goal; // the goal it is held to ("1" to "6"), or "" for a figure given for reference
    QString name;
    double bound = 0; // the largest ratio the goal allows; 0: no bound at this size
    // Runs Tessaro's side once and times it with the stopwatch; nothing when that side is not built
    // yet. A run whose outcome is not the expected one ends the benchmark (qFatal).
    std::function<bool(Stopwatch&)> tessaro;
    std::function<BareCommand::Result()> bare;
    QString bareName; // e.g. "openssl ca -gencrl"
    // Tessaro's side is an OpenSSL run alone: its user-interface pauses count for goal 6, and this
    // control runs the bare command once beside an idle event loop and gives that loop's longest pause.
    bool pureRun = false;
    std::function<double()> idleLoopBesideBare;
    // Tessaro's side is a program of its own (tessaro-cli), timed from its spawn to its end reaped as
    // the bare command is: the benchmark's event loop does not turn meanwhile, so no pause is given.
    bool ownProcess = false;
};

struct OperationResult {
    QString goal;
    QString name;
    QString bareName;
    int lines = 0;
    bool pending = false; // Tessaro's side is not built yet
    double tessaro = 0; // medians, seconds
    double bare = 0;
    long barePeakRssKiB = 0;
    double longestGap = 0; // the longest user-interface pause over Tessaro's runs
    double controlGap = 0; // the longest pause of an idle event loop beside the bare runs
    double bound = 0;
    bool pureRun = false;
    bool ownProcess = false;

    double ratio() const { return bare > 0 ? tessaro / bare : 0; }
};

// Runs one warm-up pair and then `pairs` measured pairs, Tessaro's side and the bare command
// alternately (each pair starting with the other side than the one before), and takes medians.
OperationResult measurePairs(const Operation& operation, int lines, int pairs);

double median(std::vector<double> values);
