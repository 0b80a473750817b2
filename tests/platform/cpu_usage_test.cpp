/*
 * Exact processor times cannot be known in advance, so these tests check relations instead: idle
 * within total, a later reading not below an earlier one, and failure for an impossible process
 * id.
 */
#include "platform/cpu_usage.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(PlatformCpuUsage, MachineCountersGrowAndIdleIsPartOfTotal)
{
    OMBXMachineCpuTimes first, second;
    ASSERT_TRUE(OMBXReadMachineCpuTimes(first));
    EXPECT_GT(first.total, 0u);
    EXPECT_LE(first.idle, first.total);
    ASSERT_TRUE(OMBXReadMachineCpuTimes(second));
    EXPECT_GE(second.total, first.total);
}

TEST(PlatformCpuUsage, ProcessTimeOfThisAndAnotherProcess)
{
    // Starting at -1 makes the later check on parent fail if the call stores nothing.
    int64_t own = -1, parent = -1;
    ASSERT_TRUE(OMBXReadProcessCpuTime(getpid(), own));
    EXPECT_GT(own, 0);
    EXPECT_TRUE(OMBXReadProcessCpuTime(getppid(), parent));  // read from /proc
    EXPECT_GE(parent, 0);
    int64_t none = 0;
    EXPECT_FALSE(OMBXReadProcessCpuTime(-5, none));
    int64_t before = OMBXMonotonicNanoseconds();
    EXPECT_GE(OMBXMonotonicNanoseconds(), before);
}

}  // namespace
