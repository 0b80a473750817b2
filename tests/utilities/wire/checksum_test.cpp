/*
 * Checks the checksum against sums worked out by hand. Generate widens each byte with its sign,
 * XORs it with 0xA4 and adds up in 32 bits; Validate answers 1 for that sum and 0 for the others
 * tried here.
 */
#include "utilities/wire/checksum.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(KVATUChecksum, SumsSignedBytesXoredWithA4)
{
    struct Case {
        const char* data;
        unsigned short len;
        uint32_t sum;
    };
    const Case cases[] = {
        {"abc", 3, 594},           // 0xC5 + 0xC6 + 0xC7
        {"\xFF", 1, 0xFFFFFF5Bu},  // -1 ^ 0xA4 as 32 bits
        {"\x80\x01", 2, 0xFFFFFF24u + 0xA5u},
        {"\xA4\xA4", 2, static_cast<uint32_t>(-512)},  // widened before the XOR
        {"abc", 0, 0},
        {nullptr, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(KVATUChecksum::Generate(c.data, c.len), c.sum);
    }
}

TEST(KVATUChecksum, ValidateAcceptsOnlyTheGeneratedSum)
{
    const char data[] = "transferred file data \x90\xFE";
    // strlen is enough because the text has no zero byte inside; its last two bytes are above 0x7F
    // and so count as negative.
    unsigned short len = static_cast<unsigned short>(std::strlen(data));
    uint32_t sum = KVATUChecksum::Generate(data, len);
    EXPECT_EQ(KVATUChecksum::Validate(data, len, sum), 1);
    EXPECT_EQ(KVATUChecksum::Validate(data, len, sum + 1), 0);
    EXPECT_EQ(KVATUChecksum::Validate(data, len, 0), 0);
}

TEST(KVATUChecksum, WrapsModulo32BitsOverTheLongestRange)
{
    static char data[65535];
    std::memset(data, 0x5B, sizeof data);  // each byte adds 0xFF
    EXPECT_EQ(KVATUChecksum::Generate(data, 65535), 65535u * 0xFFu);
    std::memset(data, 0xFF, sizeof data);  // each byte adds -165
    // The total is -10813275, which still fits an int; the cast takes it modulo 2^32, as the
    // unsigned sum does.
    EXPECT_EQ(KVATUChecksum::Generate(data, 65535), static_cast<uint32_t>(-165 * 65535));
}

}  // namespace
