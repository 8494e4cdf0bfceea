/*
 * Compares one operation by running Tessaro's side and the bare command in alternating order, then
 * reduces each side's timings to a median in an OperationResult. Once Tessaro's side reports it is
 * not built, its runs stop and the result is marked pending, while the bare runs go on.
 */
#include "Pairs.h"

#include "Stopwatch.h"

#include <QTextStream>

#include <algorithm>

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Odd counts give the middle value and even counts the mean of the two middle ones: {4,1,3,2}
    // sorts to {1,2,3,4} and gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

OperationResult measurePairs(const Operation& operation, int lines, int pairs)
{
    OperationResult result;
    result.goal = operation.goal;
    result.name = operation.name;
    result.bareName = operation.bareName;
    result.lines = lines;
    result.bound = operation.bound;
    result.pureRun = operation.pureRun;
    result.ownProcess = operation.ownProcess;

    std::vector<double> tessaroTimes;
    std::vector<double> bareTimes;
    std::vector<double> bareMemory;
    Stopwatch stopwatch;
    auto runTessaro = [&](bool counted) {
        if (result.pending)
            return;
        if (!operation.tessaro(stopwatch)) {
            result.pending = true;
            return;
        }
        if (counted) {
            tessaroTimes.push_back(stopwatch.seconds());
            result.longestGap = std::max(result.longestGap, stopwatch.longestGap());
        }
    };
    auto runBare = [&](bool counted) {
        const BareCommand::Result bare = operation.bare();
        if (counted) {
            bareTimes.push_back(bare.seconds);
            bareMemory.push_back(double(bare.peakRssKiB));
        }
    };
    QTextStream progress(stderr);
    progress << "  " << operation.name << " (" << lines << " lines): " << Qt::flush;
    // Runs pairs + 1 times; pair 0 is not counted, and even pairs start with Tessaro while odd
    // ones start with the bare command.
    for (int pair = 0; pair <= pairs; ++pair) {
        const bool counted = pair > 0; // the first pair warms the caches up
        if (pair % 2 == 0) {
            runTessaro(counted);
            runBare(counted);
        } else {
            runBare(counted);
            runTessaro(counted);
        }
        // The control pause is the largest over the counted pairs only.
        if (counted && operation.idleLoopBesideBare)
            result.controlGap = std::max(result.controlGap, operation.idleLoopBesideBare());
        progress << '.' << Qt::flush;
    }
    result.tessaro = median(tessaroTimes);
    result.bare = median(bareTimes);
    result.barePeakRssKiB = long(median(bareMemory));
    progress << QString::asprintf(" Tessaro %.4f s, %s %.4f s%s\n", result.tessaro, qPrintable(operation.bareName),
        result.bare, result.pending ? " (Tessaro's side pending)" : "")
             << Qt::flush;
    return result;
}
