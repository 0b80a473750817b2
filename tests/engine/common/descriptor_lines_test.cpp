/*
 * Checks the text written for time and byte values in descriptor lines. Written sends one value
 * through KVATIWriteDefault into a fresh stream, so no earlier formatting is in effect. Times are
 * compared with KVATIUtil::PrintTimeAsString and bytes with snprintf output. The bytes also go
 * through KVATIDescriptorLines on a stream with changed flags.
 */
#include "engine/common/descriptor_lines.h"

#include "engine/common/descriptor_printers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <class V>
std::string Written(const V& value)
{
    std::ostringstream os;
    KVATIWriteDefault(os, value);
    return os.str();
}

}  // namespace

// A time line says what the time value's gmt date-and-time text says, over
// the whole range of seconds: both ends, the epoch, the turns of days, months,
// leap years and centuries, and a spread of others.
TEST(DescriptorLines, ATimeIsTheTimeValuesGmtText)
{
    std::vector<int32_t> seconds = {INT32_MIN,
                                    INT32_MIN + 1,
                                    -86401,
                                    -86400,
                                    -86399,
                                    -1,
                                    0,
                                    1,
                                    59,
                                    60,
                                    3599,
                                    3600,
                                    86399,
                                    86400,
                                    946684799,
                                    946684800,
                                    951782399,
                                    951782400,
                                    951868799,
                                    951868800,
                                    978307199,
                                    978307200,
                                    1078099199,
                                    1078099200,
                                    4102444799 - 2147483647 - 1,
                                    INT32_MAX - 86400,
                                    INT32_MAX};
    // The fixed seed gives the generator the same sequence on each run, and the trace below names
    // the second that failed.
    std::mt19937 random(41);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 20000; ++i)
        seconds.push_back(any(random));
    for (int32_t s : seconds) {
        SCOPED_TRACE(s);
        EXPECT_EQ(std::string(KVATIUtil::PrintTimeAsString(s, KVATUTime::gmt).c_str()), Written(KVATILineTime{s}));
    }
    EXPECT_EQ("01/01/70 00:00:00", Written(KVATILineTime{0}));
    EXPECT_EQ("02/29/00 23:59:59", Written(KVATILineTime{951868799}));
    // Years have two digits, so 1901 reads 01 just as 2001 would.
    EXPECT_EQ("12/13/01 20:45:52", Written(KVATILineTime{INT32_MIN}));
    EXPECT_EQ("01/19/38 03:14:07", Written(KVATILineTime{INT32_MAX}));
}

// Bytes are two lower-case hex digits each, however many there are, and the
// caller's stream format does not change them.
TEST(DescriptorLines, BytesAreHexPairsOfAnyLength)
{
    // The factor 37 is odd, so any 256 consecutive bytes take every value once, including those
    // that are negative as a signed char.
    std::string data;
    for (int i = 0; i < 700; ++i)
        data += static_cast<char>(i * 37 + 5);
    // The lengths sit on and next to 128 and 256, where a writer working in fixed-size blocks
    // would be likely to slip.
    for (size_t length : {0u, 1u, 2u, 127u, 128u, 129u, 255u, 256u, 257u, 700u}) {
        SCOPED_TRACE(length);
        std::string expected;
        for (size_t i = 0; i < length; ++i) {
            char pair[3];
            // Without the cast a negative char would be sign-extended, and 0x85 would print as
            // ffffff85. The first two bytes, 5 and 42, give 05 and 2a.
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(data[i]));
            expected += pair;
        }
        const auto n = static_cast<unsigned int>(length);
        EXPECT_EQ(expected, Written(KVATILineBytesOrNothing{data.data(), n}));
        EXPECT_EQ(expected, Written(KVATILineBytes{data.data(), n}));
        std::ostringstream os;
        // If these settings leaked into the output, 42 would come out as 2A and 5 could be padded
        // with a star.
        os << std::setfill('*') << std::uppercase << std::hex;
        KVATIDescriptorLines lines(os, "\t", "[");
        lines("Data\t", KVATILineBytes{data.data(), n});
        EXPECT_EQ("\tData\t[" + expected + "]\n", os.str());
    }
    // A null pointer must not be read even though the length says 4. The two types differ just
    // here: one writes nothing, the other "Not Specified".
    EXPECT_EQ("", Written(KVATILineBytesOrNothing{nullptr, 4}));
    EXPECT_EQ("Not Specified", Written(KVATILineBytes{nullptr, 4}));
}
