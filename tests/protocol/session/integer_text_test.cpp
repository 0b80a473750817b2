/*
 * Runs KVATPTextToUInt32 over a table of texts: white space, one optional sign, then digits up to
 * the first other character.
 */
#include "protocol/session/integer_text.h"

#include <gtest/gtest.h>

TEST(KVATPTextToUInt32, ReadsSignAndLeadingDigitsModulo2To32)
{
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Values wrap: 4294967296 gives 0, and "-7" gives 4294967289. Null and text without leading
    // digits give 0.
    const Case cases[] = {
        {"42", 42u},
        {"  +12abc", 12u},
        {"\t\n-7", 0u - 7u},
        {"-1", 4294967295u},
        {"4294967295", 4294967295u},
        {"4294967296", 0u},
        {"99999999999", static_cast<uint32_t>(99999999999ull)},
        {"-007", 0u - 7u},
        {"", 0u},
        {"x", 0u},
        {"+", 0u},
        {"- 5", 0u},
        {nullptr, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(c.value, KVATPTextToUInt32(c.text));
    }
}
