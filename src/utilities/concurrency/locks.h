#pragma once
// Locks and conditions shared by the library's threads.
//
// KVMutexLock is a recursive mutex; a mutex whose owner ended while holding
// it passes to the next thread that asks. KVCondition wakes its waiters in the
// order in which they began to wait, one semaphore per waiter; its caller
// holds the condition's mutex around wait, signal and signalAll.
// KVReadersWriterLock admits many readers or one writer and lets a waiting
// writer in before new readers, except that a thread already reading may read
// again (callbacks run under the read lock and call back into the library).
// The guards take a lock for the length of a block. All of these may be used
// from any thread; the objects themselves cannot be copied.

#include "platform/export.h"
#include "platform/sync.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>
#include <vector>

// Base of the classes that must never be copied or assigned.
class OMBX_EXPORT KVNonCopyable {
protected:
    KVNonCopyable() = default;
    ~KVNonCopyable() = default;

public:
    KVNonCopyable(const KVNonCopyable&) = delete;
    KVNonCopyable& operator=(const KVNonCopyable&) = delete;
};

// A recursive mutex: the owning thread may acquire it again and releases it
// once for every acquisition.
class OMBX_EXPORT KVMutexLock : public KVNonCopyable {
public:
    // Throws KVMutexError "Error Creating Mutex" when the system refuses.
    KVMutexLock();
    ~KVMutexLock();

    // Waits without limit until the calling thread owns the mutex; a mutex
    // abandoned by a thread that ended while owning it is taken over.
    void acquire();
    // Gives up one level of ownership. REQUIRES: the caller owns the mutex.
    void release();
    // Takes the mutex only when it needs no wait: true when it was free,
    // already the caller's, or abandoned; false when another thread owns it.
    bool tryAcquire();

private:
    friend class KVCondition;

    OMBXRecursiveMutex m_handle;
};

// A condition whose waiters wake in arrival order. A signal given while
// nobody waits is not remembered. The caller holds the bound mutex exactly
// once around wait (the wait gives up one level only; holding it twice
// deadlocks), signal and signalAll.
class OMBX_EXPORT KVCondition : public KVNonCopyable {
public:
    enum WaitStatus { signalled = 0, timedOut = 1 };

    explicit KVCondition(KVMutexLock& mutex);
    // Wakes any waiter left. REQUIRES: no thread waits any more (owners join
    // their threads first; a woken waiter would resume on a dead object).
    ~KVCondition();

    // Waits without limit until signalled. Throws KVConditionError (with the
    // mutex held again) when the wait cannot be made.
    void wait();
    // Waits until signalled or until the milliseconds are up (on the
    // monotonic clock). A waiter whose time ran out but which was signalled
    // before it got the mutex back answers signalled.
    WaitStatus wait(uint32_t milliseconds);
    // Wakes the longest waiting thread, if any.
    void signal();
    // Wakes every waiting thread, longest waiting first.
    void signalAll();

private:
    friend class KVConditionTestPeer;

    int waitOn(bool timed, uint32_t milliseconds);

    // A waiting thread's entry, on that thread's stack for the length of its
    // wait: a wait allocates nothing that the signalling thread would free.
    struct Waiter {
        OMBXBinarySemaphore* semaphore;
        Waiter* next;
    };
    // The waiters, first come first.
    struct Waiters {
        uint32_t count = 0;
        Waiter* head = nullptr;
        Waiter* tail = nullptr;

        void append(Waiter* waiter);
        Waiter* takeFirst();
        // True when the waiter was listed (and is no longer).
        bool remove(Waiter* waiter);
    };

    KVMutexLock& m_mutex;
    Waiters m_waiters;
};

// Shared readers or one writer; a waiting writer goes before new readers,
// except that a thread that already holds a read lock is let in again at
// once. Not recursive for writers.
class OMBX_EXPORT KVReadersWriterLock : public KVNonCopyable {
public:
    KVReadersWriterLock();
    ~KVReadersWriterLock();

    // Returns once the caller shares the lock as one more reader.
    void acquireRead();
    // Returns once the caller holds the lock alone.
    void acquireWrite();
    // Gives up the caller's hold, reader or writer, and wakes waiting writers,
    // else waiting readers. Does nothing on a free lock.
    void release();

private:
    friend class KVReadersWriterLockTestPeer;

    KVMutexLock m_mutex;
    KVCondition m_readersCondition;
    KVCondition m_writersCondition;
    int32_t m_waitingReaders = 0;
    int32_t m_waitingWriters = 0;
    // 0 free, n > 0 held by n readers, -1 held by one writer.
    int32_t m_state = 0;
    // Read locks held, by thread: a short list searched in place, whose
    // room is kept when a thread's entry goes, so that a read allocates
    // nothing once as many threads have read at once before.
    struct ReadDepth {
        uint64_t thread;
        int32_t depth;
    };
    std::vector<ReadDepth> m_readDepth;

    ReadDepth* findReader(uint64_t thread);
};

// Holds a mutex for the length of a block; an exception that leaves the block
// gives it back.
class KVMutexLockGuard : public KVNonCopyable {
public:
    explicit KVMutexLockGuard(KVMutexLock& mutex) : m_mutex(mutex) { m_mutex.acquire(); }
    ~KVMutexLockGuard()
    {
        if (!m_released)
            m_mutex.release();
    }
    // Gives the mutex back before the end of the block (once).
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_mutex.release();
        }
    }

private:
    KVMutexLock& m_mutex;
    bool m_released = false;
};

// Holds a readers-writer lock, for reading or for writing, for the length of a block.
class KVReadersWriterLockGuard : public KVNonCopyable {
public:
    enum Access { read, write };

    KVReadersWriterLockGuard(KVReadersWriterLock& lock, Access access) : m_lock(lock)
    {
        if (access == write)
            m_lock.acquireWrite();
        else
            m_lock.acquireRead();
    }
    ~KVReadersWriterLockGuard() { m_lock.release(); }

private:
    KVReadersWriterLock& m_lock;
};

// Gives up a mutex that the caller holds for the length of a block and takes
// it again at the end.
class KVMutexUnlockGuard : public KVNonCopyable {
public:
    explicit KVMutexUnlockGuard(KVMutexLock& mutex) : m_mutex(mutex) { m_mutex.release(); }
    ~KVMutexUnlockGuard() { m_mutex.acquire(); }

private:
    KVMutexLock& m_mutex;
};

// Pauses the calling thread; returns at once for n <= 0. In the library's
// namespace, so that an application's own functions of these names neither
// clash with them nor stand in for them.
namespace ombx {
OMBX_EXPORT void sleepMilliseconds(int n);
OMBX_EXPORT void sleepSeconds(int n);
}  // namespace ombx
using ombx::sleepMilliseconds;
using ombx::sleepSeconds;
