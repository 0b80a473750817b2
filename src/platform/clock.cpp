/*
 * Realtime readings go through an atomic pointer to a replaceable source, where null selects the
 * system clock. Monotonic readings bypass that pointer, so replacing the date cannot stretch or
 * shorten a timeout. The calendar functions work only on the seconds they are given.
 */
#include "platform/clock.h"

#include <atomic>

namespace {

// A function-local static is built on first use, so code running in other static initialisers can
// already read the clock.
std::atomic<OMBXRealTimeSource*>& installedSource()
{
    static std::atomic<OMBXRealTimeSource*> source{nullptr};
    return source;
}

OMBXRealTime systemNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    OMBXRealTime t;
    t.seconds = ts.tv_sec;
    // Division truncates: 999,999,999 ns gives 999, so the field stays below 1000.
    t.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return t;
}

}  // namespace

OMBXRealTime OMBXNow()
{
    OMBXRealTimeSource* source = installedSource().load(std::memory_order_acquire);
    return source ? source->now() : systemNow();
}

int64_t OMBXTimeSeconds() { return OMBXNow().seconds; }

OMBXRealTimeSource* OMBXSetRealTimeSource(OMBXRealTimeSource* source)
{
    return installedSource().exchange(source, std::memory_order_acq_rel);
}

timespec OMBXMonotonicTimespec()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

int64_t OMBXMonotonicMilliseconds()
{
    timespec ts = OMBXMonotonicTimespec();
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::tm OMBXLocalTime(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    std::tm result{};
    localtime_r(&t, &result);
    return result;
}

std::tm OMBXUtcTime(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    std::tm result{};
    gmtime_r(&t, &result);
    return result;
}

// mktime also normalises the caller's struct: 32 January comes back as 1 February.
int64_t OMBXMakeLocalTime(std::tm& localTime) { return static_cast<int64_t>(mktime(&localTime)); }

long OMBXZoneOffset(int64_t seconds) { return OMBXLocalTime(seconds).tm_gmtoff; }

std::string OMBXZoneName()
{
    tzset();
    return tzname[0] ? std::string(tzname[0]) : std::string();
}
