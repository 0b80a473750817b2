#pragma once
// Helpers for tests that line threads up: wait, in small steps, until a
// condition another thread brings about holds. Nothing here measures time.

#include "utilities/concurrency/locks.h"

#include <gtest/gtest.h>

#include <functional>

// Polls condition every millisecond; answers false only after a very long
// time (a hung test), never on a slow machine.
inline bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 60000; ++i) {
        if (condition())
            return true;
        sleepMilliseconds(1);
    }
    return condition();
}

// Observes a condition's waiter list, under its mutex.
class KVConditionTestPeer {
public:
    static uint32_t waiters(KVCondition& condition)
    {
        KVMutexLockGuard guard(condition.m_mutex);
        return condition.m_waiters.count;
    }
};
