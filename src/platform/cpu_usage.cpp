/*
 * Turns kernel counters into figures a caller can compare between two readings: the difference,
 * not the single value, gives a usage. Machine times stay in clock ticks, while process times are
 * converted to nanoseconds, the unit of the monotonic clock here. Outputs are assigned only once a
 * reading has succeeded, so a failure leaves the caller's values as they were.
 */
#include "platform/cpu_usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

bool OMBXReadMachineCpuTimes(OMBXMachineCpuTimes& times)
{
    std::ifstream in("/proc/stat");
    std::string line;
    // The blank is part of the match: it accepts the machine-wide line and rejects a per-processor
    // one such as "cpu0".
    if (!std::getline(in, line) || line.compare(0, 4, "cpu ") != 0)
        return false;
    std::istringstream fields(line.substr(4));
    // user nice system idle iowait irq softirq steal; guest time is already
    // part of user and nice.
    uint64_t value[8] = {};
    int count = 0;
    while (count < 8 && fields >> value[count])
        ++count;
    // The first four fields reach as far as idle, the least that is needed; later ones that are
    // absent count as 0.
    if (count < 4)
        return false;
    // For "cpu 100 0 50 800 50 0 0 0" idle becomes 850 and total 1000.
    times.idle = value[3] + value[4];
    times.total = 0;
    for (uint64_t v : value)
        times.total += v;
    return true;
}

bool OMBXReadProcessCpuTime(int processId, int64_t& nanoseconds)
{
    if (processId == static_cast<int>(::getpid())) {
        timespec ts{};
        if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
            return false;
        nanoseconds = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        return true;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", processId);
    std::ifstream in(path);
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    // The command name is in parentheses and may hold blanks: fields are
    // counted after its closing parenthesis (state is field 3, utime 14).
    std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (number == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    // Extraction fails when the line ends before field 15, so a truncated line is refused.
    if (!fields)
        return false;
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return false;
    // With 100 ticks a second, each tick is 10,000,000 ns: 150 user and 50 system ticks give
    // 2,000,000,000 ns.
    nanoseconds = static_cast<int64_t>((utime + stime) * (1000000000ull / static_cast<uint64_t>(ticks)));
    return true;
}

int64_t OMBXMonotonicNanoseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
