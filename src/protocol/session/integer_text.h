#pragma once
// The integer reading of property texts shared by the application-property
// and component messages: defined for every input, unlike the C runtime's
// atoi, and equal to it for every text that atoi reads in range.
//
// Pure function; safe on any thread.

#include "platform/export.h"

#include <cstdint>

// Skips leading white space, reads an optional sign and the decimal digits
// that follow, and stops at the first other character. The result is the
// number modulo 2^32 (negated when the sign is '-'); 0 when there are no
// digits or the text is null.
OMBX_EXPORT uint32_t KVATPTextToUInt32(const char* text);
