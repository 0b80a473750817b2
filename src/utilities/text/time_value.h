#pragma once
// KVATUTime, a point in time in whole seconds with its text forms in local
// time or GMT, and KVDate, the calendar date with which the rolling logs find
// the day roll-over.
//
// Both are plain values and not synchronised; the current time comes from the
// realtime clock of platform/clock.h, so tests can set it. Any thread may use
// its own values.

#include "platform/export.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATUTime {
public:
    enum FormatType_e : int32_t { timeOnly = 1, dateOnly = 2, dateAndTime = 3 };
    enum Zone_e : int32_t { local = 1, gmt = 2 };

    // The current time in whole seconds.
    KVATUTime();
    // seconds since 1970-01-01 00:00:00 UTC (32 bits, as on the wire).
    KVATUTime(int32_t seconds);
    KVATUTime(const KVATUTime& other) = default;
    KVATUTime& operator=(const KVATUTime& other) = default;
    virtual ~KVATUTime() = default;

    // timeOnly "HH:MM:SS", dateOnly "MM/DD/YY", any other format
    // "MM/DD/YY HH:MM:SS"; in GMT for gmt and in local time for any other
    // zone. withZone adds a blank and the standard-time name of the local zone
    // (also in GMT and during daylight saving time) to the two date formats.
    // A time that cannot be converted gives "Bad Time [<seconds>]".
    KVATUString AsString(FormatType_e format, Zone_e zone, bool withZone) const;

    int32_t GetSeconds() const;

    // The current time: whole seconds since 1970 and the milliseconds within
    // the second (0 to 999).
    static void GetTime(int32_t& seconds, int32_t& milliseconds);

private:
    int32_t m_seconds;
};

// The left time is later than the right.
OMBX_EXPORT bool operator>(const KVATUTime& a, const KVATUTime& b);
// The time n seconds later (n may be negative).
OMBX_EXPORT KVATUTime operator+(const KVATUTime& t, int n);

// A calendar date counted as the C library's broken-down time counts it.
class OMBX_EXPORT KVDate {
public:
    // Stored unchanged: day 1-31, month 0 (January) to 11, years since 1900.
    KVDate(int day, int month, int year);

    // The local date now; 0, 0, 0 when the time cannot be converted.
    static KVDate today();

    bool operator==(const KVDate& other) const;
    bool operator!=(const KVDate& other) const;

    int32_t year;
    int32_t month;
    int32_t day;
};
