#pragma once
// Locale-independent helpers over the C runtime's text functions.

#include "platform/export.h"

#include <cstddef>

// Case-insensitive comparison (strcasecmp); negative, 0 or positive.
OMBX_EXPORT int OMBXCompareIgnoreCase(const char* a, const char* b);
OMBX_EXPORT int OMBXCompareIgnoreCaseN(const char* a, const char* b, size_t n);
