/*
 * Checks KVATUTime, a 32-bit count of seconds that can be formatted in local time or GMT, and
 * KVDate, a calendar date. The tests make the results repeatable with two scope objects: one
 * replaces the realtime clock and one switches the TZ setting, and their destructors undo this.
 * Cases that expect local time to equal UTC rely on the process running in that zone.
 */
#include "utilities/text/time_value.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

struct FixedSource : OMBXRealTimeSource {
    OMBXRealTime value;
    OMBXRealTime now() const override { return value; }
};

// Installs a fixed realtime clock for the life of the object.
class FixedClock {
public:
    FixedClock(int64_t seconds, uint16_t milliseconds = 0)
    {
        m_source.value.seconds = seconds;
        m_source.value.milliseconds = milliseconds;
        // The clock now points at a member of this object, so the destructor has to put the
        // earlier source back before the member goes away. Nested clocks must end in reverse
        // order, which local variables do.
        m_before = OMBXSetRealTimeSource(&m_source);
    }
    ~FixedClock() { OMBXSetRealTimeSource(m_before); }

private:
    FixedSource m_source;
    OMBXRealTimeSource* m_before;
};

// Switches the local zone for the life of the object, back to UTC after.
class LocalZone {
public:
    explicit LocalZone(const char* tz)
    {
        setenv("TZ", tz, 1);
        // Changing TZ alone is not enough: tzset makes the C library read it again.
        tzset();
    }
    ~LocalZone()
    {
        // The zone goes back to UTC and not to whatever was set before, which suits tests that
        // expect local time to be UTC.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

constexpr int32_t kApril28th2006 = 1146215107;  // 2006-04-28 09:05:07 UTC
constexpr int32_t kJuly4th2006 = 1152000000;    // 2006-07-04 08:00:00 UTC

TEST(KVATUTime, FormatsInGmtAndLocalTime)
{
    using T = KVATUTime;
    struct Case {
        int32_t seconds;
        T::FormatType_e format;
        T::Zone_e zone;
        bool withZone;
        const char* text;
    };
    // The zone name is added only where a date is shown: the time-only row asks for it and gets
    // none. The unknown format 7 falls back to date and time. Years have two digits, so the lowest
    // 32-bit value, in 1901, prints "01".
    const Case cases[] = {
        {0, T::dateAndTime, T::gmt, false, "01/01/70 00:00:00"},
        {0, T::dateAndTime, T::gmt, true, "01/01/70 00:00:00 UTC"},
        {kApril28th2006, T::timeOnly, T::local, false, "09:05:07"},
        {kApril28th2006, T::timeOnly, T::gmt, true, "09:05:07"},
        {kApril28th2006, T::dateOnly, T::gmt, false, "04/28/06"},
        {kApril28th2006, T::dateOnly, T::local, true, "04/28/06 UTC"},
        {kApril28th2006, static_cast<T::FormatType_e>(7), static_cast<T::Zone_e>(0), false, "04/28/06 09:05:07"},
        {-1, T::dateAndTime, T::gmt, false, "12/31/69 23:59:59"},
        {INT32_MIN, T::dateAndTime, T::gmt, false, "12/13/01 20:45:52"},
        {INT32_MAX, T::dateAndTime, T::gmt, false, "01/19/38 03:14:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KVATUTime(c.seconds).AsString(c.format, c.zone, c.withZone).std(), c.text);
    }
}

TEST(KVATUTime, ZoneNameIsTheStandardNameAlsoInDaylightSavingAndGmt)
{
    // The zone is 5 hours west of UTC and 4 in summer time, so 08:00 UTC in July is 04:00 local.
    // The name stays EST in both cases, even with the GMT hour.
    LocalZone zone("EST5EDT,M3.2.0,M11.1.0");
    KVATUTime summer(kJuly4th2006);
    EXPECT_EQ(summer.AsString(KVATUTime::dateAndTime, KVATUTime::local, true).std(), "07/04/06 04:00:00 EST");
    EXPECT_EQ(summer.AsString(KVATUTime::dateAndTime, KVATUTime::gmt, true).std(), "07/04/06 08:00:00 EST");
    EXPECT_EQ(KVATUTime(0).AsString(KVATUTime::dateAndTime, KVATUTime::local, false).std(), "12/31/69 19:00:00");
}

TEST(KVATUTime, CurrentTimeComesFromTheRealtimeClock)
{
    FixedClock clock(kApril28th2006, 456);
    EXPECT_EQ(KVATUTime().GetSeconds(), kApril28th2006);
    int32_t seconds = 0, milliseconds = 0;
    KVATUTime::GetTime(seconds, milliseconds);
    EXPECT_EQ(seconds, kApril28th2006);
    EXPECT_EQ(milliseconds, 456);
}

TEST(KVATUTime, AddsSecondsAndComparesLater)
{
    KVATUTime t(kApril28th2006);
    // A negative amount goes back in time: 09:05:07 less 60 seconds is 09:04:07.
    KVATUTime earlier = t + -60;
    EXPECT_EQ(earlier.AsString(KVATUTime::timeOnly, KVATUTime::gmt, false).std(), "09:04:07");
    EXPECT_TRUE(t > earlier);
    EXPECT_FALSE(earlier > t);
    EXPECT_FALSE(t > KVATUTime(t));
    KVATUTime copy(0);
    copy = t;
    EXPECT_EQ(copy.GetSeconds(), kApril28th2006);
    // Past the 32-bit range the seconds wrap (checked by the sanitizer build).
    EXPECT_EQ((KVATUTime(INT32_MAX) + 1).GetSeconds(), INT32_MIN);
}

TEST(KVDate, TodayIsTheLocalDateOfTheRealtimeClock)
{
    FixedClock clock(kApril28th2006);
    KVDate today = KVDate::today();
    // Months count from 0 and years from 1900, as in struct tm, so 28 April 2006 is (28, 3, 106).
    EXPECT_EQ(today, KVDate(28, 3, 106));
    EXPECT_EQ(today.day, 28);
    EXPECT_EQ(today.month, 3);
    EXPECT_EQ(today.year, 106);
    EXPECT_EQ(KVDate::today(), today);
    EXPECT_NE(today, KVDate(28, 3, 107));
    EXPECT_NE(today, KVDate(28, 4, 106));
    EXPECT_NE(today, KVDate(27, 3, 106));

    // 20:00 UTC is already the next day ten hours east.
    FixedClock evening(kApril28th2006 + 11 * 3600);
    // The sign in a TZ string is reversed: -10 means ten hours ahead of UTC. The clock stands at
    // 20:05:07 UTC, which is 06:05:07 on the 29th there.
    LocalZone zone("XYZ-10");
    EXPECT_EQ(KVDate::today(), KVDate(29, 3, 106));
}

}  // namespace
