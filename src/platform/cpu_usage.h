#pragma once
// Processor time counters of the machine and of a process, read from /proc
// and the process clocks, for the CPU usage monitor.
//
// Every function may be called from any thread; none keeps state. The
// process id and the processor count are in platform/system_info.h.

#include "platform/export.h"

#include <cstdint>

// Processor time of the whole machine since boot, in clock ticks summed over
// all processors: idle (idle and waiting for I/O) and total.
struct OMBXMachineCpuTimes {
    uint64_t idle = 0;
    uint64_t total = 0;
};

// Reads the "cpu" line of /proc/stat; false when it cannot be read.
OMBX_EXPORT bool OMBXReadMachineCpuTimes(OMBXMachineCpuTimes& times);
// Processor time used by a process so far (user and system), in
// nanoseconds: the calling process from its own clock, another from
// /proc/<pid>/stat. False when it cannot be read.
OMBX_EXPORT bool OMBXReadProcessCpuTime(int processId, int64_t& nanoseconds);
// Nanoseconds on the monotonic clock.
OMBX_EXPORT int64_t OMBXMonotonicNanoseconds();
