/*
 * Checks a mutex that its owner may take repeatedly and that is given back when the owning thread
 * ends, and a semaphore that holds one count at most. A lock obtained after such an ending reports
 * abandoned instead of acquired, but the caller owns it all the same and has to unlock it. Helper
 * threads are joined before their results are read.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(OMBXRecursiveMutex, ReportsBusyAbandonedAndRecursiveLevels)
{
    OMBXRecursiveMutex mutex;
    ASSERT_TRUE(mutex.valid());
    EXPECT_EQ(OMBXRecursiveMutex::acquired, mutex.lock());
    // The owner's second lock succeeds and adds a level, which is why two unlocks follow.
    EXPECT_EQ(OMBXRecursiveMutex::acquired, mutex.tryLock());
    OMBXRecursiveMutex::Result other = OMBXRecursiveMutex::failed;
    std::thread([&] { other = mutex.tryLock(); }).join();
    EXPECT_EQ(OMBXRecursiveMutex::busy, other);
    mutex.unlock();
    mutex.unlock();

    std::thread([&] { mutex.lock(); }).join();  // ends holding it
    EXPECT_EQ(OMBXRecursiveMutex::abandoned, mutex.tryLock());
    mutex.unlock();
    std::thread([&] {
        other = mutex.tryLock();
        if (other == OMBXRecursiveMutex::acquired)
            mutex.unlock();
    }).join();
    EXPECT_EQ(OMBXRecursiveMutex::acquired, other);
}

// A thread that ends gives back every mutex it still holds, whatever the
// order in which it took and gave back the others, and only those.
TEST(OMBXRecursiveMutex, AThreadThatEndsGivesBackAsAbandonedEveryMutexItStillHolds)
{
    OMBXRecursiveMutex mutexes[5];
    std::thread([&] {
        for (OMBXRecursiveMutex& mutex : mutexes)
            mutex.lock();
        // Mutex 2 now has two levels and loses one below, so it is still held when the thread
        // ends.
        mutexes[2].lock();
        mutexes[1].unlock();  // from the middle of what it holds
        mutexes[4].unlock();  // the last taken
        mutexes[2].unlock();  // one of its two levels
        // Held by its owner when destroyed: leaves the owner's list.
        std::unique_ptr<OMBXRecursiveMutex> destroyed(new OMBXRecursiveMutex);
        destroyed->lock();
        destroyed->lock();
    }).join();
    // Mutexes 1 and 4 were fully unlocked and come back as acquired; 0, 2 and 3 were still held
    // and come back as abandoned.
    const OMBXRecursiveMutex::Result expected[5] = {OMBXRecursiveMutex::abandoned, OMBXRecursiveMutex::acquired,
                                                    OMBXRecursiveMutex::abandoned, OMBXRecursiveMutex::abandoned,
                                                    OMBXRecursiveMutex::acquired};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], mutexes[i].tryLock()) << "mutex " << i;
        // One level, even for mutex 2 and its leftover one: the count starts afresh when a thread
        // ends.
        EXPECT_EQ(1, mutexes[i].levels()) << "mutex " << i;
        mutexes[i].unlock();
    }
    // Abandonment is reported once; after the unlocks above, the next owner sees a plain acquired.
    std::thread([&] {
        for (OMBXRecursiveMutex& mutex : mutexes) {
            EXPECT_EQ(OMBXRecursiveMutex::acquired, mutex.tryLock());
            mutex.unlock();
        }
    }).join();
}

TEST(OMBXRecursiveMutex, AThreadWaitingForItGetsItAbandonedWhenTheOwnerEnds)
{
    OMBXRecursiveMutex mutex;
    std::atomic<bool> held{false}, end{false};
    std::thread owner([&] {
        mutex.lock();
        held = true;
        while (!end)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    OMBXRecursiveMutex::Result result = OMBXRecursiveMutex::failed;
    std::thread waiter([&] {
        result = mutex.lock();
        mutex.unlock();
    });
    // The waiter may or may not have reached lock() yet. Either way the owner still holds the
    // mutex when it ends, so the waiter gets it as abandoned.
    end = true;
    owner.join();
    waiter.join();
    EXPECT_EQ(OMBXRecursiveMutex::abandoned, result);
    EXPECT_EQ(0, mutex.levels());
}

TEST(OMBXBinarySemaphore, CountsAtMostOneAndTimesOut)
{
    OMBXBinarySemaphore semaphore;
    ASSERT_TRUE(semaphore.valid());
    // A new semaphore has no count, and a wait of 0 returns at once instead of blocking.
    EXPECT_EQ(OMBXBinarySemaphore::timedOut, semaphore.wait(0));
    EXPECT_TRUE(semaphore.post());
    EXPECT_TRUE(semaphore.post());
    EXPECT_EQ(OMBXBinarySemaphore::signalled, semaphore.wait(0));
    EXPECT_EQ(OMBXBinarySemaphore::timedOut, semaphore.wait(1));  // two posts left one count
    std::thread poster([&] { semaphore.post(); });
    // Without a time this waits as long as it takes. A post that came first is kept as the count,
    // so the order of the two threads does not matter.
    EXPECT_EQ(OMBXBinarySemaphore::signalled, semaphore.wait());
    poster.join();
}
