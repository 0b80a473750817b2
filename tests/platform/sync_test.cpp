#include "platform/sync.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OMBXRecursiveMutex, ReportsBusyAbandonedAndRecursiveLevels)
{
    OMBXRecursiveMutex mutex;
    ASSERT_TRUE(mutex.valid());
    EXPECT_EQ(OMBXRecursiveMutex::acquired, mutex.lock());
    EXPECT_EQ(OMBXRecursiveMutex::acquired, mutex.tryLock());
    OMBXRecursiveMutex::Result other = OMBXRecursiveMutex::failed;
    std::thread([&] { other = mutex.tryLock(); }).join();
    EXPECT_EQ(OMBXRecursiveMutex::busy, other);
    mutex.unlock();
    mutex.unlock();

    std::thread([&] { mutex.lock(); }).join(); // ends holding it
    EXPECT_EQ(OMBXRecursiveMutex::abandoned, mutex.tryLock());
    mutex.unlock();
    std::thread([&] {
        other = mutex.tryLock();
        if (other == OMBXRecursiveMutex::acquired)
            mutex.unlock();
    }).join();
    EXPECT_EQ(OMBXRecursiveMutex::acquired, other);
}

TEST(OMBXBinarySemaphore, CountsAtMostOneAndTimesOut)
{
    OMBXBinarySemaphore semaphore;
    ASSERT_TRUE(semaphore.valid());
    EXPECT_EQ(OMBXBinarySemaphore::timedOut, semaphore.wait(0));
    EXPECT_TRUE(semaphore.post());
    EXPECT_TRUE(semaphore.post());
    EXPECT_EQ(OMBXBinarySemaphore::signalled, semaphore.wait(0));
    EXPECT_EQ(OMBXBinarySemaphore::timedOut, semaphore.wait(1)); // two posts left one count
    std::thread poster([&] { semaphore.post(); });
    EXPECT_EQ(OMBXBinarySemaphore::signalled, semaphore.wait());
    poster.join();
}
