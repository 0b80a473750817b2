/*
 * Keeps a moment as 32-bit seconds and turns it into text or a local calendar date. The current
 * time is read through the clock functions, and AsString breaks the seconds down into a std::tm
 * before it prints them. The comparison and the sum work on the seconds alone, with no calendar
 * step.
 */
#include "utilities/text/time_value.h"

#include "platform/calendar.h"
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

KVATUTime::KVATUTime() : m_seconds(static_cast<int32_t>(OMBXTimeSeconds())) {}

KVATUTime::KVATUTime(int32_t seconds) : m_seconds(seconds) {}

KVATUString KVATUTime::AsString(FormatType_e format, Zone_e zone, bool withZone) const
{
    std::tm tm{};
    bool converted = zone == gmt ? OMBXConvertUtcTime(m_seconds, tm) : OMBXConvertLocalTime(m_seconds, tm);
    char text[64];
    if (!converted) {
        snprintf(text, sizeof text, "Bad Time [%ld]", static_cast<long>(m_seconds));
        return KVATUString(text);
    }
    // Two digits of the year: tm_year counts from 1900, so 2024 is 124 and gives 24. A negative
    // remainder is moved into the range 0 to 99.
    int year = tm.tm_year % 100;
    if (year < 0) {
        year += 100;
    }
    switch (format) {
    // Returns at once, so the zone name below is never added to a bare time.
    case timeOnly:
        snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return KVATUString(text);
    case dateOnly: snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d", tm.tm_mon + 1, tm.tm_mday, year); break;
    default:
        snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", tm.tm_mon + 1, tm.tm_mday, year, tm.tm_hour,
                 tm.tm_min, tm.tm_sec);
        break;
    }
    KVATUString result(text);
    if (withZone) {
        result += " ";
        result += OMBXZoneName().c_str();
    }
    return result;
}

int32_t KVATUTime::GetSeconds() const { return m_seconds; }

void KVATUTime::GetTime(int32_t& seconds, int32_t& milliseconds)
{
    OMBXRealTime now = OMBXNow();
    seconds = static_cast<int32_t>(now.seconds);
    milliseconds = now.milliseconds;
}

bool operator>(const KVATUTime& a, const KVATUTime& b) { return a.GetSeconds() > b.GetSeconds(); }

KVATUTime operator+(const KVATUTime& t, int n)
{
    // Wider sum, so an overflowing result wraps instead of being undefined.
    int64_t sum = static_cast<int64_t>(t.GetSeconds()) + n;
    // 2147483647 plus 1 is 2147483648 in 64 bits and comes back as -2147483648.
    return KVATUTime(static_cast<int32_t>(static_cast<uint32_t>(sum)));
}

KVDate::KVDate(int d, int m, int y) : year(y), month(m), day(d) {}

KVDate KVDate::today()
{
    std::tm tm{};
    if (!OMBXConvertLocalTime(OMBXTimeSeconds(), tm)) {
        // Day 0 is in no real month, so this result differs from a converted date and equals
        // another failed one.
        return KVDate(0, 0, 0);
    }
    return KVDate(tm.tm_mday, tm.tm_mon, tm.tm_year);
}

bool KVDate::operator==(const KVDate& other) const
{
    return year == other.year && month == other.month && day == other.day;
}

bool KVDate::operator!=(const KVDate& other) const { return !(*this == other); }
