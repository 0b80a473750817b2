#pragma once
// KVTestEngineClock: an engine clock that moves only when the test moves it
// (the realtime test clock is KVTestClock in log_test_support.h).
// Building one installs it as the engine's clock and destroying it puts
// back the one before, so build it before the engine starts and let it go
// after the engine has stopped. Waits on it sleep until the clock passes
// their deadline (or the timing object wakes them), so a test advances the
// clock instead of sleeping. Every member may be called from any thread.

#include "engine/common/engine_timing.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class KVTestEngineClock : public KVATIEngineClock {
public:
    explicit KVTestEngineClock(int64_t startMs = 1000000);
    KVTestEngineClock(const KVTestEngineClock&) = delete;
    KVTestEngineClock& operator=(const KVTestEngineClock&) = delete;
    ~KVTestEngineClock() override;

    int64_t NowMs() override;
    void WaitUntil(KVCondition& wake, int64_t deadlineMs) override;

    // Moves the clock on and wakes every wait so that it looks again.
    void Advance(int64_t ms);
    // Advances, then waits (a bounded real time) until every thread whose wait
    // fell due is waiting again on a later deadline: its round of work is
    // done. False when one did not come back in time.
    bool AdvanceAndSettle(int64_t ms, int realTimeoutMs = 5000);
    // Waits a bounded real time until at least count threads wait on the clock.
    bool WaitForWaiters(size_t count, int realTimeoutMs = 5000);
    // Waits a bounded real time (0: only looks) until a thread waits on the
    // clock for exactly deadlineMs: a wait of the length the test expects.
    bool WaitForWaiterUntil(int64_t deadlineMs, int realTimeoutMs = 5000);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_now;
    // The deadline each waiting thread waits for.
    std::map<std::thread::id, int64_t> m_waiting;
    KVATIEngineClock* m_previous;
};
