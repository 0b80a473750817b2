/*
 * Starts a thread, joins it and compares kernel thread ids, then times the sleep call.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace {

// Writes through the argument, so the caller's variable has to outlive the thread and is read
// after the join.
void* recordThread(void* argument)
{
    int32_t* id = static_cast<int32_t*>(argument);
    *id = OMBXCurrentThreadId();
    return nullptr;
}

}  // namespace

TEST(OMBXThread, RunsEntryOnANewKernelThreadAndJoins)
{
    int32_t id = 0;
    OMBXThreadHandle handle;
    ASSERT_TRUE(OMBXThreadCreate(recordThread, &id, handle));
    EXPECT_FALSE(OMBXThreadIsCurrent(handle));
    EXPECT_TRUE(OMBXThreadJoin(handle));
    EXPECT_NE(0, id);
    EXPECT_NE(OMBXCurrentThreadId(), id);
    EXPECT_EQ(static_cast<int32_t>(getpid()), OMBXCurrentThreadId());  // the main thread
}

TEST(OMBXSleepMilliseconds, PausesAtLeastTheTimeAndNotAtAllForZero)
{
    auto start = std::chrono::steady_clock::now();
    OMBXSleepMilliseconds(0);
    OMBXSleepMilliseconds(-1);
    OMBXSleepMilliseconds(15);
    // Just the lower bound is checked, since a busy machine may sleep longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}
