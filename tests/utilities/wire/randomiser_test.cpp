#include "utilities/wire/randomiser.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace {

struct FixedSource : OMBXRealTimeSource {
    OMBXRealTime value;
    OMBXRealTime now() const override { return value; }
};

// The only test that creates the instance first, so it sees it null before.
TEST(KVATURandomiser, CreatedOnceWithTheCreationTimeAsSeed)
{
    delete KVATURandomiser::Instance();
    ASSERT_EQ(KVATURandomiser::Instance(), nullptr);
    FixedSource fixed;
    fixed.value.seconds = 1146215107;
    OMBXRealTimeSource* before = OMBXSetRealTimeSource(&fixed);
    KVATURandomiser& r = KVATURandomiser::CreateInstance();
    fixed.value.seconds += 100;
    EXPECT_EQ(&KVATURandomiser::CreateInstance(), &r);
    EXPECT_EQ(KVATURandomiser::Instance(), &r);
    EXPECT_EQ(r.GetSeed(), 1146215107);
    OMBXSetRealTimeSource(before);
    delete &r;
    EXPECT_EQ(KVATURandomiser::Instance(), nullptr);
}

TEST(KVATURandomiser, NumbersCoverTheRangeAndLeaveTheApplicationsRandAlone)
{
    srand(1234);
    std::vector<int> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(rand());
    }
    srand(1234);
    KVATURandomiser& r = KVATURandomiser::CreateInstance();
    std::set<int> seen;
    int low = 32767, high = 0;
    for (int i = 0; i < 20000; ++i) {
        int n = r.GetRandomNumber();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 32767);
        seen.insert(n);
        low = std::min(low, n);
        high = std::max(high, n);
    }
    for (int value : expected) {
        EXPECT_EQ(rand(), value);
    }
    // 20000 draws from 32768 values: far more than a handful of distinct
    // numbers, and both ends of the range are nearly reached.
    EXPECT_GT(seen.size(), 10000u);
    EXPECT_LT(low, 100);
    EXPECT_GT(high, 32667);
    delete &r;
}

}  // namespace
