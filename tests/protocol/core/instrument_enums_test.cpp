/*
 * Checks the KVATPNameMap lookups for instrument, pricing and trading-state codes. Most of them go
 * through one table of cases given to CheckNameMaps, where sampled rows fix the first and last
 * named codes and the code just after them. The price improvement lookup gets its own test because
 * it has no "Unknown" answer among its samples: a level without a name comes back as a decimal
 * number.
 */
#include "protocol/core/instrument_enums.h"

#include <gtest/gtest.h>

#include "support/name_map_test_support.h"

using M = KVATPNameMap;

TEST(InstrumentEnums, MapsListTheirRowsWithTheirTexts)
{
    using U = unsigned int;
    // Code 0 differs between these maps, and that decides how the number in a case relates to its
    // last rows. InstrumentTypeToString leaves 0 as "Unknown" and names 1 to 103, so its number
    // 103 equals the last named code and 104 is the boundary. PricingMethodToString names 0 as
    // well, so its number 7 equals the first unnamed code. Copying a case from one kind to the
    // other without adjusting this shifts the boundary by one.
    CheckNameMaps({
        MapCase<U, &M::InstrumentTypeToString>("InstrumentTypeToString", 103,
                                               {{0, "Unknown"},
                                                {1, "CASH"},
                                                {12, "EGB BASIS"},
                                                {53, "RQBX"},
                                                {71, "DOLLAR IRS OUTRIGHT SEMI ANNUAL 30 360"},
                                                {102, "LONDON JGB Cash"},
                                                {103, "RISK REVERSAL"},
                                                {104, "Unknown"}}),
        MapCase<U, &M::PriceTypeToString>(
            "PriceTypeToString", 40,
            {{0, "Unknown"}, {1, "32ND"}, {14, "RQBX F256"}, {40, "CBOT HALF HUNDREDTHS"}, {41, "Unknown"}}),
        MapCase<U, &M::PricingMethodToString>("PricingMethodToString", 7,
                                              {{0, "Not Specified"}, {6, "Volatility"}, {7, "Unknown"}}),
        MapCase<U, &M::PriceTickRuleToString>("PriceTickRuleToString", 3,
                                              {{0, "Unknown"}, {1, "Fixed"}, {3, "Brady 1"}, {4, "Unknown"}}),
        MapCase<U, &M::InstrumentNotifyTypeToString>("InstrumentNotifyTypeToString", 8,
                                                     {{0, "New Instrument"}, {7, "Exchange RFQ"}, {8, "Unknown"}}),
        MapCase<U, &M::InstrumentIdTypeToString>("InstrumentIdTypeToString", 3,
                                                 {{0, "Not Specified"}, {2, "ISIN"}, {3, "Unknown"}}),
        MapCase<U, &M::DataStateToString>("DataStateToString", 5,
                                          {{0, "Unknown"}, {1, "Data Stale"}, {5, "Price Limits"}, {6, "Unknown"}}),
        MapCase<U, &M::GiveupMatrixTypeToString>(
            "GiveupMatrixTypeToString", 3,
            {{0, "Unknown"}, {1, "Bid Matrix"}, {3, "Bid/Offer Matrix"}, {4, "Unknown"}}),
        MapCase<U, &M::SortRuleToString>("SortRuleToString", 5,
                                         {{0, "Unknown"},
                                          {1, "Sort By Maturity Then Coupon"},
                                          {5, "Sort By End Date Then Start Date"},
                                          {6, "Unknown"}}),
        MapCase<U, &M::ExchangeIdToString>("ExchangeIdToString", 8,
                                           {{0, "CBOT ACE"}, {5, "Eurex US"}, {7, "MX"}, {8, "Unknown"}}),
        MapCase<U, &M::MarketBoundaryStateToString>("MarketBoundaryStateToString", 3,
                                                    {{0, "Not Specified"}, {2, "Hard Limit"}, {3, "Unknown"}}),
        MapCase<U, &M::TradingSessionStateToString>("TradingSessionStateToString", 3,
                                                    {{0, "None"}, {2, "Closed"}, {3, "Unknown"}}),
        MapCase<U, &M::AvailabilityStateToString>("AvailabilityStateToString", 4,
                                                  {{0, "None"}, {3, "Joint"}, {4, "Unknown"}}),
        MapCase<U, &M::TraderAvailabilityStateToString>(
            "TraderAvailabilityStateToString", 8,
            {{0, "None"}, {3, "Another Partial"}, {7, "Joint Partial"}, {8, "Unknown"}}),
        MapCase<U, &M::CounterPartyStateToString>("CounterPartyStateToString", 4,
                                                  {{0, "Not Applicable"}, {3, "Price Not Available"}, {4, "Unknown"}}),
    });
}

// The level arrives unsigned but is read as a 32-bit two's complement number. 0xFFFFFFFF is thus
// -1, which has the name "Mid Price" instead of the text "-1", while 0xFFFFFFFE is 4294967294 -
// 4294967296 = -2 and prints as "-2". The samples 0x7FFFFFFF and 0x80000000 sit on either side of
// the sign change, the largest and the smallest signed value.
TEST(InstrumentEnums, PriceImprovementLevelNamesBestAndMidElseSignedNumber)
{
    const struct {
        unsigned int level;
        const char* text;
    } cases[] = {{0, "Best"},
                 {0xFFFFFFFF, "Mid Price"},
                 {1, "1"},
                 {3, "3"},
                 {0xFFFFFFFE, "-2"},
                 {0x7FFFFFFF, "2147483647"},
                 {0x80000000, "-2147483648"}};
    // The lookup returns a string object, so its c_str() pointer is good only within this
    // statement and must not be kept for later. On failure the level is printed unsigned, so the
    // "-2" case reports 4294967294.
    for (const auto& c : cases)
        EXPECT_STREQ(M::PriceImprovementLevelToString(c.level).c_str(), c.text) << c.level;
}
