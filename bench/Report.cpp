/*
 * Turns the measured rows into markdown: a table of operation rows with verdicts, a responsiveness
 * table for goal 6, a memory table for goal 4, one summary line per goal, and the whole document
 * around them. Each goal line is chosen by its own rule: ratio goals by the row closest to its
 * bound, the memory goal by the largest added-to-openssl ratio, and goal 6 by the longest pause
 * among pure OpenSSL runs. Rows without a bound or still pending are shown but never decide a
 * ratio goal's verdict.
 */
#include "Report.h"

namespace {

QString duration(double seconds)
{
    // Below a second this gives milliseconds with one decimal (0.0123 gives "12.3 ms"); otherwise
    // it gives seconds with two decimals.
    if (seconds < 1.0)
        return QString::asprintf("%.1f ms", seconds * 1000);
    return QString::asprintf("%.2f s", seconds);
}

QString mebibytes(long kib) { return QString::asprintf("%.1f MiB", double(kib) / 1024); }

QString lineCount(int lines)
{
    // Only exact multiples are abbreviated: 1000000 gives "1M", 10000 gives "10k", and 1500 stays
    // "1500".
    if (lines >= 1000000 && lines % 1000000 == 0)
        return QStringLiteral("%1M").arg(lines / 1000000);
    if (lines >= 1000 && lines % 1000 == 0)
        return QStringLiteral("%1k").arg(lines / 1000);
    return QString::number(lines);
}

QString verdict(const OperationResult& result)
{
    // Pending is checked first, so an unbuilt side reads "pending" whatever its bound; a bound of
    // 0 means nothing is judged.
    if (result.pending)
        return QStringLiteral("pending");
    if (result.bound <= 0)
        return QStringLiteral("—");
    return result.ratio() <= result.bound ? QStringLiteral("yes") : QStringLiteral("**no**");
}

// The goal's line from the rows held to a ratio: the row closest to its bound decides.
QString ratioGoal(const QList<OperationResult>& operations, const QString& goal)
{
    // The worst row has the highest ratio over bound, so rows with different bounds can be
    // compared: ratio 0.6 against bound 1.5 (0.40) loses to 0.45 against 0.5 (0.90).
    const OperationResult* worst = nullptr;
    bool pending = false;
    for (const OperationResult& result : operations) {
        if (result.goal != goal || result.bound <= 0)
            continue;
        if (result.pending)
            pending = true;
        else if (!worst || result.ratio() / result.bound > worst->ratio() / worst->bound)
            worst = &result;
    }
    // Empty when no row carries this goal with a bound, so goals() adds no line for it.
    if (!worst && !pending)
        return {};
    // The "CLI" rows are named as the command line rather than as a numbered goal.
    QString text = goal == QLatin1String("CLI") ? QStringLiteral("- Command line (`tessaro-cli`): ")
                                                : QStringLiteral("- Goal %1: ").arg(goal);
    if (pending)
        text += QStringLiteral("**pending** (Tessaro's side not built yet)");
    // When some rows are pending and others measured, the measured worst is still reported after
    // the pending note.
    if (worst) {
        text += QStringLiteral("%1%2 (closest to its bound: %3 at %4, ratio %5, bound %6)")
                    .arg(pending ? QStringLiteral("; measured so far: ") : QString(),
                        worst->ratio() <= worst->bound ? QStringLiteral("holds") : QStringLiteral("**does not hold**"),
                        worst->name, lineCount(worst->lines), QString::asprintf("%.2f", worst->ratio()),
                        QString::asprintf("%.2f", worst->bound));
    }
    return text + QLatin1Char('\n');
}

QString memoryGoal(const QList<MemoryResult>& memory)
{
    if (memory.isEmpty())
        return {};
    // The ratio divides by at least 1 KiB, so an openssl peak of 0 cannot divide by zero; the goal
    // holds at a ratio of 1.0 or less.
    auto ratio = [](const MemoryResult& result) {
        return double(result.added()) / double(std::max(1L, result.opensslPeak));
    };
    const MemoryResult* largest = &memory.constFirst();
    for (const MemoryResult& result : memory) {
        if (ratio(result) > ratio(*largest))
            largest = &result;
    }
    return QStringLiteral("- Goal 4: %1 (at %2: %3 added against openssl's peak of %4, ratio %5; %6 added at the peak "
                          "of a refresh)\n")
        .arg(ratio(*largest) <= 1.0 ? QStringLiteral("holds") : QStringLiteral("**does not hold**"),
            lineCount(largest->lines), mebibytes(largest->added()), mebibytes(largest->opensslPeak),
            QString::asprintf("%.2f", ratio(*largest)), mebibytes(largest->peakAdded()));
}

QString responsivenessGoal(const QList<OperationResult>& operations)
{
    const OperationResult* longest = nullptr;
    for (const OperationResult& result : operations) {
        // Only pure-run rows that are not pending compete; when there are none, goal 6 gets no
        // line.
        if (result.pureRun && !result.pending && (!longest || result.longestGap > longest->longestGap))
            longest = &result;
    }
    if (!longest)
        return {};
    QString verdict;
    // A pause over the threshold is not held against Tessaro when the idle control loop beside the
    // bare command paused at least as long.
    if (longest->longestGap <= responsiveGap)
        verdict = QStringLiteral("holds");
    else if (longest->controlGap >= responsiveGap)
        verdict = QStringLiteral("**not judged**: the machine itself paused an idle event loop %1 beside the bare "
                                 "command")
                      .arg(duration(longest->controlGap));
    else
        verdict = QStringLiteral("**does not hold**");
    return QStringLiteral("- Goal 6: %1 (longest pause while a run was pending: %2, %3 at %4; an idle loop beside "
                          "the bare command: %5; judged against %6)\n")
        .arg(verdict, duration(longest->longestGap), longest->name, lineCount(longest->lines),
            duration(longest->controlGap), duration(responsiveGap));
}

} // namespace

QString BenchReport::tables() const
{
    QString text;
    text += QStringLiteral("| Goal | Operation | Lines | Tessaro | Bare command | Bare | Ratio | Bound | Holds | "
                           "Longest UI pause |\n");
    text += QStringLiteral("|---|---|---:|---:|---|---:|---:|---:|---|---:|\n");
    for (const OperationResult& result : operations) {
        // Rows without a goal show as "ref."; pending rows and tessaro-cli rows show no UI pause,
        // since a separate process turns no event loop here.
        text += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |\n")
                    .arg(result.goal.isEmpty() ? QStringLiteral("ref.") : result.goal, result.name,
                        lineCount(result.lines), result.pending ? QStringLiteral("pending") : duration(result.tessaro),
                        QStringLiteral("`%1`").arg(result.bareName), duration(result.bare),
                        result.pending ? QStringLiteral("—") : QString::asprintf("%.2f", result.ratio()),
                        result.bound > 0 ? QString::asprintf("≤ %.2f", result.bound) : QStringLiteral("—"),
                        verdict(result),
                        result.pending || result.ownProcess ? QStringLiteral("—") : duration(result.longestGap));
    }
    text += responsivenessTable();
    if (memory.isEmpty())
        return text;
    text += QStringLiteral("\n| Goal | Lines | Tessaro before | Added by the rows | Added at the peak of a load | "
                           "`openssl ca -gencrl` peak | Ratio (added) | Ratio (peak) | Holds |\n");
    text += QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const MemoryResult& result : memory) {
        // A zero openssl peak gives ratio 0 and so a "yes"; the verdict uses the added memory, not
        // the peak.
        const double ratio = result.opensslPeak > 0 ? double(result.added()) / double(result.opensslPeak) : 0;
        const double peakRatio = result.opensslPeak > 0 ? double(result.peakAdded()) / double(result.opensslPeak) : 0;
        text += QStringLiteral("| 4 | %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
                    .arg(lineCount(result.lines), mebibytes(result.before), mebibytes(result.added()),
                        mebibytes(result.peakAdded()), mebibytes(result.opensslPeak), QString::asprintf("%.2f", ratio),
                        QString::asprintf("%.2f", peakRatio),
                        ratio <= 1.0 ? QStringLiteral("yes") : QStringLiteral("**no**"));
    }
    return text;
}

QString BenchReport::responsivenessTable() const
{
    QString text;
    for (const OperationResult& result : operations) {
        if (!result.pureRun || result.pending)
            continue;
        // The header goes in only before the first qualifying row, so with no pure runs this table
        // adds nothing to tables().
        if (text.isEmpty()) {
            text += QStringLiteral("\n| Goal | Run pending | Lines | Longest UI pause, Tessaro | Longest pause of an "
                                   "idle event loop beside the bare command |\n|---|---|---:|---:|---:|\n");
        }
        text += QStringLiteral("| 6 | %1 | %2 | %3 | %4 |\n")
                    .arg(result.name, lineCount(result.lines), duration(result.longestGap),
                        duration(result.controlGap));
    }
    return text;
}

QString BenchReport::goals() const
{
    // Lines come in goal order from 1 to 6 and then the command line; each helper returns an empty
    // string when it has nothing to judge.
    return ratioGoal(operations, QStringLiteral("1")) + ratioGoal(operations, QStringLiteral("2"))
        + ratioGoal(operations, QStringLiteral("3")) + memoryGoal(memory) + ratioGoal(operations, QStringLiteral("5"))
        + responsivenessGoal(operations) + ratioGoal(operations, QStringLiteral("CLI"));
}

QString BenchReport::document() const
{
    QString text;
    text += QStringLiteral("# Performance\n\n");
    text += QStringLiteral("Written by `make bench` (bench/, `tessaro_bench`). Every figure below was measured in the "
                           "run described here; nothing is copied from elsewhere.\n\n");
    text += QStringLiteral("## Machine and run\n\n") + machine + QLatin1Char('\n') + settings + QLatin1Char('\n');
    text += QStringLiteral("## Results\n\n");
    text += QStringLiteral("Medians over the measured pairs; ratio = Tessaro / bare. \"Longest UI pause\" is the "
                           "longest time the user interface went without handling an event during Tessaro's "
                           "side (a 10 ms timer; a stretch of work that never yields counts whole).\n\n");
    // Goal lines come before the tables; the comparison section is added only when it is
    // non-empty, and the notes always close the document.
    text += goals() + QLatin1Char('\n') + tables() + QLatin1Char('\n');
    if (!comparison.isEmpty())
        text += comparison + QLatin1Char('\n');
    text += notes;
    return text;
}
