/*
 * Pins the texts that the enum-to-name functions of KVATPNameMap give for plain numeric values. A
 * single table drives the whole check: an entry binds one function at compile time, through its
 * address as a template argument, and carries a printable name, a count of listed values and a few
 * value and text pairs. CheckNameMaps receives the finished table and does the comparing, so the
 * test body holds data and no logic. The samples sit mostly at the edges of a map and around its
 * gaps, while the count covers the values in between that no sample spells out.
 */
#include "protocol/core/order_enums.h"

#include <gtest/gtest.h>

#include "support/name_map_test_support.h"

using M = KVATPNameMap;

// The count and the samples have to agree, so a change to a map usually touches both.
// SettlementTypeToString has 26 listed values, 0 to 25, and its last sample expects "Unknown" for
// 26; giving 26 a text would make the count 27 and break that sample too. Maps with gaps need more
// care. ExtendedPropertyTypeToString has samples that mark 13, 15, 18, 25 and 62 as unknown, and
// its 50 is the sum of 1 to 12 (12 values), 16 and 17 (2 values) and 26 to 61 (36 values).
TEST(OrderEnums, MapsListTheirRowsWithTheirTexts)
{
    using U = unsigned int;
    using S = unsigned short;
    using C = unsigned char;
    // Zero has no common meaning across these maps: SettlementTypeToString names it "Market
    // Default", while OrderFlagToString answers "Unknown" and so leaves it out of its count of 17,
    // which is 1 to 7 plus 9 to 18. Texts need not be unique either. RetainRuleToString gives
    // "All" for both 4 and 7, and both are part of its 9, so the count is of values and not of
    // distinct texts. The same text may also stand for different numbers in different maps: "CDS
    // Index Tranche" is 19 in DealStructureToString but 15 in TradeTypeToString.
    CheckNameMaps({
        MapCase<C, &M::OrderFlagToString>("OrderFlagToString", 17,
                                          {{0, "Unknown"},
                                           {1, "BID"},
                                           {7, "BLOCK BUY & SELL"},
                                           {8, "Unknown"},
                                           {9, "EXCHANGE RFQ"},
                                           {18, "Direct Dealing 2-WAY WEXA Quote"},
                                           {19, "Unknown"}}),
        MapCase<U, &M::SettlementTypeToString>(
            "SettlementTypeToString", 26,
            {{0, "Market Default"}, {1, "One-Day"}, {25, "GREEK_DOMESTIC"}, {26, "Unknown"}}),
        MapCase<U, &M::DealStructureToString>(
            "DealStructureToString", 20,
            {{0, "Not Specified"}, {11, "FX Inside/Outside Swap"}, {19, "CDS Index Tranche"}, {20, "Unknown"}}),
        MapCase<U, &M::TradeTypeToString>("TradeTypeToString", 15,
                                          {{0, "Not Specified"},
                                           {8, "Discount"},
                                           {9, "Unknown"},
                                           {10, "WI"},
                                           {15, "CDS Index Tranche"},
                                           {16, "Unknown"}}),
        MapCase<U, &M::OrderInfoTypeToString>("OrderInfoTypeToString", 15,
                                              {{0, "Not Specified"},
                                               {1, "Block Trade"},
                                               {2, "Unknown"},
                                               {3, "Credit Reject Details"},
                                               {7, "Unknown"},
                                               {8, "Treasury Swap"},
                                               {9, "Unknown"},
                                               {17, "CDS Index Tranche Trade"},
                                               {18, "Unknown"}}),
        MapCase<U, &M::TradeInfoTypeToString>("TradeInfoTypeToString", 2,
                                              {{0, "None"}, {1, "US Repo"}, {2, "Unknown"}}),
        MapCase<C, &M::TradeSideToString>("TradeSideToString", 2,
                                          {{0, "Unknown"}, {1, "Trade Passive"}, {2, "Trade Active"}, {3, "Unknown"}}),
        MapCase<U, &M::TradeSideIndexKeyToString>("TradeSideIndexKeyToString", 4,
                                                  {{0, "Market Bid"}, {3, "Order Buy"}, {4, "Unknown"}}),
        MapCase<U, &M::RetainRuleToString>("RetainRuleToString", 9,
                                           {{0, "Default"}, {4, "All"}, {7, "All"}, {8, "None"}, {9, "Unknown"}}),
        MapCase<U, &M::PriorityFollowRuleToString>("PriorityFollowRuleToString", 3,
                                                   {{0, "Default"}, {2, "On"}, {3, "Unknown"}}),
        MapCase<S, &M::PreferredSideToString>("PreferredSideToString", 3,
                                              {{0, "Undefined"}, {2, "Better Seller"}, {3, "Unknown"}}),
        MapCase<S, &M::TradeStatusToString>("TradeStatusToString", 8,
                                            {{0, "None"}, {4, "Checked Out"}, {7, "Rejected"}, {8, "Unknown"}}),
        MapCase<S, &M::ClearanceStateToString>("ClearanceStateToString", 4,
                                               {{0, "None"}, {3, "Failed"}, {4, "Unknown"}}),
        // 3 is listed with the text "Unknown", so only three values count as listed.
        MapCase<U, &M::OwnerTypeToString>("OwnerTypeToString", 3,
                                          {{0, "None"}, {2, "This Legal Entity"}, {3, "Unknown"}, {4, "Unknown"}}),
        MapCase<U, &M::CommissionTypeToString>("CommissionTypeToString", 3,
                                               {{0, "Not Specified"}, {2, "Adjusted"}, {3, "Unknown"}}),
        MapCase<U, &M::CommissionEntryTypeToString>("CommissionEntryTypeToString", 3,
                                                    {{0, "Not Specified"}, {2, "Bill"}, {3, "Unknown"}}),
        MapCase<U, &M::CommissionStructureToString>("CommissionStructureToString", 1,
                                                    {{0, "Unknown"}, {1, "UST"}, {2, "Unknown"}}),
        MapCase<U, &M::CommissionRuleToString>(
            "CommissionRuleToString", 4,
            {{0, "Unknown"}, {1, "Passive Screen Display"}, {4, "Active Workup Joiner"}, {5, "Unknown"}}),
        MapCase<S, &M::TradeConfirmOperationToString>(
            "TradeConfirmOperationToString", 4, {{0, "Not Specified"}, {3, "Cancel Transaction"}, {4, "Unknown"}}),
        MapCase<U, &M::ZIZISettlementTypeToString>(
            "ZIZISettlementTypeToString", 4, {{0, "Unknown"}, {1, "ZIZI Cash"}, {4, "ZIZI Skip Plus"}, {5, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyTypeToString>("ExtendedPropertyTypeToString", 50,
                                                     {{0, "Unknown"},
                                                      {1, "Order Type"},
                                                      {12, "Is Client Order"},
                                                      {13, "Unknown"},
                                                      {15, "Unknown"},
                                                      {16, "ZIZI Reverse Inquiry"},
                                                      {17, "Account Identifier"},
                                                      {18, "Unknown"},
                                                      {25, "Unknown"},
                                                      {26, "ZIZI Settlement Type"},
                                                      {60, "Order Origin (CME)"},
                                                      {61, "Order Clip Ratio"},
                                                      {62, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyOrderTypeToString>(
            "ExtendedPropertyOrderTypeToString", 7,
            {{0, "Unknown"}, {1, "Market Order"}, {7, "Market Limit Order"}, {8, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyOrderTimeTypeToString>(
            "ExtendedPropertyOrderTimeTypeToString", 4,
            {{0, "Unknown"}, {1, "Good-Till-Date"}, {4, "Clip"}, {5, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyOrderRestrictionToString>("ExtendedPropertyOrderRestrictionToString", 3,
                                                                 {{0, "Unknown"},
                                                                  {1, "Immediate-Or-Cancel"},
                                                                  {2, "Complete Volume"},
                                                                  {3, "Unknown"},
                                                                  {4, "Fill-Or-Kill"},
                                                                  {5, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyCTICodeToString>(
            "ExtendedPropertyCTICodeToString", 4,
            {{0, "Unknown"}, {1, "Own Account"}, {4, "Customer Account"}, {5, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyOrderOriginToString>(
            "ExtendedPropertyOrderOriginToString", 2,
            {{0, "Unknown"}, {1, "Customer"}, {2, "Non-Customer"}, {3, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyCMEOrderOriginToString>(
            "ExtendedPropertyCMEOrderOriginToString", 2,
            {{0, "Unknown"}, {1, "Customer"}, {2, "Firm"}, {3, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertyCBOTExchangeFeeToString>(
            "ExtendedPropertyCBOTExchangeFeeToString", 3,
            {{0, "Unknown"}, {1, "Non-Member"}, {3, "Eurex Member"}, {4, "Unknown"}}),
        MapCase<U, &M::ExtendedPropertySpreadPlacementToString>(
            "ExtendedPropertySpreadPlacementToString", 2,
            {{0, "Spreads Book"}, {1, "Outrights Market"}, {2, "Unknown"}}),
    });
}
