/*
 * Reads decimal text in one left-to-right pass that stops at the first character that does not
 * fit, so "12a" gives 12.
 */
#include "protocol/session/integer_text.h"

uint32_t KVATPTextToUInt32(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');  // unsigned: wraps modulo 2^32
        ++p;
    }
    // Unsigned negation is defined for every value: "-1" gives 4294967295.
    return negative ? 0u - value : value;
}
