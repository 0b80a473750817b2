#pragma once
// A failing allocator, for the tests of code that reports running out of
// memory. This header replaces the global operator new and delete of the
// test program (replaced_allocator.h), so only one file of a test
// executable includes it.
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
#include "support/replaced_allocator.h"

#include <new>

class KVFailAllocation {
public:
    // The nth allocation of this thread from now on fails (n >= 1).
    explicit KVFailAllocation(unsigned long n)
    {
        kv_replaced_allocator::countdown = n;
        kv_replaced_allocator::failed = false;
    }
    ~KVFailAllocation() { kv_replaced_allocator::countdown = 0; }
    KVFailAllocation(const KVFailAllocation&) = delete;
    KVFailAllocation& operator=(const KVFailAllocation&) = delete;

    // Whether the armed allocation has been reached.
    static bool failed() { return kv_replaced_allocator::failed; }
};

// What one armed run of an action came to.
struct KVAllocationOutcome {
    unsigned long n = 0;    // the allocation that was made to fail
    bool failed = false;    // the action reached it
    bool badAlloc = false;  // std::bad_alloc came out of the action
    KVThrown error;         // the KVATUException that came out, if any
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
