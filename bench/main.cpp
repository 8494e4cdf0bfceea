// tessaro_bench: Tessaro's operations on synthetic CAs of growing size, each against the bare command
// that does the same work, run alternately; prints the table and can write docs/performance.md.
#include "BenchWindow.h"
#include "BothModes.h"
#include "MachineInfo.h"
#include "Operations.h"
#include "Report.h"
#include "Stopwatch.h"
#include "SyntheticCa.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

namespace {

struct Settings {
    QList<int> sizes { 1000, 10000, 100000, 1000000 };
    int pairs = 11;
    int pairsAtMillion = 11;
    bool quick = false;
    QStringList only; // parts of operation names; empty: every operation
    bool wanted(const QString& name) const
    {
        return only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString& part) {
            return name.contains(part, Qt::CaseInsensitive);
        });
    }
};

// The longest pause of the stopwatch's timer in an idle event loop: what the machine itself costs
// (other processes, a virtual machine's scheduling), for comparison with the pauses during runs.
double idleLongestGap(int milliseconds)
{
    Stopwatch stopwatch;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    stopwatch.start();
    loop.exec();
    stopwatch.stop();
    return stopwatch.longestGap();
}

QtMessageHandler standardMessages = nullptr;

// The offscreen platform says this for every window it shows; it is not about Tessaro.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    standardMessages(type, context, message);
}

// Run in a fresh process (the benchmark calls itself), so that nothing left by earlier runs counts:
// the main window shown with an empty list, then the list filled from the database of `root`.
int memoryProbe(const QString& root)
{
    Session session(root);
    BenchToolkit toolkit;
    MainWindow main(toolkit, session);
    main.resize(900, 700);
    main.show();
    QCoreApplication::processEvents();
    const long before = residentKiB();
    resetPeakResident();
    main.reloadCertificateList();
    main.repaint();
    const long loaded = residentKiB();
    long peak = peakResidentKiB();
    resetPeakResident();
    main.reloadCertificateList(); // a refresh holds the old rows while it reads the new ones
    main.repaint();
    peak = std::max(peak, peakResidentKiB());
    QTextStream(stdout) << before << ' ' << loaded << ' ' << peak << '\n';
    return 0;
}

MemoryResult measureMemory(const SyntheticCa& ca, long opensslPeak)
{
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--memory-probe"), ca.folder().root() });
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        qFatal("the memory probe failed: %s", probe.readAllStandardError().constData());
    const QList<QByteArray> values = probe.readAllStandardOutput().trimmed().split(' ');
    if (values.size() != 3)
        qFatal("the memory probe said nothing");
    MemoryResult result;
    result.lines = ca.lines();
    result.before = values[0].toLong();
    result.loaded = values[1].toLong();
    result.peak = values[2].toLong();
    result.opensslPeak = opensslPeak;
    QTextStream(stderr) << "  memory (" << ca.lines() << " lines): added " << result.added() / 1024 << " MiB, peak "
                        << result.peakAdded() / 1024 << " MiB, openssl " << opensslPeak / 1024 << " MiB\n";
    return result;
}

void measureSize(int lines, const Settings& settings, bool firstSize, BenchReport& report)
{
    // Small databases cost milliseconds a run, where the machine's noise weighs most: three times the
    // pairs there.
    const int pairs = lines >= 1000000 ? settings.pairsAtMillion
        : lines < 100000 && !settings.quick ? 3 * settings.pairs
                                             : settings.pairs;
    QTextStream progress(stderr);
    progress << "Building a CA of " << lines << " index lines...\n" << Qt::flush;
    QElapsedTimer building;
    building.start();
    // Two real certificates per revocation pair (Tessaro's and the bare one), warm-up included, for the
    // window's revocation and for tessaro-cli's.
    const SyntheticCa ca(lines, 4 * (pairs + 1));
    progress << "  built in " << building.elapsed() / 1000.0 << " s\n" << Qt::flush;
    BenchWindow window(ca);
    int nextCertificate = 0;
    auto measure = [&](const Operation& operation) {
        if (!settings.wanted(operation.name))
            return OperationResult();
        report.operations.append(measurePairs(operation, lines, pairs));
        return report.operations.constLast();
    };
    measure(Operations::detection(window, ca));
    OperationResult refresh = measure(Operations::refresh(window, ca, lines >= 100000 ? 0.5 : 0));
    measure(Operations::firstDisplay(ca, lines >= 1000000 ? 1.5 : 0));
    measure(Operations::searchWithoutMatch(window, ca));
    measure(Operations::searchStep(window, ca));
    measure(Operations::revocationList(window, ca));
    measure(Operations::revocation(window, ca, nextCertificate));
    measure(Operations::issuance(window, ca));
    // Key generation does not depend on the database and takes seconds: measured once, with the plain
    // number of pairs.
    if (firstSize && settings.wanted(QStringLiteral("RSA 4096")))
        report.operations.append(measurePairs(Operations::keyGeneration(window, ca), lines, settings.pairs));
    // The command line last: the window's rows above never find a database that another program changed
    // under them. Its bound: none at 1k lines, 1.5 from 10k lines on, 1.2 at a million.
    const double commandLineBound = lines >= 1000000 ? 1.2 : lines >= 10000 ? 1.5 : 0;
    measure(Operations::commandLineIssuance(ca, commandLineBound));
    measure(Operations::commandLineRevocation(ca, nextCertificate, commandLineBound));
    if (settings.wanted(QStringLiteral("memory"))) {
        if (refresh.barePeakRssKiB == 0) // the refresh was not measured: openssl's peak alone
            refresh.barePeakRssKiB = Operations::refresh(window, ca, 0).bare().peakRssKiB;
        report.memory.append(measureMemory(ca, refresh.barePeakRssKiB));
    }
}

// Rows grouped by operation, sizes ascending within each.
void sortByOperation(QList<OperationResult>& results)
{
    QStringList order;
    for (const OperationResult& result : results) {
        if (!order.contains(result.name))
            order.append(result.name);
    }
    std::stable_sort(results.begin(), results.end(), [&](const OperationResult& a, const OperationResult& b) {
        return order.indexOf(a.name) < order.indexOf(b.name);
    });
}

QString readNotes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

int main(int argc, char* argv[])
{
    // As Tessaro itself: files created owner-only.
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    standardMessages = qInstallMessageHandler(quietOffscreenNotes);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaro's speed against the bare openssl commands."));
    parser.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"), QStringLiteral("One size (1k lines), two pairs."));
    const QCommandLineOption sizes(
        QStringLiteral("sizes"), QStringLiteral("Index lines, comma-separated (default 1000,10000,100000,1000000)."),
        QStringLiteral("N,..."));
    const QCommandLineOption pairs(
        QStringLiteral("pairs"), QStringLiteral("Measured pairs per operation (default 11)."), QStringLiteral("N"));
    const QCommandLineOption pairsAtMillion(QStringLiteral("pairs-1m"),
        QStringLiteral("Measured pairs at a million lines and more (default: --pairs)."), QStringLiteral("N"));
    const QCommandLineOption output(
        QStringLiteral("output"), QStringLiteral("Write the report (markdown) to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption probe(QStringLiteral("memory-probe"), QStringLiteral("(internal)"), QStringLiteral("DIR"));
    const QCommandLineOption only(QStringLiteral("only"),
        QStringLiteral("Measure only the operations whose names contain one of these words (\"memory\" for the "
                       "memory probe)."),
        QStringLiteral("WORD,..."));
    const QCommandLineOption saveFigures(QStringLiteral("save-figures"),
        QStringLiteral("Also write the medians of the rows to FILE (JSON), for a later --offscreen-figures."),
        QStringLiteral("FILE"));
    const QCommandLineOption offscreenFigures(QStringLiteral("offscreen-figures"),
        QStringLiteral("Compare the rows with those of an offscreen run saved in FILE (make bench-display)."),
        QStringLiteral("FILE"));
    parser.addOptions({ quick, sizes, pairs, pairsAtMillion, only, output, probe, saveFigures, offscreenFigures });
    parser.process(app);
    if (parser.isSet(probe))
        return memoryProbe(parser.value(probe));

    Settings settings;
    if (parser.isSet(quick)) {
        settings.quick = true;
        settings.sizes = { 1000 };
        settings.pairs = 2;
    }
    if (parser.isSet(sizes)) {
        settings.sizes.clear();
        for (const QString& size : parser.value(sizes).split(QLatin1Char(',')))
            settings.sizes.append(size.toInt());
    }
    if (parser.isSet(only))
        settings.only = parser.value(only).split(QLatin1Char(','));
    if (parser.isSet(pairs))
        settings.pairs = std::max(1, parser.value(pairs).toInt());
    settings.pairsAtMillion = parser.isSet(pairsAtMillion) ? std::max(1, parser.value(pairsAtMillion).toInt())
                                                           : settings.pairs;

    BenchReport report;
    report.machine = machineDescription();
    QElapsedTimer total;
    total.start();
    const double idleBefore = idleLongestGap(3000);
    for (int i = 0; i < settings.sizes.size(); ++i)
        measureSize(settings.sizes.at(i), settings, i == 0, report);
    const double idleAfter = idleLongestGap(3000);
    sortByOperation(report.operations);

    QStringList sizeNames;
    for (int size : settings.sizes)
        sizeNames.append(QString::number(size));
    const QString pairCounts = settings.quick
        ? QString::number(settings.pairs)
        : QStringLiteral("%1 (%2 below 100k lines)").arg(settings.pairs).arg(3 * settings.pairs);
    report.settings = QStringLiteral("- Sizes: %1 index lines; %2 measured pairs per operation%3, after one warm-up "
                                     "pair; the whole run took %4 min\n")
                          .arg(sizeNames.join(QStringLiteral(", ")), pairCounts)
                          .arg(settings.pairsAtMillion != settings.pairs
                                  ? QStringLiteral(" (%1 at a million lines)").arg(settings.pairsAtMillion)
                                  : QString())
                          .arg(double(total.elapsed()) / 60000, 0, 'f', 1)
        + QStringLiteral("- Control: the same 10 ms timer in an idle event loop (3 s, no run pending) paused at "
                         "most %1 ms before the run and %2 ms after it\n")
              .arg(idleBefore * 1000, 0, 'f', 1)
              .arg(idleAfter * 1000, 0, 'f', 1);
    report.notes = readNotes(QStringLiteral(TESSARO_BENCH_NOTES));
    if (parser.isSet(offscreenFigures))
        report.comparison = BothModes::table(BothModes::load(parser.value(offscreenFigures)), report.operations);
    if (parser.isSet(saveFigures) && !BothModes::save(report.operations, parser.value(saveFigures))) {
        QTextStream(stderr) << "cannot write " << parser.value(saveFigures) << '\n';
        return 1;
    }

    QTextStream(stdout) << report.tables() << '\n' << report.goals() << '\n' << report.settings << report.comparison;
    if (parser.isSet(output)) {
        QFile file(parser.value(output));
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report.document().toUtf8()) < 0) {
            QTextStream(stderr) << "cannot write " << file.fileName() << '\n';
            return 1;
        }
    }
    return 0;
}
