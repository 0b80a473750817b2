/*
 * Checks how the benefit record packs, decodes and copies its three values, and who owns the
 * struct behind them. The mark set by decode is kept apart from the values, so copying can carry
 * one without the other.
 */
#include "protocol/trading-data/pi_benefit_desc.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <limits>

typedef KVATPPIBenefitDesc B;

TEST(PIBenefitDesc, PacksOnlyTheValuesAboveZero)
{
    // Comparisons with NaN are false, so the value is left out only if the code asks whether it is
    // above zero, not whether it is zero or less.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        KVATI_PI_BENEFIT_DESC benefit;
        std::vector<KVWritten> expected;
    } rows[] = {
        {{0.5, 0.0, 0.25},
         {{B::PI_BENEFIT_STRAIGHT, KVATUField::Decimal, "0.5"},
          {B::PI_BENEFIT_BETTER_FILLED, KVATUField::Decimal, "0.25"}}},
        {{-0.5, -1.0, -0.25}, {}},
        {{nan, nan, nan}, {}},
        {{0.0, 2.0, 0.0}, {{B::PI_BENEFIT_HELD, KVATUField::Decimal, "2"}}},
    };
    for (Row& r : rows)
        EXPECT_EQ(r.expected, Written([&](KVATUByteStream& s) { B(r.benefit).pack(s); }));
}

TEST(PIBenefitDesc, DecodingMarksTheValueDecodedAndClearForgetsIt)
{
    B benefit;
    EXPECT_FALSE(benefit.hasDecodedValue());
    EXPECT_FALSE(benefit.decode(KVATPField::Decimal(0xFC19, 1.0)));
    EXPECT_FALSE(benefit.hasDecodedValue());
    EXPECT_TRUE(benefit.decode(KVATPField::Decimal(B::PI_BENEFIT_HELD, 1.5)));
    EXPECT_TRUE(benefit.hasDecodedValue());
    EXPECT_EQ(1.5, benefit.held());
    EXPECT_TRUE(benefit.decode(KVATPField::UInt32(B::PI_BENEFIT_STRAIGHT, 7u)));
    // A known id with the wrong type still counts as handled: decode returns true and the value
    // reads 0.0.
    EXPECT_EQ(0.0, benefit.straight());  // not a decimal

    const B copy(benefit);
    EXPECT_FALSE(copy.hasDecodedValue());
    EXPECT_EQ(1.5, copy.getAsStruct().held);
    // Belongs to the caller, who returns it through destroyStruct; clearing the source does not
    // touch it.
    KVATI_PI_BENEFIT_DESC* clone = benefit.cloneStruct();
    benefit.clear();
    EXPECT_FALSE(benefit.hasDecodedValue());
    EXPECT_EQ(0.0, benefit.held());
    EXPECT_EQ(1.5, clone->held);
    B::destroyStruct(clone);
    B::destroyStruct(nullptr);
}

TEST(PIBenefitDesc, ABorrowedStructIsWrittenThroughAndNotFreed)
{
    KVATI_PI_BENEFIT_DESC caller = {0.0, 0.0, 0.0};
    {
        B borrowed(caller);
        borrowed.betterFilled(3.0);
        EXPECT_EQ(&caller, &borrowed.getAsStruct());
    }
    EXPECT_EQ(3.0, caller.betterFilled);
}
