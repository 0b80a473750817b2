#pragma once
// Operating-system threads: create, join, detach, identify, sleep.
//
// A thin layer over pthreads for the thread holder and the locks. Every
// function may be called from any thread.

#include "platform/export.h"

#include <cstdint>
#include <pthread.h>

// Handle of a started thread until it is joined or detached.
typedef pthread_t OMBXThreadHandle;
// Entry point of a thread; its argument is the one given to OMBXThreadCreate.
typedef void* (*OMBXThreadEntry)(void* argument);

// Starts a thread with the default stack size running entry(argument).
// Answers false (and leaves handle alone) when the system refuses.
OMBX_EXPORT bool OMBXThreadCreate(OMBXThreadEntry entry, void* argument, OMBXThreadHandle& handle);
// Waits without limit for the thread to end and frees its handle.
// REQUIRES: the handle is not the calling thread's.
OMBX_EXPORT bool OMBXThreadJoin(OMBXThreadHandle handle);
// Lets the thread free its own resources when it ends.
OMBX_EXPORT bool OMBXThreadDetach(OMBXThreadHandle handle);
// Whether the handle names the calling thread.
OMBX_EXPORT bool OMBXThreadIsCurrent(OMBXThreadHandle handle);

// A key for the calling thread, unique among the threads now alive.
OMBX_EXPORT uint64_t OMBXCurrentThreadKey();
// The kernel's id of the calling thread (as shown by ps and in the topic log).
OMBX_EXPORT int32_t OMBXCurrentThreadId();

// Pauses the calling thread for the given milliseconds on the monotonic
// clock; returns at once when milliseconds <= 0. Interruptions by signals
// do not shorten the pause.
OMBX_EXPORT void OMBXSleepMilliseconds(int64_t milliseconds);
