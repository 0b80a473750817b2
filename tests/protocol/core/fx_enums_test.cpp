/*
 * Checks the lookups of KVATPNameMap that turn FX and energy codes into display texts. The first
 * test builds one table of cases, each tying a lookup to a number and a few sampled rows, and
 * hands the whole table to CheckNameMaps in one call. The second test calls its lookup directly,
 * since that lookup has only two answers and its full one-byte input range can be walked. The
 * tests share no state and can run in either order.
 */
#include "protocol/core/fx_enums.h"

#include <gtest/gtest.h>

#include "support/name_map_test_support.h"

using M = KVATPNameMap;

TEST(FxEnums, MapsListTheirRowsWithTheirTexts)
{
    using U = unsigned int;
    using S = unsigned short;
    using C = unsigned char;
    // The number in a case agrees with how many codes have a text other than "Unknown". Where
    // codes run without gaps from a named 0, it is also the first unnamed code:
    // FXProductTypeToString names 0 to 7, so the number is 8 and the last row expects "Unknown" at
    // 8. With gaps the two part ways: EnergySettlementTypeToString names 0, 70 and 80, giving 3,
    // and has "Unknown" rows at 1, 71 and 81 to pin the edges. Naming one more code therefore
    // touches both the number and the boundary row.
    CheckNameMaps({
        MapCase<S, &M::FXProductTypeToString>(
            "FXProductTypeToString", 8,
            {{0, "Not Specified"}, {6, "IO Swap"}, {7, "Forward Non-Deliverable"}, {8, "Unknown"}}),
        MapCase<S, &M::FXDealTypeToString>(
            "FXDealTypeToString", 8,
            {{0, "Not Specified"}, {1, "Options"}, {7, "Forward Non-Deliverable"}, {8, "Unknown"}}),
        MapCase<U, &M::FXOptionClassToString>(
            "FXOptionClassToString", 13,
            {{0, "Not Specified"}, {9, "Multi Period Barriers"}, {12, "Window Barrier"}, {13, "Unknown"}}),
        // 19 keeps its misspelling.
        MapCase<U, &M::FXOptionStyleToString>("FXOptionStyleToString", 33,
                                              {{0, "Not Specified"},
                                               {19, "Knock In andf Knock Out"},
                                               {25, "One Touch with Knock Out"},
                                               {30, "RR Knockout"},
                                               {32, "Step Premium"},
                                               {33, "Unknown"}}),
        MapCase<S, &M::FXLegTypeToString>("FXLegTypeToString", 9,
                                          {{0, "Not Specified"}, {4, "Near"}, {8, "FX Spot"}, {9, "Unknown"}}),
        MapCase<U, &M::FXStrategyTypeToString>(
            "FXStrategyTypeToString", 12,
            {{0, "Not Specified"}, {1, "Butterfly Spread"}, {11, "Vertical Spread"}, {12, "Unknown"}}),
        MapCase<C, &M::FXExerciseTypeToString>("FXExerciseTypeToString", 4,
                                               {{0, "Not Specified"}, {2, "Europa"}, {3, "America"}, {4, "Unknown"}}),
        MapCase<U, &M::FXTransactionTypeToString>("FXTransactionTypeToString", 3,
                                                  {{0, "Not Specified"}, {2, "Cash"}, {3, "Unknown"}}),
        MapCase<U, &M::FXPutCallIndicatorToString>("FXPutCallIndicatorToString", 3,
                                                   {{0, "Not Specified"}, {1, "Put"}, {2, "Call"}, {3, "Unknown"}}),
        MapCase<U, &M::FXAmountMethodToString>(
            "FXAmountMethodToString", 5, {{0, "Not Specified"}, {1, "1 per 2"}, {4, "Percent 2"}, {5, "Unknown"}}),
        MapCase<U, &M::FXDeliveryTermsToString>("FXDeliveryTermsToString", 4,
                                                {{0, "Not Specified"}, {3, "Non Deliverable"}, {4, "Unknown"}}),
        // The one FX map whose 0 is "None".
        MapCase<U, &M::FXOptionHedgeTypeToString>("FXOptionHedgeTypeToString", 3,
                                                  {{0, "None"}, {2, "Forward"}, {3, "Unknown"}}),
        MapCase<U, &M::LTIOptionTypeToString>(
            "LTIOptionTypeToString", 14,
            {{0, "Not Specified"}, {5, "Digital Risk Reversal"}, {13, "Forward"}, {14, "Unknown"}}),
        MapCase<U, &M::EnergyContractTypeToString>("EnergyContractTypeToString", 3,
                                                   {{0, "Not Specified"}, {2, "Interruptible"}, {3, "Unknown"}}),
        MapCase<U, &M::EnergyQuantityUnitToString>("EnergyQuantityUnitToString", 7,
                                                   {{0, "Not Specified"}, {4, "MMBTU"}, {6, "TONS"}, {7, "Unknown"}}),
        MapCase<U, &M::EnergyPriceTypeToString>(
            "EnergyPriceTypeToString", 7,
            {{0, "Not Specified"}, {3, "SwingSwap"}, {6, "Outright Forward"}, {7, "Unknown"}}),
        MapCase<U, &M::EnergyIndexTypeToString>("EnergyIndexTypeToString", 9,
                                                {{0, "Not Specified"},
                                                 {7, "Independent Electricity Market Operator"},
                                                 {8, "Power Pool Alberta"},
                                                 {9, "Unknown"}}),
        MapCase<U, &M::EnergyProductPeriodToString>("EnergyProductPeriodToString", 3,
                                                    {{0, "Not Specified"}, {2, "Offpeak"}, {3, "Unknown"}}),
        // Settlement codes are the characters 'F' and 'P'.
        MapCase<C, &M::EnergySettlementTypeToString>("EnergySettlementTypeToString", 3,
                                                     {{0, "Not Specified"},
                                                      {1, "Unknown"},
                                                      {70, "Financial"},
                                                      {71, "Unknown"},
                                                      {80, "Physical"},
                                                      {81, "Unknown"}}),
    });
}

TEST(FxEnums, HolidayFlagIsIncludedForEveryValueButZero)
{
    // Zero is the one value with the negative text, so it is checked apart from the loop, which
    // starts at 1.
    EXPECT_STREQ(M::EnergyHolidayFlagToString(0), "Holiday Not Included");
    // The counter is wider than the argument on purpose: an unsigned char wraps from 255 to 0, so
    // the condition value <= 255 would hold forever. The cast narrows it for the call without
    // loss, as the loop stays within 1 to 255. Streaming the wide counter also makes a failure
    // print a number such as 65 rather than the character 'A'.
    for (unsigned int value = 1; value <= 255; ++value)
        EXPECT_STREQ(M::EnergyHolidayFlagToString(static_cast<unsigned char>(value)), "Holiday Included") << value;
}
