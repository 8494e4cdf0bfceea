/*
 * Times a stretch while a 10 ms precise timer measures the longest gap between ticks; start must
 * come before stop, and record sets the figures for a stretch timed elsewhere.
 */
#include "Stopwatch.h"

Stopwatch::Stopwatch()
{
    m_ticks.setInterval(10);
    m_ticks.setTimerType(Qt::PreciseTimer);
    connect(&m_ticks, &QTimer::timeout, this, &Stopwatch::tick);
}

void Stopwatch::start()
{
    m_longestGapNs = 0;
    m_running = true;
    m_ticks.start();
    m_clock.start();
    m_lastEventNs = 0;
}

void Stopwatch::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longestGapNs = std::max(m_longestGapNs, now - m_lastEventNs);
    m_lastEventNs = now;
}

void Stopwatch::stop()
{
    const qint64 end = m_clock.nsecsElapsed();
    m_ticks.stop();
    m_running = false;
    // The tail after the last tick counts too, so work that never yields counts whole.
    m_longestGapNs = std::max(m_longestGapNs, end - m_lastEventNs);
    m_seconds = double(end) / 1e9;
    m_longestGap = double(m_longestGapNs) / 1e9;
}

void Stopwatch::record(double seconds)
{
    m_running = false;
    m_seconds = seconds;
    m_longestGap = 0;
}
