/*
 * Keeps one process-wide set of timing values and one interruptible wait, both guarded by the same
 * mutex, so that threads share the settings and can be woken together.
 */
#include "engine/engine_timing.h"

#include "platform/clock.h"
#include "utilities/concurrency/locks.h"

namespace {

KVMutexLock& TimingMutex()
{
    static KVMutexLock* mutex = new KVMutexLock();
    return *mutex;
}

KVCondition& WakeCondition()
{
    static KVCondition* condition = new KVCondition(TimingMutex());
    return *condition;
}

KVATIEngineTiming::Values& CurrentValues()
{
    static KVATIEngineTiming::Values values;
    return values;
}

}  // namespace

KVATIEngineTiming::Values KVATIEngineTiming::Get()
{
    KVMutexLockGuard guard(TimingMutex());
    return CurrentValues();
}

void KVATIEngineTiming::Set(const Values& values)
{
    KVMutexLockGuard guard(TimingMutex());
    CurrentValues() = values;
}

void KVATIEngineTiming::Reset()
{
    Set(Values());
}

bool KVATIEngineTiming::Wait(uint32_t milliseconds, const std::atomic<bool>& stop)
{
    const int64_t end = OMBXMonotonicMilliseconds() + milliseconds;
    KVMutexLockGuard guard(TimingMutex());
    // Set the stop flag before calling WakeAll: the flag is tested under the mutex WakeAll takes,
    // so the wake cannot fall between test and sleep. The time left is recomputed each pass, so a
    // wake meant for another waiter does not lengthen this wait.
    for (;;) {
        if (stop.load())
            return true;
        const int64_t left = end - OMBXMonotonicMilliseconds();
        if (left <= 0)
            return false;
        WakeCondition().wait(static_cast<uint32_t>(left));
    }
}

void KVATIEngineTiming::WakeAll()
{
    KVMutexLockGuard guard(TimingMutex());
    WakeCondition().signalAll();
}

uint32_t KVATITickCount()
{
    return static_cast<uint32_t>(OMBXMonotonicMilliseconds());
}
