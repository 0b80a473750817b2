#include "platform/sync.h"

#include <cerrno>
#include <ctime>

namespace {

std::atomic<uint64_t> nextThreadKey{1};
thread_local uint64_t threadKey = 0;

// A key of the calling thread that no other thread of the process ever has,
// not even one started after it ended (unlike pthread_self()).
inline uint64_t currentThreadKey()
{
    uint64_t key = threadKey;
    if (key == 0) {
        key = nextThreadKey.fetch_add(1, std::memory_order_relaxed);
        threadKey = key;
    }
    return key;
}

} // namespace

OMBXRecursiveMutex::OMBXRecursiveMutex()
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return;
    // Not recursive underneath: only the first level reaches it.
    bool ready = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_NORMAL) == 0 &&
                 pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0;
    if (ready)
        m_valid = pthread_mutex_init(&m_mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

OMBXRecursiveMutex::~OMBXRecursiveMutex()
{
    if (m_valid)
        pthread_mutex_destroy(&m_mutex);
}

OMBXRecursiveMutex::Result OMBXRecursiveMutex::lock()
{
    const uint64_t self = currentThreadKey();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_levels;
        return acquired;
    }
    const int code = pthread_mutex_lock(&m_mutex);
    if (code != 0)
        return refused(code, self);
    m_owner.store(self, std::memory_order_relaxed);
    m_levels = 1;
    return acquired;
}

OMBXRecursiveMutex::Result OMBXRecursiveMutex::tryLock()
{
    const uint64_t self = currentThreadKey();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_levels;
        return acquired;
    }
    const int code = pthread_mutex_trylock(&m_mutex);
    if (code != 0)
        return refused(code, self);
    m_owner.store(self, std::memory_order_relaxed);
    m_levels = 1;
    return acquired;
}

OMBXRecursiveMutex::Result OMBXRecursiveMutex::refused(int code, uint64_t self)
{
    switch (code) {
    case EOWNERDEAD:
        // The owner ended while holding it: make it usable again and keep it,
        // with one level (the dead owner's levels do not pass on).
        pthread_mutex_consistent(&m_mutex);
        m_owner.store(self, std::memory_order_relaxed);
        m_levels = 1;
        return abandoned;
    case EBUSY:
        return busy;
    default:
        return failed;
    }
}

void OMBXRecursiveMutex::unlock()
{
    if (--m_levels != 0)
        return;
    m_owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
}

int OMBXRecursiveMutex::levels() const
{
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
    m_posted = true;
    int code = pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    return code == 0;
}

OMBXBinarySemaphore::WaitResult OMBXBinarySemaphore::wait()
{
    return waitUntil(nullptr);
}

OMBXBinarySemaphore::WaitResult OMBXBinarySemaphore::wait(uint32_t milliseconds)
{
    timespec deadline;
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0)
        return failed;
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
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
    while (!m_posted) {
        int code = deadline != nullptr ? pthread_cond_timedwait(&m_cond, &m_mutex, deadline)
                                       : pthread_cond_wait(&m_cond, &m_mutex);
        if (code == ETIMEDOUT) {
            result = m_posted ? signalled : timedOut;
            break;
        }
        if (code != 0) {
            result = failed;
            break;
        }
    }
    if (result == signalled)
        m_posted = false;
    pthread_mutex_unlock(&m_mutex);
    return result;
}
