/*
 * Keeps a count, a doubling interval and a time deadline; isCountedEvent() only reads them, while
 * increment() moves all three on, so asking after incrementing would test the wrong occurrence.
 */
#include "utilities/logs/log_event_counter.h"

KVATULogEventCounter::KVATULogEventCounter() { reset(); }

KVATULogEventCounter::KVATULogEventCounter(unsigned int initial, unsigned int maximum, unsigned int window)
    : m_initialInterval(initial), m_maximumInterval(maximum), m_window(window)
{
    reset();
}

bool KVATULogEventCounter::isFirstEvent() const { return m_count == 0; }

bool KVATULogEventCounter::isCountedEvent() const { return m_count == 0 || hasCounterExpired() || hasTimerExpired(); }

void KVATULogEventCounter::increment()
{
    // With the defaults 4 and 1024, the occurrence at count 0 already doubles the interval to 8,
    // so counts 8, 16, 32 and so on follow up to 1024, then each further 1024.
    if (hasCounterExpired() && m_interval < m_maximumInterval)
        m_interval *= 2;
    ++m_count;
    if (hasTimerExpired())
        resetTime();
}

void KVATULogEventCounter::reset()
{
    resetCount();
    resetTime();
}

bool KVATULogEventCounter::hasCounterExpired() const
{
    // An interval of 0 counts every occurrence rather than dividing by zero.
    return m_interval == 0 || m_count % m_interval == 0;
}

bool KVATULogEventCounter::hasTimerExpired() const { return KVATUTime() > m_deadline; }

void KVATULogEventCounter::resetCount()
{
    m_count = 0;
    m_interval = m_initialInterval;
}

void KVATULogEventCounter::resetTime() { m_deadline = KVATUTime() + static_cast<int>(m_window); }
