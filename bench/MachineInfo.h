#pragma once

#include <QString>

// A few markdown lines that say on what the benchmark ran: processors, memory, OpenSSL, Qt, build,
// kernel, display, date and the load when it started.
QString machineDescription();

// The process's resident memory and its peak (KiB), from /proc/self/status.
long residentKiB();
long peakResidentKiB();
// Starts a new peak from the memory resident now.
void resetPeakResident();
