#pragma once
// KVATIEngineTiming: every wait of the engine in one place, with the values
// the session uses by default, so that tests can run the engine with short
// waits. The values are process-wide; set them before a session opens.
//
// Every time read and every timed wait of the engine and the connections go
// through one monotonic clock, the platform's by default; tests install a
// clock they move by hand (SetClock), so that nothing waits for real time.
// Not on it: the sockets' own connect deadline (below the engine), the
// application's dispatch timeout and wall-clock times (platform/clock.h).
//
// Every wait goes through Wait, which returns early when the caller's stop
// flag is set and the waiters are woken (WakeAll), so closing never sits out
// a reconnect interval or a heartbeat wait. Any thread may wait or wake.

#include "platform/export.h"

#include <atomic>
#include <cstdint>

class KVCondition;

// A monotonic clock in milliseconds. Implementations are safe to call from
// any thread.
class OMBX_EXPORT KVATIEngineClock {
public:
    virtual ~KVATIEngineClock();
    // Milliseconds since an arbitrary start; never decreases.
    virtual int64_t NowMs() = 0;
    // Waits on wake until it is signalled or until this clock reads
    // deadlineMs; may return earlier (the caller looks again).
    // REQUIRES: the caller holds wake's mutex exactly once.
    virtual void WaitUntil(KVCondition& wake, int64_t deadlineMs) = 0;
};

class OMBX_EXPORT KVATIEngineTiming {
public:
    struct Values {
        // Before the secondary address is tried at construction.
        uint32_t secondaryDelayMs = 1000;
        // The length of one second of the reconnect interval.
        uint32_t reconnectSecondMs = 1000;
        // The length of one second of heartbeat intervals: the sender's and
        // the monitor's wakes and the monitor's loss span.
        uint32_t heartbeatSecondMs = 1000;
        // The outbound drain at close: steps of this many milliseconds.
        uint32_t closeDrainSteps = 5;
        uint32_t closeDrainStepMs = 200;
        // The length of one second of a login's restoration: its first delay
        // (2-11), the wait after a login is sent (4) and its polls (1).
        uint32_t restoreSecondMs = 1000;
        // Connecting and the socket-type handshake of one attempt.
        uint32_t connectTimeoutMs = 30000;
    };

    static Values Get();
    static void Set(const Values& values);
    // Back to the defaults above.
    static void Reset();

    // Installs the clock (not owned); null restores the platform's monotonic
    // clock. Answers the clock installed before.
    // REQUIRES: no engine thread reads or waits on the clock meanwhile
    // (install it before a session opens, remove it after it closed).
    static KVATIEngineClock* SetClock(KVATIEngineClock* clock);
    // The installed clock.
    static KVATIEngineClock& Clock();
    // Milliseconds on the installed clock.
    static int64_t NowMs();

    // Waits up to milliseconds; returns early, true, once stop is set and
    // WakeAll has run (or stop is set already). False when the time ran out.
    static bool Wait(uint32_t milliseconds, const std::atomic<bool>& stop);
    // Wakes every Wait so that it looks at its stop flag and the clock again.
    static void WakeAll();
};

// The system tick count: milliseconds on the engine's clock, wrapping at
// 32 bits; differences are taken as unsigned 32-bit values.
OMBX_EXPORT uint32_t KVATITickCount();
