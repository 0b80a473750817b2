#pragma once
// KVATUChecksum: the 32-bit additive checksum that checks transferred file
// data. Static operations without state; safe from any thread.

#include "platform/export.h"

#include <cstdint>

class OMBX_EXPORT KVATUChecksum {
public:
    // Sum, modulo 2^32, of every byte taken as a signed 8-bit value and XORed
    // with 0xA4 (bytes 0x80-0xFF count negative). 0 for length 0 or null data.
    static uint32_t Generate(const char* data, unsigned short len);
    // 1 when Generate(data, len) equals sum, else 0.
    static int Validate(const char* data, unsigned short len, uint32_t sum);
};
