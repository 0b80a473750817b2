#include "utilities/concurrency/locks.h"

#include "platform/threads.h"
#include "utilities/errors/errors.h"

#include <cassert>

KVMutexLock::KVMutexLock()
{
    if (!m_handle.valid())
        throw KVMutexError("Error Creating Mutex");
}

KVMutexLock::~KVMutexLock() = default;

void KVMutexLock::acquire()
{
    m_handle.lock();  // an abandoned mutex comes with one level; acquire reports nothing
}

void KVMutexLock::release() { m_handle.unlock(); }

bool KVMutexLock::tryAcquire()
{
    const OMBXRecursiveMutex::Result result = m_handle.tryLock();
    return result == OMBXRecursiveMutex::acquired || result == OMBXRecursiveMutex::abandoned;
}

KVCondition::KVCondition(KVMutexLock& mutex) : m_mutex(mutex) {}

KVCondition::~KVCondition()
{
    m_mutex.acquire();
    assert(m_waiters.count == 0 && "a condition is destroyed while threads wait on it");
    signalAll();
    m_mutex.release();
}

void KVCondition::wait() { waitOn(false, 0); }

KVCondition::WaitStatus KVCondition::wait(uint32_t milliseconds)
{
    return waitOn(true, milliseconds) == OMBXBinarySemaphore::signalled ? signalled : timedOut;
}

int KVCondition::waitOn(bool timed, uint32_t milliseconds)
{
    // The wait gives up one level of the mutex only; a caller holding it twice would deadlock.
    assert(m_mutex.m_handle.levels() == 1 && "a condition wait needs the mutex held exactly once");
    OMBXBinarySemaphore semaphore;
    if (!semaphore.valid())
        throw KVConditionError("CreateSemaphore: Failed");
    Waiter self{&semaphore, nullptr};
    m_waiters.append(&self);

    m_mutex.release();
    OMBXBinarySemaphore::WaitResult result = timed ? semaphore.wait(milliseconds) : semaphore.wait();
    m_mutex.acquire();

    // Still listed means nobody signalled this waiter.
    const bool listed = m_waiters.remove(&self);
    // A signal given between the timeout and getting the mutex back was meant for this waiter.
    if (result == OMBXBinarySemaphore::timedOut && !listed)
        result = OMBXBinarySemaphore::signalled;

    switch (result) {
    case OMBXBinarySemaphore::signalled: return result;
    case OMBXBinarySemaphore::timedOut:
        if (timed)
            return result;
        throw KVConditionError("WaitForSingleObject: Wait Timeout on infinite wait");
    case OMBXBinarySemaphore::failed: throw KVConditionError("WaitForSingleObject: Wait Failed");
    }
    throw KVConditionError("WaitForSingleObject: Unknown");
}

void KVCondition::signal()
{
    Waiter* waiter = m_waiters.takeFirst();
    if (waiter == nullptr)
        return;
    waiter->semaphore->post();  // a failure leaves the waiter to its timeout, as nothing can be done here
}

void KVCondition::Waiters::append(Waiter* waiter)
{
    waiter->next = nullptr;
    if (tail != nullptr)
        tail->next = waiter;
    else
        head = waiter;
    tail = waiter;
    ++count;
}

KVCondition::Waiter* KVCondition::Waiters::takeFirst()
{
    Waiter* first = head;
    if (first == nullptr)
        return nullptr;
    head = first->next;
    if (head == nullptr)
        tail = nullptr;
    --count;
    return first;
}

bool KVCondition::Waiters::remove(Waiter* waiter)
{
    Waiter* before = nullptr;
    for (Waiter* at = head; at != nullptr; before = at, at = at->next) {
        if (at != waiter)
            continue;
        if (before != nullptr)
            before->next = at->next;
        else
            head = at->next;
        if (tail == at)
            tail = before;
        --count;
        return true;
    }
    return false;
}

void KVCondition::signalAll()
{
    while (m_waiters.count != 0)
        signal();
}

KVReadersWriterLock::KVReadersWriterLock() : m_readersCondition(m_mutex), m_writersCondition(m_mutex)
{
    m_readDepth.reserve(4);
}

KVReadersWriterLock::~KVReadersWriterLock() = default;

namespace {

// Keeps a waiting count right when a wait throws.
class WaitingCount {
public:
    explicit WaitingCount(int32_t& count) : m_count(count) { ++m_count; }
    ~WaitingCount() { --m_count; }
    WaitingCount(const WaitingCount&) = delete;
    WaitingCount& operator=(const WaitingCount&) = delete;

private:
    int32_t& m_count;
};

}  // namespace

void KVReadersWriterLock::acquireRead()
{
    KVMutexLockGuard guard(m_mutex);
    const uint64_t self = OMBXCurrentThreadKey();
    ReadDepth* held = findReader(self);
    // A thread that already reads is let in again even while a writer waits:
    // making it wait for the writer, which waits for it, would deadlock.
    if (held != nullptr && m_state > 0) {
        ++held->depth;
        ++m_state;
        return;
    }
    bool waited = false;
    while (m_state < 0 || m_waitingWriters > 0) {
        WaitingCount waiting(m_waitingReaders);
        m_readersCondition.wait();
        waited = true;
    }
    // Other readers came and went during the wait: the entry may have moved.
    if (waited)
        held = findReader(self);
    ++m_state;
    if (held != nullptr)
        ++held->depth;
    else
        m_readDepth.push_back(ReadDepth{self, 1});
}

void KVReadersWriterLock::acquireWrite()
{
    KVMutexLockGuard guard(m_mutex);
    while (m_state != 0) {
        WaitingCount waiting(m_waitingWriters);
        m_writersCondition.wait();
    }
    m_state = -1;
}

void KVReadersWriterLock::release()
{
    KVMutexLockGuard guard(m_mutex);
    if (m_state == 0)
        return;
    if (m_state == -1) {
        m_state = 0;
    } else {
        --m_state;
        ReadDepth* held = findReader(OMBXCurrentThreadKey());
        if (held != nullptr && --held->depth == 0) {
            *held = m_readDepth.back();  // the order of the entries means nothing
            m_readDepth.pop_back();
        }
    }
    if (m_waitingWriters > 0)
        m_writersCondition.signalAll();
    else if (m_waitingReaders > 0)
        m_readersCondition.signalAll();
}

KVReadersWriterLock::ReadDepth* KVReadersWriterLock::findReader(uint64_t thread)
{
    for (ReadDepth& entry : m_readDepth)
        if (entry.thread == thread)
            return &entry;
    return nullptr;
}

void ombx::sleepMilliseconds(int n) { OMBXSleepMilliseconds(n); }

void ombx::sleepSeconds(int n) { OMBXSleepMilliseconds(int64_t(n) * 1000); }
