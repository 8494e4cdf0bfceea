#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Times one measured stretch of Tessaro's work and, meanwhile, how long the user interface went
// without handling events: a 10 ms timer ticks while it runs, and the longest gap between two ticks
// (or between the start or end and the nearest tick) is the longest pause a user could have seen.
class Stopwatch : public QObject {
public:
    Stopwatch();

    void start();
    void stop();
    // A stretch timed elsewhere (another process's run, from its spawn to its end reaped); no pause.
    void record(double seconds);
    bool running() const { return m_running; }
    double seconds() const { return m_seconds; }
    double longestGap() const { return m_longestGap; }

private:
    void tick();

    QTimer m_ticks;
    QElapsedTimer m_clock;
    qint64 m_lastEventNs = 0;
    qint64 m_longestGapNs = 0;
    bool m_running = false;
    double m_seconds = 0;
    double m_longestGap = 0;
};
