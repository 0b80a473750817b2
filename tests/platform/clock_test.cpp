/*
 * Swaps a source with a fixed time in for the real clock, reads it back through the time
 * functions, then puts the earlier source back. Also checks monotonic time, the local zone and
 * case-blind text comparison.
 */
#include "platform/clock.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

struct FixedSource : OMBXRealTimeSource {
    OMBXRealTime value;
    OMBXRealTime now() const override { return value; }
};

TEST(Clock, InstalledSourceReplacesRealtimeUntilRemoved)
{
    FixedSource fixed;
    fixed.value.seconds = 86400 + 3661;
    fixed.value.milliseconds = 42;
    OMBXRealTimeSource* before = OMBXSetRealTimeSource(&fixed);
    EXPECT_EQ(OMBXTimeSeconds(), 86400 + 3661);
    EXPECT_EQ(OMBXNow().milliseconds, 42);
    // 86400 + 3661 seconds is one day, one hour, one minute and one second past the epoch, so 2
    // January 01:01:01 UTC.
    std::tm tm = OMBXUtcTime(OMBXTimeSeconds());
    EXPECT_EQ(tm.tm_mday, 2);
    EXPECT_EQ(tm.tm_hour, 1);
    EXPECT_EQ(tm.tm_min, 1);
    // The source lives on this stack, so it has to be uninstalled before the test returns.
    EXPECT_EQ(OMBXSetRealTimeSource(before), &fixed);
    EXPECT_GT(OMBXTimeSeconds(), 1600000000);
}

TEST(Clock, MonotonicNeverGoesBack)
{
    int64_t a = OMBXMonotonicMilliseconds();
    int64_t b = OMBXMonotonicMilliseconds();
    EXPECT_LE(a, b);
}

TEST(Clock, LocalZoneIsTheTestZone)
{
    EXPECT_EQ(OMBXZoneName(), "UTC");
    EXPECT_EQ(OMBXZoneOffset(0), 0);
}

TEST(Text, CompareIgnoresCaseAndTreatsNullAsEmpty)
{
    EXPECT_EQ(OMBXCompareIgnoreCase("Abc", "aBC"), 0);
    EXPECT_LT(OMBXCompareIgnoreCase("a", "B"), 0);
    EXPECT_EQ(OMBXCompareIgnoreCase(nullptr, ""), 0);
    EXPECT_EQ(OMBXCompareIgnoreCaseN("abcX", "ABCy", 3), 0);
}

}  // namespace
