#pragma once
// Seed material for the library's own pseudo-random generators, taken from
// the operating system's random source. Safe to call from any thread.

#include "platform/export.h"

#include <cstdint>

// 64 bits from the kernel's random source; when that source cannot be read,
// a mix of the realtime and monotonic clocks (so a seed is always given).
OMBX_EXPORT uint64_t OMBXEntropySeed();
