#pragma once
// A failing allocator, for the tests of code that reports running out of
// memory. This header replaces the global operator new and delete of the
// test program (over malloc and free), so exactly one file of a test
// executable includes it; every test file is an executable of its own.
//
//     {
//         KVFailAllocation failing(3);  // the 3rd allocation from here fails
//         ...                           // std::bad_alloc, or null for nothrow
//     }                                 // allocations succeed again
//
// Only the thread that armed it sees failures. ForEachFailingAllocation runs
// an action with its 1st, 2nd, 3rd ... allocation failing until a run
// completes, so that every allocation of the action is made to fail once.

#include "support/error_test_support.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kv_failing_allocator {

// Allocations left before the failing one; 0 when disarmed.
inline thread_local unsigned long countdown = 0;
inline thread_local bool failed = false;

inline void* Allocate(std::size_t size) noexcept
{
    if (countdown != 0 && --countdown == 0) {
        failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

// Out of line, so that the compiler does not see a new-expression's memory
// reach free() and take it for a mismatch.
[[gnu::noinline]] inline void Release(void* p) noexcept
{
    std::free(p);
}

} // namespace kv_failing_allocator

void* operator new(std::size_t size)
{
    void* p = kv_failing_allocator::Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kv_failing_allocator::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return kv_failing_allocator::Allocate(size);
}
void operator delete(void* p) noexcept
{
    kv_failing_allocator::Release(p);
}
void operator delete[](void* p) noexcept
{
    kv_failing_allocator::Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    kv_failing_allocator::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    kv_failing_allocator::Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    kv_failing_allocator::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    kv_failing_allocator::Release(p);
}

class KVFailAllocation {
public:
    // The nth allocation of this thread from now on fails (n >= 1).
    explicit KVFailAllocation(unsigned long n)
    {
        kv_failing_allocator::countdown = n;
        kv_failing_allocator::failed = false;
    }
    ~KVFailAllocation() { kv_failing_allocator::countdown = 0; }
    KVFailAllocation(const KVFailAllocation&) = delete;
    KVFailAllocation& operator=(const KVFailAllocation&) = delete;

    // Whether the armed allocation has been reached.
    static bool failed() { return kv_failing_allocator::failed; }
};

// What one armed run of an action came to.
struct KVAllocationOutcome {
    unsigned long n = 0;     // the allocation that was made to fail
    bool failed = false;     // the action reached it
    bool badAlloc = false;   // std::bad_alloc came out of the action
    KVThrown error;          // the KVATUException that came out, if any
};

// Runs attempt() with its 1st, 2nd, 3rd ... allocation failing, each time
// handing what came of it to check (which runs with allocations working),
// until a run reaches no failing allocation; answers the number of runs in
// which one failed. Only the allocation made to fail fails: the ones after
// it succeed, so an error can still be built.
template <class Attempt, class Check>
unsigned long ForEachFailingAllocation(Attempt attempt, Check check)
{
    for (unsigned long n = 1;; ++n) {
        KVAllocationOutcome outcome;
        outcome.n = n;
        {
            KVFailAllocation failing(n);
            try {
                attempt();
            } catch (const KVATUException& e) {
                outcome.error.thrown = true;
                outcome.error.code = e.GetError();
                outcome.error.level = e.GetErrorLevel();
                outcome.error.text = e.GetText();
            } catch (const std::bad_alloc&) {
                outcome.badAlloc = true;
            }
            outcome.failed = KVFailAllocation::failed();
        }
        check(outcome);
        if (!outcome.failed)
            return n - 1;
    }
}
