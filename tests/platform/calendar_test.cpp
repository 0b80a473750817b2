#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(Calendar, ConvertsAndReportsWhatCannotBeConverted)
{
    std::tm tm{};
    ASSERT_TRUE(OMBXConvertUtcTime(86400 + 3661, tm));
    EXPECT_EQ(tm.tm_mday, 2);
    EXPECT_EQ(tm.tm_hour, 1);
    ASSERT_TRUE(OMBXConvertLocalTime(-1, tm));
    EXPECT_EQ(tm.tm_year, 69);  // the tests run in UTC

    // A year beyond what the broken-down time can hold fails and leaves out alone.
    tm.tm_mday = 17;
    EXPECT_FALSE(OMBXConvertUtcTime(std::numeric_limits<int64_t>::max(), tm));
    EXPECT_FALSE(OMBXConvertLocalTime(std::numeric_limits<int64_t>::max(), tm));
    EXPECT_EQ(tm.tm_mday, 17);
}

}  // namespace
