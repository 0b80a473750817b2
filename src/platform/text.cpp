/*
 * Compares C strings without regard to case, taking a null pointer as "".
 */
#include "platform/text.h"

#include <strings.h>

int OMBXCompareIgnoreCase(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : ""); }

int OMBXCompareIgnoreCaseN(const char* a, const char* b, size_t n) { return strncasecmp(a ? a : "", b ? b : "", n); }
