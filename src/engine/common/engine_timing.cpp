/*
 * Puts the engine's waits on one clock and one condition, so that a sleeping thread can be
 * released early and the clock can be swapped. Wait holds the timing mutex while it looks at the
 * stop flag and the time, then sleeps in the clock's WaitUntil and looks again. To release
 * waiters, set their flag first and call WakeAll afterwards.
 */
#include "engine/common/engine_timing.h"

#include "platform/clock.h"
#include "utilities/concurrency/locks.h"

#include <algorithm>

namespace {

// The platform's monotonic clock: waits sleep on the condition for the time
// that is left.
class MonotonicClock : public KVATIEngineClock {
public:
    int64_t NowMs() override { return OMBXMonotonicMilliseconds(); }
    void WaitUntil(KVCondition& wake, int64_t deadlineMs) override
    {
        const int64_t left = deadlineMs - NowMs();
        // A negative rest cast to unsigned would sleep for weeks, so a passed deadline returns at
        // once. Deadline 5000 read at 4800 waits at most 200 ms.
        if (left > 0)
            wake.wait(static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX)));
    }
};

std::atomic<KVATIEngineClock*>& InstalledClock()
{
    static std::atomic<KVATIEngineClock*> clock{nullptr};
    return clock;
}

KVATIEngineClock& MonotonicInstance()
{
    static MonotonicClock* clock = new MonotonicClock();
    return *clock;
}

KVMutexLock& TimingMutex()
{
    // Never deleted, so a thread still waiting at process exit keeps a valid mutex.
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

KVATIEngineClock::~KVATIEngineClock() = default;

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

void KVATIEngineTiming::Reset() { Set(Values()); }

KVATIEngineClock* KVATIEngineTiming::SetClock(KVATIEngineClock* clock)
{
    return InstalledClock().exchange(clock, std::memory_order_acq_rel);
}

KVATIEngineClock& KVATIEngineTiming::Clock()
{
    KVATIEngineClock* clock = InstalledClock().load(std::memory_order_acquire);
    return clock != nullptr ? *clock : MonotonicInstance();
}

int64_t KVATIEngineTiming::NowMs() { return Clock().NowMs(); }

bool KVATIEngineTiming::Wait(uint32_t milliseconds, const std::atomic<bool>& stop)
{
    KVATIEngineClock& clock = Clock();
    const int64_t end = clock.NowMs() + milliseconds;
    // Taken before the flag is read: WakeAll needs the same mutex, so its signal cannot fall
    // between the check and the sleep and be lost.
    KVMutexLockGuard guard(TimingMutex());
    for (;;) {
        // Looked at before the time, so a set flag answers true even when the wait has also run
        // out.
        if (stop.load())
            return true;
        if (clock.NowMs() >= end)
            return false;
        clock.WaitUntil(WakeCondition(), end);
    }
}

void KVATIEngineTiming::WakeAll()
{
    KVMutexLockGuard guard(TimingMutex());
    WakeCondition().signalAll();
}

uint32_t KVATITickCount() { return static_cast<uint32_t>(KVATIEngineTiming::NowMs()); }
