/*
 * Adds up sign-extended, masked bytes; validation repeats the sum and compares.
 */
#include "utilities/wire/checksum.h"

uint32_t KVATUChecksum::Generate(const char* data, unsigned short len)
{
    if (data == nullptr) {
        return 0;
    }
    uint32_t sum = 0;
    for (unsigned short i = 0; i < len; ++i) {
        // Byte 0x80 becomes -128 and adds 0xFFFFFF24; byte 0x01 adds 0xA5.
        int32_t value = static_cast<signed char>(data[i]);
        sum += static_cast<uint32_t>(value ^ 0xA4);
    }
    return sum;
}

int KVATUChecksum::Validate(const char* data, unsigned short len, uint32_t sum)
{
    return Generate(data, len) == sum ? 1 : 0;
}
