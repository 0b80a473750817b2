#pragma once
// Mutex and semaphore primitives for the library's locks and conditions.
//
// OMBXRecursiveMutex is a recursive mutex: a thread may take it again while
// it owns it, and a mutex whose owner ended while holding it is handed to the
// next thread that asks (the "abandoned" case). The owner's levels are
// counted here; only the first level takes the system's mutex, a plain one.
// Each thread lists the mutexes it holds, and a thread that ends gives back
// those it still holds, marked abandoned. The process's main thread gives
// nothing back: it ends with the process, and the other threads must not run
// on under its locks while the process exits.
//
// OMBXBinarySemaphore is a semaphore with a count of at most 1 and a timed
// wait measured on the monotonic clock, so that changes of the wall-clock
// time do not stretch or shorten a wait. Both may be used from any thread.

#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <pthread.h>

class OMBX_EXPORT OMBXRecursiveMutex {
public:
    enum Result {
        acquired,   // the caller owns one more level
        abandoned,  // the previous owner ended while owning it; the caller owns it now (one level)
        busy,       // another thread owns it (tryLock only)
        failed      // the system refused
    };

    OMBXRecursiveMutex();
    ~OMBXRecursiveMutex();
    OMBXRecursiveMutex(const OMBXRecursiveMutex&) = delete;
    OMBXRecursiveMutex& operator=(const OMBXRecursiveMutex&) = delete;

    // False when the system could not create the mutex; nothing else may be called then.
    bool valid() const { return m_valid; }
    // Waits without limit until the caller owns the mutex.
    Result lock();
    // Takes the mutex only when that needs no wait.
    Result tryLock();
    // Gives up one level of ownership. REQUIRES: the caller owns the mutex.
    void unlock();
    // The levels the calling thread holds: 0 when another thread or nobody owns it.
    int levels() const;

private:
    friend struct OMBXMutexThreadEnd;

    // One level more when `self` owns it already; false otherwise.
    bool reenter(uint64_t self);
    // Makes the caller the owner with one level, after the system's mutex was taken.
    Result own(uint64_t self);

    pthread_mutex_t m_mutex;
    // Key of the owning thread, 0 when free. Other threads read it only to
    // see that it is not theirs, so relaxed order is enough: a thread finds
    // its own key here only if it stored it and has not cleared it since.
    // Keys are never reused, so a thread started after an owner ended
    // holding the mutex cannot take the dead owner's levels for its own.
    std::atomic<uint64_t> m_owner{0};
    // The fields below are read and written only by the owning thread.
    int m_levels = 0;
    // Links of the owner's list of the mutexes it holds.
    OMBXRecursiveMutex* m_heldNext = nullptr;
    OMBXRecursiveMutex* m_heldPrev = nullptr;
    // Set by an owner that ended holding it, for the next owner to report.
    bool m_abandoned = false;
    bool m_valid = false;
};

class OMBX_EXPORT OMBXBinarySemaphore {
public:
    enum WaitResult { signalled, timedOut, failed };

    // Count 0.
    OMBXBinarySemaphore();
    ~OMBXBinarySemaphore();
    OMBXBinarySemaphore(const OMBXBinarySemaphore&) = delete;
    OMBXBinarySemaphore& operator=(const OMBXBinarySemaphore&) = delete;

    // False when the system could not create the semaphore.
    bool valid() const { return m_valid; }
    // Raises the count to 1 (it never goes higher) and wakes the waiter.
    bool post();
    // Waits without limit until the count is 1, then lowers it to 0.
    WaitResult wait();
    // As wait(), for at most the given milliseconds on the monotonic clock;
    // 0 only takes a count that is already there.
    WaitResult wait(uint32_t milliseconds);

private:
    // Deadline on the monotonic clock; null waits without limit.
    WaitResult waitUntil(const timespec* deadline);

    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_posted = false;
    bool m_valid = false;
};
