#pragma once
// Calendar conversion that reports failure, for callers that must tell a
// time the C library cannot convert from a real one. Safe from any thread.

#include "platform/export.h"

#include <cstdint>
#include <ctime>

// Broken-down local time / UTC of seconds since 1970 into out; false (out
// untouched) when the C library cannot convert the value.
OMBX_EXPORT bool OMBXConvertLocalTime(int64_t seconds, std::tm& out);
OMBX_EXPORT bool OMBXConvertUtcTime(int64_t seconds, std::tm& out);
