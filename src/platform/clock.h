#pragma once
// Clocks and calendar conversion over POSIX.
//
// The realtime clock is read through one replaceable seam so that tests can
// set the date and time; the monotonic clock is for timeouts and sleeps and is
// never replaced. All functions are safe to call from any thread.

#include "platform/export.h"

#include <cstdint>
#include <ctime>
#include <string>

// A point in realtime: seconds since 1 January 1970 UTC plus milliseconds.
struct OMBXRealTime {
    int64_t seconds = 0;
    uint16_t milliseconds = 0;
};

// The source of realtime readings; tests install their own.
class OMBX_EXPORT OMBXRealTimeSource {
public:
    virtual ~OMBXRealTimeSource() = default;
    virtual OMBXRealTime now() const = 0;
};

// Current realtime (seconds and milliseconds), from the installed source.
OMBX_EXPORT OMBXRealTime OMBXNow();
// Current realtime in whole seconds (the replacement of time()).
OMBX_EXPORT int64_t OMBXTimeSeconds();
// Installs a realtime source (not owned); null restores the system clock.
// Answers the source that was installed before.
OMBX_EXPORT OMBXRealTimeSource* OMBXSetRealTimeSource(OMBXRealTimeSource* source);

// Milliseconds on the monotonic clock, for timeouts and elapsed times.
OMBX_EXPORT int64_t OMBXMonotonicMilliseconds();
// The monotonic clock as a timespec (for timed waits).
OMBX_EXPORT timespec OMBXMonotonicTimespec();

// Broken-down local time and UTC of a seconds value (thread-safe).
OMBX_EXPORT std::tm OMBXLocalTime(int64_t seconds);
OMBX_EXPORT std::tm OMBXUtcTime(int64_t seconds);
// Seconds since 1970 of a broken-down local time (mktime); -1 when it cannot be represented.
OMBX_EXPORT int64_t OMBXMakeLocalTime(std::tm& localTime);
// Seconds east of UTC of the local zone at the given time.
OMBX_EXPORT long OMBXZoneOffset(int64_t seconds);
// The standard (non-daylight) name of the local time zone, e.g. "UTC".
OMBX_EXPORT std::string OMBXZoneName();
