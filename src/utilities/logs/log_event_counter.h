#pragma once
// KVATULogEventCounter thins out log lines about an event that repeats: the
// first occurrence is logged, then occurrences at counts ever further apart
// (the interval doubling up to a maximum), and at least one per time window.
// The owner asks isCountedEvent() before writing its line and calls
// increment() for every occurrence; reset() starts over.
//
// A plain value, not synchronised: one owner uses it.

#include "platform/export.h"
#include "utilities/text/time_value.h"

#include <cstdint>

class OMBX_EXPORT KVATULogEventCounter {
public:
    // Initial interval 4, maximum 1024, window 3600 seconds.
    KVATULogEventCounter();
    KVATULogEventCounter(unsigned int initial, unsigned int maximum, unsigned int window);

    // No occurrence yet.
    bool isFirstEvent() const;
    // The count is 0 or a multiple of the interval, or the deadline has passed.
    bool isCountedEvent() const;
    // The number of occurrences counted since the last reset.
    unsigned int value() const { return m_count; }
    // Doubles the interval (below the maximum) when the count is a multiple of
    // it, counts the occurrence and, once the deadline has passed, sets a new one.
    void increment();
    // Count 0, the initial interval, a deadline one window from now.
    void reset();

private:
    bool hasCounterExpired() const;
    bool hasTimerExpired() const;
    void resetCount();
    void resetTime();

    uint32_t m_count = 0;
    uint32_t m_interval = 4;
    KVATUTime m_deadline;
    uint32_t m_initialInterval = 4;
    uint32_t m_maximumInterval = 1024;
    uint32_t m_window = 3600;
};
