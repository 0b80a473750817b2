#pragma once
// A count of the heap a piece of code uses, for the tests that bound what a
// structure costs. Like the failing allocator, this header replaces the
// global operator new and delete of the test program (replaced_allocator.h),
// so only one file of a test executable includes it.
//
//     {
//         KVMemoryMeter meter(64ll << 20);  // allocations past 64 MB fail
//         ...
//         meter.Peak();                     // the most in use at once
//         meter.InUse();                    // in use now
//     }                                     // no limit again
//
// The bytes are those of every thread, counted from the meter's start.

#include "support/replaced_allocator.h"

// Bytes allocated from here on: the most in use at once and in use now, and
// a limit past which allocations fail.
class KVMemoryMeter {
public:
    explicit KVMemoryMeter(long long limitBytes) : m_start(kv_replaced_allocator::inUse.load())
    {
        kv_replaced_allocator::peak = m_start;
        kv_replaced_allocator::limit = m_start + limitBytes;
    }
    ~KVMemoryMeter() { kv_replaced_allocator::limit = 0; }
    KVMemoryMeter(const KVMemoryMeter&) = delete;
    KVMemoryMeter& operator=(const KVMemoryMeter&) = delete;

    long long Peak() const { return kv_replaced_allocator::peak.load() - m_start; }
    long long InUse() const { return kv_replaced_allocator::inUse.load() - m_start; }

private:
    const long long m_start;
};
