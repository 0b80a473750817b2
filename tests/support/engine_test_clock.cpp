/*
 * Keeps a hand-moved time in m_now and a table of which thread sleeps until which deadline, both
 * guarded by m_mutex. WaitUntil lists its thread for the length of one sleep and signals m_changed
 * on entry and exit; the calls that wait for sleepers block on that signal and read the table
 * again. Moving the time wakes nobody by itself, so both advancing methods follow it with WakeAll.
 */
#include "support/engine_test_clock.h"

#include "utilities/concurrency/locks.h"

#include <chrono>
#include <vector>

// m_previous is the last member declared, so the mutex, time and table are already built when
// SetClock makes this clock reachable.
KVTestEngineClock::KVTestEngineClock(int64_t startMs) : m_now(startMs), m_previous(KVATIEngineTiming::SetClock(this)) {}

KVTestEngineClock::~KVTestEngineClock() { KVATIEngineTiming::SetClock(m_previous); }

int64_t KVTestEngineClock::NowMs()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_now;
}

void KVTestEngineClock::WaitUntil(KVCondition& wake, int64_t deadlineMs)
{
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_now >= deadlineMs)
            return;
        m_waiting[self] = deadlineMs;
    }
    m_changed.notify_all();
    // The caller holds the timing object's lock, which Advance takes to wake
    // it: an advance made after the look above still reaches this wait.
    struct Leave {
        KVTestEngineClock& clock;
        std::thread::id self;
        ~Leave()
        {
            {
                std::lock_guard<std::mutex> guard(clock.m_mutex);
                clock.m_waiting.erase(self);
            }
            clock.m_changed.notify_all();
        }
    } leave{*this, self};
    wake.wait();
}

void KVTestEngineClock::Advance(int64_t ms)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_now += ms;
    }
    // Called with m_mutex released: a waiter holds the timing lock while it takes m_mutex, so
    // taking them here in the opposite order could deadlock.
    KVATIEngineTiming::WakeAll();
}

bool KVTestEngineClock::AdvanceAndSettle(int64_t ms, int realTimeoutMs)
{
    std::vector<std::thread::id> due;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_now += ms;
        for (const auto& waiting : m_waiting)
            if (waiting.second <= m_now)
                due.push_back(waiting.first);
    }
    KVATIEngineTiming::WakeAll();
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] {
        for (const std::thread::id& id : due) {
            const auto waiting = m_waiting.find(id);
            // A missing entry means the thread is still working. From 1000000, advancing 500 makes
            // a wait for 1000500 due, and it settles once that thread waits for 1000501 or later.
            if (waiting == m_waiting.end() || waiting->second <= m_now)
                return false;
        }
        return true;
    });
}

bool KVTestEngineClock::WaitForWaiters(size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                              [&] { return m_waiting.size() >= count; });
}

bool KVTestEngineClock::WaitForWaiterUntil(int64_t deadlineMs, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] {
        for (const auto& waiting : m_waiting)
            if (waiting.second == deadlineMs)
                return true;
        return false;
    });
}
