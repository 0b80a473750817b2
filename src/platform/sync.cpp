/*
 * Implements a recursive mutex over a plain pthread mutex, and a binary semaphore over a flag, a
 * mutex and a condition variable. A thread gets a unique key on its first use of a mutex; the
 * mutex stores its owner's key, so taking it again only raises a counter. Held mutexes form a list
 * per thread, which a thread-local destructor walks at thread end to release them as abandoned.
 * Owner, level and list fields must be settled before the pthread mutex is released, since the
 * next owner may change them right after.
 */
#include "platform/sync.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

// Gives back, marked abandoned, the mutexes that its thread still holds when
// the thread ends.
struct OMBXMutexThreadEnd {
    ~OMBXMutexThreadEnd();
    bool armed = false;
};

namespace {

// The calling thread's key and the mutexes it holds, the last taken first.
struct ThreadState {
    uint64_t key;
    OMBXRecursiveMutex* held;
};

// Starts at 1 because 0 stands for a free mutex and for a thread without a key.
std::atomic<uint64_t> nextThreadKey{1};
// Has no destructor and needs no run-time setup, so it can still be used while threadEnd is being
// destroyed.
thread_local ThreadState threadState{0, nullptr};
// Built on a thread's first lock, so that its end is seen.
thread_local OMBXMutexThreadEnd threadEnd;

__attribute__((noinline)) uint64_t enrolThread()
{
    // A key that no other thread of the process ever has, not even one
    // started after this one ended (unlike pthread_self()).
    const uint64_t key = nextThreadKey.fetch_add(1, std::memory_order_relaxed);
    threadState.key = key;
    // On Linux the two ids are equal only in the main thread, which therefore stays unarmed.
    if (gettid() != getpid())
        threadEnd.armed = true;
    return key;
}

inline uint64_t currentThreadKey()
{
    const uint64_t key = threadState.key;
    return key != 0 ? key : enrolThread();
}

}  // namespace

OMBXMutexThreadEnd::~OMBXMutexThreadEnd()
{
    if (!armed)
        return;
    ThreadState& state = threadState;
    while (OMBXRecursiveMutex* mutex = state.held) {
        // The next link is read before it is cleared; otherwise the walk would lose the rest of
        // the list.
        state.held = mutex->m_heldNext;
        mutex->m_heldNext = nullptr;
        mutex->m_abandoned = true;
        mutex->m_levels = 0;
        mutex->m_owner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&mutex->m_mutex);
    }
}

OMBXRecursiveMutex::OMBXRecursiveMutex() { m_valid = pthread_mutex_init(&m_mutex, nullptr) == 0; }

OMBXRecursiveMutex::~OMBXRecursiveMutex()
{
    if (!m_valid)
        return;
    // A mutex destroyed by its owner leaves the owner's list first.
    while (levels() != 0)
        unlock();
    pthread_mutex_destroy(&m_mutex);
}

OMBXRecursiveMutex::Result OMBXRecursiveMutex::own(uint64_t self)
{
    // Runs with the pthread mutex held, which is what makes writing the plain fields below
    // allowed.
    m_owner.store(self, std::memory_order_relaxed);
    m_levels = 1;
    ThreadState& state = threadState;
    m_heldPrev = nullptr;
    m_heldNext = state.held;
    if (state.held != nullptr)
        state.held->m_heldPrev = this;
    state.held = this;
    if (m_abandoned) {
        // The dead owner's levels do not pass on.
        m_abandoned = false;
        return abandoned;
    }
    return acquired;
}

bool OMBXRecursiveMutex::reenter(uint64_t self)
{
    if (m_owner.load(std::memory_order_relaxed) != self)
        return false;
    ++m_levels;
    return true;
}

OMBXRecursiveMutex::Result OMBXRecursiveMutex::lock()
{
    const uint64_t self = currentThreadKey();
    // Must come before the pthread call: the mutex underneath is not recursive, and its owner
    // would wait for itself. Two locks give level 2, and only the second unlock releases the
    // pthread mutex.
    if (reenter(self))
        return acquired;
    if (pthread_mutex_lock(&m_mutex) != 0)
        return failed;
    return own(self);
}

OMBXRecursiveMutex::Result OMBXRecursiveMutex::tryLock()
{
    const uint64_t self = currentThreadKey();
    if (reenter(self))
        return acquired;
    const int code = pthread_mutex_trylock(&m_mutex);
    // EBUSY means that another thread holds it, since the caller's own hold was handled above.
    if (code != 0)
        return code == EBUSY ? busy : failed;
    return own(self);
}

void OMBXRecursiveMutex::unlock()
{
    if (--m_levels != 0)
        return;
    // Mutexes may be released in any order, so this one can sit anywhere in the list; without a
    // predecessor it is the head.
    if (m_heldPrev != nullptr)
        m_heldPrev->m_heldNext = m_heldNext;
    else
        threadState.held = m_heldNext;
    if (m_heldNext != nullptr)
        m_heldNext->m_heldPrev = m_heldPrev;
    // Cleared before the release: afterwards a new owner may have stored its key, which this would
    // wipe out.
    m_owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
}

int OMBXRecursiveMutex::levels() const
{
    // A thread's key is never 0, so a free mutex matches nobody, and m_levels is read only by the
    // owner.
    return m_owner.load(std::memory_order_relaxed) == currentThreadKey() ? m_levels : 0;
}

OMBXBinarySemaphore::OMBXBinarySemaphore()
{
    if (pthread_mutex_init(&m_mutex, nullptr) != 0)
        return;
    pthread_condattr_t attributes;
    bool ready = pthread_condattr_init(&attributes) == 0;
    if (ready) {
        ready = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                pthread_cond_init(&m_cond, &attributes) == 0;
        // The condition variable keeps no tie to its attributes, so they can go at once.
        pthread_condattr_destroy(&attributes);
    }
    if (!ready) {
        pthread_mutex_destroy(&m_mutex);
        return;
    }
    m_valid = true;
}

OMBXBinarySemaphore::~OMBXBinarySemaphore()
{
    if (!m_valid)
        return;
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

bool OMBXBinarySemaphore::post()
{
    if (pthread_mutex_lock(&m_mutex) != 0)
        return false;
    // A flag, not a counter: two posts before a wait let only one wait through.
    m_posted = true;
    int code = pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    return code == 0;
}

OMBXBinarySemaphore::WaitResult OMBXBinarySemaphore::wait() { return waitUntil(nullptr); }

OMBXBinarySemaphore::WaitResult OMBXBinarySemaphore::wait(uint32_t milliseconds)
{
    timespec deadline;
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0)
        return failed;
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // The nanoseconds must stay below one second or the timed wait rejects the deadline. For 2750
    // ms from 10.600 s, 12 s and 1350000000 ns become 13.350 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return waitUntil(&deadline);
}

OMBXBinarySemaphore::WaitResult OMBXBinarySemaphore::waitUntil(const timespec* deadline)
{
    if (pthread_mutex_lock(&m_mutex) != 0)
        return failed;
    WaitResult result = signalled;
    // The flag decides, not the wakeup: a condition variable may wake without a post, and an
    // earlier post needs no wait. The deadline is absolute, so waiting again does not extend it.
    while (!m_posted) {
        int code = deadline != nullptr ? pthread_cond_timedwait(&m_cond, &m_mutex, deadline)
                                       : pthread_cond_wait(&m_cond, &m_mutex);
        if (code == ETIMEDOUT) {
            // A post can arrive between the time-out and retaking the mutex; it then still counts.
            result = m_posted ? signalled : timedOut;
            break;
        }
        if (code != 0) {
            result = failed;
            break;
        }
    }
    // Taken under the mutex, so one post satisfies a single waiter.
    if (result == signalled)
        m_posted = false;
    pthread_mutex_unlock(&m_mutex);
    return result;
}
