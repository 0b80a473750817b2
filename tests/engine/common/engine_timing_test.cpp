// The timing object's waits and tick count on the engine's clock: the
// platform's monotonic clock by default, a hand-moved clock in tests.

#include "engine/common/engine_timing.h"

#include "platform/clock.h"
#include "support/engine_test_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Moving the clock before Wait has begun would leave its deadline counted from the moved time, so
// WaitForWaiters(1) comes first. Advancing 499 and then 1 reaches 500 exactly, which is enough to
// end the wait with false, stored as 0.
TEST(EngineTiming, AWaitOnTheTestClockEndsOnlyWhenTheClockPassesItsDeadline)
{
    KVTestEngineClock clock;
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = KVATIEngineTiming::Wait(500, stop) ? 1 : 0; });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // Short of the deadline the waiter looks again and goes back to waiting.
    ASSERT_TRUE(clock.AdvanceAndSettle(499));
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(-1, result.load());
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(0, result.load()) << "the time ran out";
}

TEST(EngineTiming, AStoppedWaitReturnsOnWakeWithoutTheClockMoving)
{
    KVTestEngineClock clock;
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = KVATIEngineTiming::Wait(1000000, stop) ? 1 : 0; });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // The flag is set before the wake. In the reverse order the waiter could look, still see false
    // and go back to sleep, with no clock movement left to end the wait.
    stop = true;
    KVATIEngineTiming::WakeAll();
    waiter.join();
    EXPECT_EQ(1, result.load());
    stop = true;
    EXPECT_TRUE(KVATIEngineTiming::Wait(1000000, stop)) << "a stop already set returns at once";
}

TEST(EngineTiming, TheTickCountIsTheClockCutTo32Bits)
{
    // The low 32 bits of 0x1FFFFFFF0 are 0xFFFFFFF0. Adding 0x20 gives 0x200000010, cut to 0x10.
    KVTestEngineClock clock(0x1FFFFFFF0LL);
    EXPECT_EQ(0xFFFFFFF0u, KVATITickCount());
    clock.Advance(0x20);
    EXPECT_EQ(0x10u, KVATITickCount());
    // Unsigned subtraction wraps too, so the elapsed 0x20 survives the overflow.
    EXPECT_EQ(0x20u, KVATITickCount() - 0xFFFFFFF0u);
}

TEST(EngineTiming, TheDefaultClockIsThePlatformsMonotonicClock)
{
    const int64_t before = OMBXMonotonicMilliseconds();
    std::atomic<bool> stop{false};
    EXPECT_FALSE(KVATIEngineTiming::Wait(20, stop));
    const int64_t after = KVATIEngineTiming::NowMs();
    EXPECT_GE(after - before, 20) << "the wait sits out its time";
    EXPECT_LE(after, OMBXMonotonicMilliseconds());
    {
        // The inner scope ends the test clock's life before the last check.
        KVTestEngineClock clock(5);
        EXPECT_EQ(5, KVATIEngineTiming::NowMs());
    }
    EXPECT_GE(KVATIEngineTiming::NowMs(), after) << "the platform's clock is back";
}

}  // namespace
