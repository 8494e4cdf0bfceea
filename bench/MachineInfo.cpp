/*
 * Collects facts about the benchmark machine and the process's memory from the Linux /proc files
 * and from Qt. A small helper returns the value after the first colon of the first line that
 * starts with a key, and both the memory figures and the machine description are built on it.
 * machineDescription also runs the system openssl to get its version and reads the load average
 * when it is called. The peak memory can be restarted through /proc/self/clear_refs, so a later
 * peakResidentKiB reading covers only what follows.
 */
#include "MachineInfo.h"

#include "support/TestFolder.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QFile>
#include <QSysInfo>
#include <QThread>

namespace {

// The line is matched by prefix, so "MemTotal" finds "MemTotal:". For "model name\t: X" the result
// is "X", and an unreadable file or a missing key gives an empty string.
QString firstLineWith(const QString& file, const QString& key)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(key))
            return line.section(QLatin1Char(':'), 1).trimmed();
    }
    return {};
}

long statusKiB(const char* key)
{
    const QString value = firstLineWith(QStringLiteral("/proc/self/status"), QString::fromLatin1(key));
    // For "VmRSS:   12345 kB" the value is "12345 kB" and its first word gives 12345. An absent
    // key yields 0.
    return value.section(QLatin1Char(' '), 0, 0).toLong();
}

// Where the windows were drawn: the offscreen platform draws into memory only; xcb talks to an X server
// (Xvfb under make bench-display), which is what a user's session costs.
QString displayDescription()
{
    const QString platform = QGuiApplication::platformName();
    // Any platform other than xcb is described as having no display.
    if (platform != QLatin1String("xcb"))
        return QStringLiteral("the %1 platform (no display)").arg(platform);
    const bool bus = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    return QStringLiteral("the xcb platform on the X server %1%2")
        .arg(qEnvironmentVariable("DISPLAY"),
            bus ? QStringLiteral(", with a session bus (AT-SPI when Qt's accessibility is on)") : QString());
}

} // namespace

long residentKiB() { return statusKiB("VmRSS:"); }

long peakResidentKiB() { return statusKiB("VmHWM:"); }

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString machineDescription()
{
    const QString openssl
        = QString::fromLocal8Bit(runProgram(systemOpenSsl(), { QStringLiteral("version") })).trimmed();
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    QString load;
    if (loadFile.open(QIODevice::ReadOnly))
        load = QString::fromLatin1(loadFile.readAll()).section(QLatin1Char(' '), 0, 2);
    // MemTotal is given in kB, so dividing twice by 1024 gives GiB, e.g. 16384000 becomes 15.6.
    const double memoryGiB = firstLineWith(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal"))
                                 .section(QLatin1Char(' '), 0, 0)
                                 .toDouble()
        / 1024 / 1024;
    QString text;
    text += QStringLiteral("- Processors: %1 (`nproc`), %2\n")
                .arg(QThread::idealThreadCount())
                .arg(firstLineWith(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name")));
    text += QStringLiteral("- Memory: %1 GiB\n").arg(memoryGiB, 0, 'f', 1);
    text += QStringLiteral("- OpenSSL: %1 (`%2`)\n").arg(openssl, systemOpenSsl());
    // The build type and the sanitizer flag are compile-time macros set by the build.
    text += QStringLiteral("- Qt %1, %2 build%3\n")
                .arg(QString::fromLatin1(qVersion()), QStringLiteral(TESSARO_BENCH_BUILD_TYPE),
                    TESSARO_BENCH_SANITIZED
                        ? QStringLiteral(" with sanitizers (figures not representative)")
                        : QString());
    text += QStringLiteral("- System: %1 %2\n").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
    text += QStringLiteral("- Display: %1\n").arg(displayDescription());
    text += QStringLiteral("- Date: %1\n").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    text += QStringLiteral("- Load average when the run began: %1 (the machine is shared)\n").arg(load);
    return text;
}
