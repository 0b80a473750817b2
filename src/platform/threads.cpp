/*
 * Wraps pthread calls so that callers get plain true or false results, and builds the pause on an
 * absolute monotonic deadline.
 */
#include "platform/threads.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

bool OMBXThreadCreate(OMBXThreadEntry entry, void* argument, OMBXThreadHandle& handle)
{
    pthread_t thread;
    // The new id goes to a local first, so a failed start leaves the caller's handle untouched.
    if (pthread_create(&thread, nullptr, entry, argument) != 0)
        return false;
    handle = thread;
    return true;
}

bool OMBXThreadJoin(OMBXThreadHandle handle) { return pthread_join(handle, nullptr) == 0; }

bool OMBXThreadDetach(OMBXThreadHandle handle) { return pthread_detach(handle) == 0; }

bool OMBXThreadIsCurrent(OMBXThreadHandle handle) { return pthread_equal(handle, pthread_self()) != 0; }

uint64_t OMBXCurrentThreadKey() { return static_cast<uint64_t>(pthread_self()); }

int32_t OMBXCurrentThreadId() { return static_cast<int32_t>(gettid()); }

void OMBXSleepMilliseconds(int64_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec deadline;
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0)
        return;
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // clock_nanosleep refuses nanoseconds of a full second or more. Pausing 1500 ms from .7 s
    // gives 1200000000, carried to one more second and 200000000; both parts are below a second,
    // so one carry is enough.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // An absolute deadline keeps the total pause right when a signal interrupts it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}
