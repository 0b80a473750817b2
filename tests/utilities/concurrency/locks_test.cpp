#include "utilities/concurrency/locks.h"

#include "support/concurrency_helpers.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class KVReadersWriterLockTestPeer {
public:
    static int32_t state(KVReadersWriterLock& lock)
    {
        KVMutexLockGuard guard(lock.m_mutex);
        return lock.m_state;
    }
    static int32_t waitingReaders(KVReadersWriterLock& lock)
    {
        KVMutexLockGuard guard(lock.m_mutex);
        return lock.m_waitingReaders;
    }
    static int32_t waitingWriters(KVReadersWriterLock& lock)
    {
        KVMutexLockGuard guard(lock.m_mutex);
        return lock.m_waitingWriters;
    }
};

namespace {

typedef KVReadersWriterLockTestPeer RWPeer;

bool tryAcquireOnOtherThread(KVMutexLock& mutex)
{
    bool taken = false;
    std::thread other([&] {
        taken = mutex.tryAcquire();
        if (taken)
            mutex.release();
    });
    other.join();
    return taken;
}

}  // namespace

TEST(KVMutexLock, IsRecursiveAndRefusesOtherThreadsWithoutWaiting)
{
    KVMutexLock mutex;
    EXPECT_TRUE(mutex.tryAcquire());
    EXPECT_TRUE(mutex.tryAcquire());
    EXPECT_FALSE(tryAcquireOnOtherThread(mutex));
    mutex.release();
    EXPECT_FALSE(tryAcquireOnOtherThread(mutex));  // one level is still held
    mutex.release();
    EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
}

TEST(KVMutexLock, MutexOfAThreadThatEndedHoldingItIsTakenOver)
{
    KVMutexLock mutex;
    std::thread owner([&] {
        mutex.acquire();
        mutex.acquire();  // ends holding two levels
    });
    owner.join();
    EXPECT_TRUE(mutex.tryAcquire());
    mutex.release();  // one release frees it
    EXPECT_TRUE(tryAcquireOnOtherThread(mutex));

    std::thread again([&] { mutex.acquire(); });
    again.join();
    mutex.acquire();  // a blocking acquire takes an abandoned mutex too
    mutex.release();
    EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
}

// A thread started after an owner ended holding the mutex may be given the
// dead owner's thread handle; it must still take the mutex over rather than
// count itself its owner already: while it holds its own levels nobody else
// gets in, and its last release frees the mutex.
TEST(KVMutexLock, ThreadStartedAfterAnOwnerEndedHoldingItTakesItOverWithItsOwnLevels)
{
    KVMutexLock mutex;
    std::thread([&] {
        mutex.acquire();
        mutex.acquire();
    }).join();
    std::atomic<int> step{0};
    std::thread next([&] {
        mutex.acquire();
        mutex.acquire();
        mutex.release();
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        mutex.release();
    });
    ASSERT_TRUE(eventually([&] { return step == 1; }));
    const bool takenWhileHeld = tryAcquireOnOtherThread(mutex);
    step = 2;
    next.join();
    EXPECT_FALSE(takenWhileHeld);
    EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
}

TEST(KVMutexLockGuard, ReleasesOnExceptionAndOnEarlyRelease)
{
    KVMutexLock mutex;
    try {
        KVMutexLockGuard guard(mutex);
        throw std::runtime_error("leave the block");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
    {
        KVMutexLockGuard guard(mutex);
        guard.release();
        guard.release();  // a second early release does nothing
        EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
    }
    EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
}

TEST(KVMutexUnlockGuard, GivesTheMutexUpForTheBlock)
{
    KVMutexLock mutex;
    KVMutexLockGuard held(mutex);
    {
        KVMutexUnlockGuard unlocked(mutex);
        EXPECT_TRUE(tryAcquireOnOtherThread(mutex));
    }
    EXPECT_FALSE(tryAcquireOnOtherThread(mutex));
}

TEST(KVCondition, WakesWaitersInArrivalOrder)
{
    KVMutexLock mutex;
    KVCondition condition(mutex);
    std::vector<char> woken;
    std::vector<std::thread> threads;
    for (char name : {'A', 'B', 'C'}) {
        threads.emplace_back([&, name] {
            KVMutexLockGuard guard(mutex);
            condition.wait();
            woken.push_back(name);
        });
        // The next thread starts only once this one is on the waiter list.
        uint32_t expected = static_cast<uint32_t>(threads.size());
        ASSERT_TRUE(eventually([&] { return KVConditionTestPeer::waiters(condition) == expected; }));
    }
    for (size_t i = 1; i <= 3; ++i) {
        {
            KVMutexLockGuard guard(mutex);
            condition.signal();
        }
        ASSERT_TRUE(eventually([&] {
            KVMutexLockGuard guard(mutex);
            return woken.size() == i;
        }));
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ((std::vector<char>{'A', 'B', 'C'}), woken);
}

TEST(KVCondition, SignalWithoutWaiterIsNotRememberedAndZeroWaitTimesOut)
{
    KVMutexLock mutex;
    KVCondition condition(mutex);
    KVMutexLockGuard guard(mutex);
    condition.signal();
    condition.signalAll();
    EXPECT_EQ(KVCondition::timedOut, condition.wait(0));
    EXPECT_EQ(0u, KVConditionTestPeer::waiters(condition));
}

TEST(KVCondition, SignalAllWakesEveryWaiter)
{
    KVMutexLock mutex;
    KVCondition condition(mutex);
    int woken = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            KVMutexLockGuard guard(mutex);
            if (condition.wait(60000) == KVCondition::signalled)
                ++woken;
        });
    }
    ASSERT_TRUE(eventually([&] { return KVConditionTestPeer::waiters(condition) == 3; }));
    {
        KVMutexLockGuard guard(mutex);
        condition.signalAll();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(3, woken);
}

TEST(KVCondition, TimedWaiterSignalledBeforeItGetsTheMutexBackAnswersSignalled)
{
    // The waiter's 1 ms runs out while this thread holds the mutex; the signal
    // given then was spent on the waiter, so it must not report a timeout.
    // An attempt where the waiter timed out before this thread saw it waiting
    // proves nothing and is repeated.
    int caught = 0;
    for (int attempt = 0; attempt < 200 && caught < 3; ++attempt) {
        KVMutexLock mutex;
        KVCondition condition(mutex);
        std::atomic<bool> done{false};
        KVCondition::WaitStatus status = KVCondition::timedOut;
        mutex.acquire();
        std::thread waiter([&] {
            KVMutexLockGuard guard(mutex);
            status = condition.wait(1);
            done = true;
        });
        bool listed = false;
        while (!listed && !done) {
            mutex.release();
            std::this_thread::yield();
            mutex.acquire();
            listed = KVConditionTestPeer::waiters(condition) == 1;
        }
        if (listed) {
            sleepMilliseconds(3);
            condition.signal();
        }
        mutex.release();
        waiter.join();
        if (listed) {
            ++caught;
            EXPECT_EQ(KVCondition::signalled, status);
        }
    }
    EXPECT_GT(caught, 0);
}

TEST(KVReadersWriterLock, WaitingWriterGoesBeforeANewReader)
{
    KVReadersWriterLock lock;
    std::vector<char> order;
    std::mutex orderMutex;
    auto record = [&](char c) {
        std::lock_guard<std::mutex> guard(orderMutex);
        order.push_back(c);
    };

    lock.acquireRead();
    std::thread writer([&] {
        KVReadersWriterLockGuard guard(lock, KVReadersWriterLockGuard::write);
        record('W');
    });
    ASSERT_TRUE(eventually([&] { return RWPeer::waitingWriters(lock) == 1; }));
    std::thread reader([&] {
        KVReadersWriterLockGuard guard(lock, KVReadersWriterLockGuard::read);
        record('R');
    });
    ASSERT_TRUE(eventually([&] { return RWPeer::waitingReaders(lock) == 1; }));
    EXPECT_EQ(1, RWPeer::state(lock));
    lock.release();
    writer.join();
    reader.join();
    EXPECT_EQ((std::vector<char>{'W', 'R'}), order);
    EXPECT_EQ(0, RWPeer::state(lock));
}

TEST(KVReadersWriterLock, ThreadAlreadyReadingReadsAgainWhileAWriterWaits)
{
    KVReadersWriterLock lock;
    std::atomic<bool> written{false};
    lock.acquireRead();
    std::thread writer([&] {
        lock.acquireWrite();
        written = true;
        lock.release();
    });
    ASSERT_TRUE(eventually([&] { return RWPeer::waitingWriters(lock) == 1; }));
    lock.acquireRead();  // a callback re-entering under the read lock must not deadlock
    EXPECT_EQ(2, RWPeer::state(lock));
    lock.release();
    EXPECT_FALSE(written.load());
    lock.release();
    writer.join();
    EXPECT_TRUE(written.load());
}

// Each reader's depth is its own: a reader that leaves takes only its own
// entry, so a thread still reading re-enters past a waiting writer and one
// that left waits behind it, whatever order the readers came and went in.
TEST(KVReadersWriterLock, OnlyAThreadStillReadingReadsAgainPastAWaitingWriter)
{
    KVReadersWriterLock lock;
    std::atomic<int> step{0};
    std::atomic<bool> leftReadsAgain{false};
    std::atomic<bool> written{false};
    // "left" reads first and leaves first; "stays" reads twice and stays.
    std::thread left([&] {
        lock.acquireRead();
        step = 1;
        while (step < 2)
            std::this_thread::yield();
        lock.release();
        step = 3;
        while (step < 4)
            std::this_thread::yield();
        lock.acquireRead();  // waits behind the writer
        leftReadsAgain = true;
        lock.release();
    });
    while (step < 1)
        std::this_thread::yield();
    lock.acquireRead();
    lock.acquireRead();
    step = 2;
    while (step < 3)
        std::this_thread::yield();
    std::thread writer([&] {
        lock.acquireWrite();
        written = true;
        lock.release();
    });
    ASSERT_TRUE(eventually([&] { return RWPeer::waitingWriters(lock) == 1; }));
    step = 4;
    ASSERT_TRUE(eventually([&] { return RWPeer::waitingReaders(lock) == 1; }));
    EXPECT_FALSE(leftReadsAgain.load());
    lock.acquireRead();  // still reading: in at once
    EXPECT_EQ(3, RWPeer::state(lock));
    lock.release();
    lock.release();
    EXPECT_FALSE(written.load());
    lock.release();
    writer.join();
    left.join();
    EXPECT_TRUE(written.load());
    EXPECT_TRUE(leftReadsAgain.load());
    EXPECT_EQ(0, RWPeer::state(lock));
}

TEST(KVReadersWriterLock, ReadersShareAndReleaseOfAFreeLockChangesNothing)
{
    KVReadersWriterLock lock;
    lock.release();
    EXPECT_EQ(0, RWPeer::state(lock));
    lock.acquireRead();
    std::thread other([&] {
        lock.acquireRead();
        lock.release();
    });
    other.join();
    EXPECT_EQ(1, RWPeer::state(lock));
    lock.release();
    lock.acquireWrite();
    EXPECT_EQ(-1, RWPeer::state(lock));
    lock.release();
    EXPECT_EQ(0, RWPeer::state(lock));
}

TEST(Sleep, ZeroOrLessReturnsAtOnceAndAPauseLastsAtLeastItsLength)
{
    sleepMilliseconds(0);
    sleepMilliseconds(-5);
    sleepSeconds(0);
    auto start = std::chrono::steady_clock::now();
    sleepMilliseconds(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
