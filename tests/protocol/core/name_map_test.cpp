#include "protocol/core/name_map.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "protocol/core/status_texts.h"

namespace {

// Looked up while the test binary's statics are initialised: the tables and the
// shared texts must already be usable then.
const std::string kEarlyStatus = KVATPNameMap::StatusToString(0);
const std::string kEarlyUnknown = KVATPNameMap::StatusToString(-1);
const std::string kEarlyNull = KVATPNameMap::GetPrintString(nullptr);

// A small map with a zero text, a two-bit flag, a flag listed twice and rows
// out of bit order.
constexpr KVATPNameMap::FlagRow kSampleRows[] = {
    {0x4, "FOUR", "Four"},
    {0x1, "ONE", "One"},
    {0x3, "LOW_BITS", "Low bits"},
    {0x4, "FOUR_AGAIN", "Four again"},
};
constexpr KVATPNameMap::FlagTable kSampleWithZero = {kSampleRows, std::size(kSampleRows), "NOTHING", "Nothing set"};
constexpr KVATPNameMap::FlagTable kSampleWithoutZero = {kSampleRows, std::size(kSampleRows), nullptr, nullptr};

}  // namespace

TEST(NameMap, SharedTextsAreUsableDuringStaticInitialisation)
{
    EXPECT_EQ(kEarlyStatus, "Success");
    EXPECT_EQ(kEarlyUnknown, "Unknown");
    EXPECT_EQ(kEarlyNull, "Not Specified");
    EXPECT_STREQ(KVATPNameMap::sm_szUnknown, "Unknown");
    EXPECT_STREQ(KVATPNameMap::sm_szNotSpecified, "Not Specified");
    EXPECT_EQ(KVATPNameMap::m_allocChunkSize, 256u);
}

TEST(NameMap, GetPrintStringReplacesOnlyANullText)
{
    EXPECT_EQ(KVATPNameMap::GetPrintString(nullptr), KVATPNameMap::sm_szNotSpecified);
    const char* empty = "";
    EXPECT_EQ(KVATPNameMap::GetPrintString(empty), empty);
    const char* text = "EUR 5Y";
    EXPECT_EQ(KVATPNameMap::GetPrintString(text), text);
}

TEST(NameMap, UnlistedValueGivesTheSharedUnknownPointer)
{
    EXPECT_EQ(KVATPNameMap::StatusToString(-1), KVATPNameMap::sm_szUnknown);
    EXPECT_EQ(KVATPNameMap::UserCommandToString(0), KVATPNameMap::sm_szUnknown);
}

TEST(NameMap, LookupValueFindsEveryRowOfAnAscendingTable)
{
    constexpr KVATPNameMap::ValueRow rows[] = {{0, "zero"}, {2, "two"}, {7, "seven"}, {0xFFFFFFFF, "max"}};
    static_assert(KVATPNameMap::IsAscending(rows, std::size(rows)), "sample rows ascend");
    const struct {
        unsigned int value;
        const char* text;
    } cases[] = {{0, "zero"},    {1, "Unknown"},          {2, "two"},         {7, "seven"},
                 {8, "Unknown"}, {0xFFFFFFFE, "Unknown"}, {0xFFFFFFFF, "max"}};
    for (const auto& c : cases)
        EXPECT_STREQ(KVATPNameMap::LookupValue(rows, c.value), c.text) << c.value;
    EXPECT_EQ(KVATPNameMap::LookupValue(rows, 0, 0), KVATPNameMap::sm_szUnknown);
}

TEST(NameMap, IsAscendingRejectsRepeatedOrFallingValues)
{
    constexpr KVATPNameMap::ValueRow repeated[] = {{1, "a"}, {1, "b"}};
    constexpr KVATPNameMap::ValueRow falling[] = {{2, "a"}, {1, "b"}};
    static_assert(!KVATPNameMap::IsAscending(repeated, std::size(repeated)), "repeated value");
    static_assert(!KVATPNameMap::IsAscending(falling, std::size(falling)), "falling values");
    static_assert(KVATPNameMap::IsAscending(falling, 1), "one row");
}

TEST(NameMap, BitMaskFollowsRowOrderSeparatorsAndZeroText)
{
    const struct {
        const KVATPNameMap::FlagTable* table;
        unsigned int mask;
        const char* symbolic;
        const char* readable;
    } cases[] = {
        {&kSampleWithZero, 0x0, "NOTHING", "Nothing set"},
        {&kSampleWithoutZero, 0x0, "", ""},
        // Row order, not bit order; the two-bit row matches either of its bits.
        {&kSampleWithZero, 0x1, "ONE|LOW_BITS", "One, Low bits"},
        {&kSampleWithZero, 0x2, "LOW_BITS", "Low bits"},
        // A flag listed twice is shown twice.
        {&kSampleWithZero, 0x5, "FOUR|ONE|LOW_BITS|FOUR_AGAIN", "Four, One, Low bits, Four again"},
        // Bits that no row names are not shown, and do not bring back the zero text.
        {&kSampleWithZero, 0x100, "", ""},
        {&kSampleWithoutZero, 0x80000004, "FOUR|FOUR_AGAIN", "Four, Four again"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(KVATPNameMap::BitMaskToString(*c.table, c.mask, true).c_str()), c.symbolic)
            << std::hex << c.mask;
        EXPECT_EQ(std::string(KVATPNameMap::BitMaskToString(*c.table, c.mask, false).c_str()), c.readable)
            << std::hex << c.mask;
    }
}
